#pragma once
// Registers, named variables, watchdogs, Modbus signals and devices, and virtual encoders of
// the controller.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"
#include "zarn/export.h"

namespace zarn {
namespace common_interface {

struct RegisterControlImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value). Addresses, keys and names
// are sent unchecked: the controller decides. Set, add, delete and clear operations return
// the controller's result code, 0 for success.
class ZARN_API RegisterControl {
 public:
  RegisterControl() = default;
  virtual ~RegisterControl() = default;
  RegisterControl(const RegisterControl&) = delete;
  RegisterControl& operator=(const RegisterControl&) = delete;

  // Bool registers.
  bool getBoolInput(uint32_t address);
  int setBoolInput(uint32_t address, bool value);
  bool getBoolOutput(uint32_t address);
  int setBoolOutput(uint32_t address, bool value);

  // 32-bit integer registers.
  int getInt32Input(uint32_t address);
  int setInt32Input(uint32_t address, int value);
  int getInt32Output(uint32_t address);
  int setInt32Output(uint32_t address, int value);

  // Float registers.
  float getFloatInput(uint32_t address);
  int setFloatInput(uint32_t address, float value);
  float getFloatOutput(uint32_t address);
  int setFloatOutput(uint32_t address, float value);

  // Double registers.
  double getDoubleInput(uint32_t address);
  int setDoubleInput(uint32_t address, double value);
  double getDoubleOutput(uint32_t address);
  int setDoubleOutput(uint32_t address, double value);

  // 16-bit registers and their single bits (bit_offset 0 to 15).
  int16_t getInt16Register(uint32_t address);
  int setInt16Register(uint32_t address, int16_t value);
  bool getInt16RegisterBit(uint32_t address, uint8_t bit_offset);
  int setInt16RegisterBit(uint32_t address, uint8_t bit_offset, bool value);

  // Named variable reads; `default_value` goes along for a key the controller does not hold.
  bool getBool(const std::string& key, bool default_value);
  int getInt32(const std::string& key, int default_value);
  float getFloat(const std::string& key, float default_value);
  double getDouble(const std::string& key, double default_value);
  std::string getString(const std::string& key, const std::string& default_value);
  // Bytes; each char travels as its unsigned value 0 to 255.
  std::vector<char> getVecChar(const std::string& key, const std::vector<char>& default_value);
  std::vector<int> getVecInt32(const std::string& key, const std::vector<int>& default_value);
  std::vector<float> getVecFloat(const std::string& key, const std::vector<float>& default_value);
  std::vector<double> getVecDouble(const std::string& key, const std::vector<double>& default_value);

  // Named variable writes.
  int setBool(const std::string& key, bool value);
  int setInt32(const std::string& key, int value);
  int setFloat(const std::string& key, float value);
  int setDouble(const std::string& key, double value);
  int setString(const std::string& key, const std::string& value);
  int setVecChar(const std::string& key, const std::vector<char>& value);
  int setVecInt32(const std::string& key, const std::vector<int>& value);
  int setVecFloat(const std::string& key, const std::vector<float>& value);
  int setVecDouble(const std::string& key, const std::vector<double>& value);

  // Named variable queries.
  bool hasNamedVariable(const std::string& key);
  int clearNamedVariable(const std::string& key);
  // The controller's name of the variable's type.
  std::string getNamedVariableType(const std::string& key);
  // Whether the variable changed since `since` (the controller's count).
  bool variableUpdated(const std::string& key, uint64_t since);

  // Watchdogs on named variables (timeout and action in the controller's units and numbers).
  int setWatchDog(const std::string& key, double timeout, int action);
  int getWatchDogAction(const std::string& key);
  int getWatchDogTimeout(const std::string& key);  // whole units, truncated

  // Modbus signals polled by the controller.
  int modbusAddSignal(const std::string& device_info, int slave_number, int signal_address, int signal_type,
                      const std::string& signal_name, bool sequential_mode);
  int modbusDeleteSignal(const std::string& signal_name);
  int modbusDeleteAllSignals();
  int modbusGetSignalStatus(const std::string& signal_name);
  std::vector<std::string> modbusGetSignalNames();
  std::vector<int> modbusGetSignalTypes();
  std::vector<int> modbusGetSignalValues();
  int modbusGetSignalIndex(const std::string& signal_name);
  std::vector<int> modbusGetSignalErrors();
  int modbusGetSignalError(const std::string& signal_name);
  int modbusSetOutputSignal(const std::string& signal_name, uint16_t value);
  int modbusSetOutputSignal1(const std::string& signal_name, const std::vector<uint16_t>& values);
  // Holds `value` for `duration` seconds.
  int modbusSetOutputSignalPulse(const std::string& signal_name, uint16_t value, double duration);
  int modbusSetOutputSignalWithTimeout(const std::string& signal_name, uint16_t value, double timeout);
  int modbusSetSignalUpdateFrequency(const std::string& signal_name, int update_frequency);

  // Binds a signal to a robot's run state or input action (sent by name).
  int modbusSetOutputRunstate(const std::string& robot_name, const std::string& signal_name,
                              StandardOutputRunState runstate);
  int modbusSetDigitalInputAction(const std::string& robot_name, const std::string& signal_name,
                                  StandardInputAction action);

  // Modbus devices.
  int modbusSendCustomCommand(const std::string& IP, int slave_number, int function_code,
                              const std::vector<uint8_t>& data);
  int getModbusDeviceStatus(const std::string& device_name);

  // Virtual encoders fed from a 32-bit register (named by `key`) or a Modbus signal.
  int addInt32RegEncoder(int encoder_id, int range_id, const std::string& key);
  int addModbusEncoder(int encoder_id, int range_id, const std::string& signal_name);
  int deleteVirtualEncoder(int encoder_id);

 protected:
  RegisterControlImpl* d_ = nullptr;
};

using RegisterControlPtr = std::shared_ptr<RegisterControl>;

}  // namespace common_interface
}  // namespace zarn
