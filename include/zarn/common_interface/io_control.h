#pragma once
// Digital and analog inputs and outputs of one robot: the standard (control box), tool,
// configurable and static link channels, the tool supply voltage, the encoder, the handle
// and the tool button.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"
#include "zarn/export.h"

namespace zarn {
namespace common_interface {

struct IoControlImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value). Indices, domains and types
// are sent unchecked: the controller decides. Set and reset operations return the
// controller's result code, 0 for success.
class ZARN_API IoControl {
 public:
  IoControl() = default;
  virtual ~IoControl() = default;
  IoControl(const IoControl&) = delete;
  IoControl& operator=(const IoControl&) = delete;

  // Channel counts.
  int getStandardDigitalInputNum();
  int getStandardDigitalOutputNum();
  int getToolDigitalInputNum();
  int getToolDigitalOutputNum();
  int getConfigurableDigitalInputNum();
  int getConfigurableDigitalOutputNum();
  int getStandardAnalogInputNum();
  int getStandardAnalogOutputNum();
  int getToolAnalogInputNum();
  int getToolAnalogOutputNum();
  int getStaticLinkInputNum();
  int getStaticLinkOutputNum();

  // States of a whole group as a bit mask, one bit per channel.
  uint32_t getStandardDigitalInputs();
  uint32_t getStandardDigitalOutputs();
  uint32_t getToolDigitalInputs();
  uint32_t getToolDigitalOutputs();
  uint32_t getConfigurableDigitalInputs();
  uint32_t getConfigurableDigitalOutputs();
  uint32_t getStaticLinkInputs();
  uint32_t getStaticLinkOutputs();
  uint32_t getHandleIoStatus();

  // Single digital channels.
  bool getStandardDigitalInput(int index);
  bool getStandardDigitalOutput(int index);
  bool getToolDigitalInput(int index);
  bool getToolDigitalOutput(int index);
  bool getConfigurableDigitalInput(int index);
  bool getConfigurableDigitalOutput(int index);
  int setStandardDigitalOutput(int index, bool value);
  int setToolDigitalOutput(int index, bool value);
  int setConfigurableDigitalOutput(int index, bool value);

  // The value an output takes after an emergency stop.
  int setStandardDigitalOutputAfterEStop(int index, bool value);
  int setConfigurableDigitalOutputAfterEStop(int index, bool value);

  // Direction of a tool digital channel: true makes it an input.
  bool isToolIoInput(int index);
  int setToolIoInput(int index, bool input);

  // Pulses: the output takes `value` for `duration` seconds.
  int setStandardDigitalOutputPulse(int index, bool value, double duration);
  int setToolDigitalOutputPulse(int index, bool value, double duration);
  int setConfigurableDigitalOutputPulse(int index, bool value, double duration);

  // Single analog channels.
  double getStandardAnalogInput(int index);
  double getStandardAnalogOutput(int index);
  double getToolAnalogInput(int index);
  double getToolAnalogOutput(int index);
  int setStandardAnalogOutput(int index, double value);
  int setToolAnalogOutput(int index, double value);
  int setStandardAnalogOutputAfterEStop(int index, double value);

  // Analog domains (the controller's domain numbers).
  int setStandardAnalogInputDomain(int index, int domain);
  int setToolAnalogInputDomain(int index, int domain);
  int setStandardAnalogOutputDomain(int index, int domain);
  int setToolAnalogOutputDomain(int index, int domain);
  int getStandardAnalogInputDomain(int index);
  int getToolAnalogInputDomain(int index);
  int getStandardAnalogOutputDomain(int index);
  int getToolAnalogOutputDomain(int index);

  // Tool supply voltage (the controller's domain number).
  int setToolVoltageOutputDomain(int domain);
  int getToolVoltageOutputDomain();

  // What an output signals; run states travel by name.
  int setStandardDigitalOutputRunstate(int index, StandardOutputRunState runstate);
  int setToolDigitalOutputRunstate(int index, StandardOutputRunState runstate);
  int setConfigurableDigitalOutputRunstate(int index, StandardOutputRunState runstate);
  int setStandardAnalogOutputRunstate(int index, StandardOutputRunState runstate);
  int setToolAnalogOutputRunstate(int index, StandardOutputRunState runstate);
  StandardOutputRunState getStandardDigitalOutputRunstate(int index);
  StandardOutputRunState getToolDigitalOutputRunstate(int index);
  StandardOutputRunState getConfigurableDigitalOutputRunstate(int index);
  StandardOutputRunState getStandardAnalogOutputRunstate(int index);
  StandardOutputRunState getToolAnalogOutputRunstate(int index);

  // What an input triggers; actions travel by name.
  int setStandardDigitalInputAction(int index, StandardInputAction action);
  int setToolDigitalInputAction(int index, StandardInputAction action);
  int setConfigurableDigitalInputAction(int index, StandardInputAction action);
  StandardInputAction getStandardDigitalInputAction(int index);
  StandardInputAction getToolDigitalInputAction(int index);
  StandardInputAction getConfigurableDigitalInputAction(int index);

  // Back to the controller's defaults.
  int setDigitalInputActionDefault();
  int setDigitalOutputRunstateDefault();
  int setDigitalOutputAfterEStopDefault();
  int setAnalogOutputAfterEStopDefault();

  // Encoder.
  bool hasEncoderSensor();
  int setEncDecoderType(int type, int range_id);
  int setEncTickCount(int tick);
  int getEncDecoderType();
  int getEncTickCount();
  int unwindEncDeltaTickCount(int delta_count);

  // Handle and tool button.
  bool getToolButtonStatus();
  int getHandleType();  // the controller's handle type number

 protected:
  IoControlImpl* d_ = nullptr;
};

using IoControlPtr = std::shared_ptr<IoControl>;

}  // namespace common_interface
}  // namespace zarn
