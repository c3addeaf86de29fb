/*
 * Maps each IoControl member onto one JSON-RPC request through call<T>. The member's name becomes
 * the method after the record's prefix, so with an empty robot name getToolDigitalInputNum goes
 * out as IoControl.getToolDigitalInputNum, and each argument becomes a named parameter. Counts,
 * group states, single channels, domains, run states, input actions, encoder settings and handle
 * readings all follow this pattern, and no value is cached on this side. Channel indices are sent
 * as given: nothing compares them with the counts the *Num getters report. In sample mode every
 * member returns its return type's sample value without sending.
 */
#include "jsonrpc_client/interface_record.h"
#include "zarn/common_interface/io_control.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::call;

// Channel counts.
int IoControl::getStandardDigitalInputNum() { return call<int>(d_, "getStandardDigitalInputNum"); }
// Each count is a separate request with no arguments, and its result is not stored, so a loop
// bounded by it should read it once before the loop.
int IoControl::getStandardDigitalOutputNum() { return call<int>(d_, "getStandardDigitalOutputNum"); }
int IoControl::getToolDigitalInputNum() { return call<int>(d_, "getToolDigitalInputNum"); }
int IoControl::getToolDigitalOutputNum() { return call<int>(d_, "getToolDigitalOutputNum"); }
int IoControl::getConfigurableDigitalInputNum() { return call<int>(d_, "getConfigurableDigitalInputNum"); }
int IoControl::getConfigurableDigitalOutputNum() { return call<int>(d_, "getConfigurableDigitalOutputNum"); }
int IoControl::getStandardAnalogInputNum() { return call<int>(d_, "getStandardAnalogInputNum"); }
int IoControl::getStandardAnalogOutputNum() { return call<int>(d_, "getStandardAnalogOutputNum"); }
int IoControl::getToolAnalogInputNum() { return call<int>(d_, "getToolAnalogInputNum"); }
int IoControl::getToolAnalogOutputNum() { return call<int>(d_, "getToolAnalogOutputNum"); }
int IoControl::getStaticLinkInputNum() { return call<int>(d_, "getStaticLinkInputNum"); }
int IoControl::getStaticLinkOutputNum() { return call<int>(d_, "getStaticLinkOutputNum"); }

// Group states.
uint32_t IoControl::getStandardDigitalInputs() { return call<uint32_t>(d_, "getStandardDigitalInputs"); }
// Group states return a whole group as one uint32_t instead of one bool per channel. The
// single-channel getters below read one index at a time.
uint32_t IoControl::getStandardDigitalOutputs() { return call<uint32_t>(d_, "getStandardDigitalOutputs"); }
uint32_t IoControl::getToolDigitalInputs() { return call<uint32_t>(d_, "getToolDigitalInputs"); }
uint32_t IoControl::getToolDigitalOutputs() { return call<uint32_t>(d_, "getToolDigitalOutputs"); }
uint32_t IoControl::getConfigurableDigitalInputs() { return call<uint32_t>(d_, "getConfigurableDigitalInputs"); }
uint32_t IoControl::getConfigurableDigitalOutputs() { return call<uint32_t>(d_, "getConfigurableDigitalOutputs"); }
uint32_t IoControl::getStaticLinkInputs() { return call<uint32_t>(d_, "getStaticLinkInputs"); }
uint32_t IoControl::getStaticLinkOutputs() { return call<uint32_t>(d_, "getStaticLinkOutputs"); }
// getHandleIoStatus uses the same uint32_t result type as the group getters above it.
uint32_t IoControl::getHandleIoStatus() { return call<uint32_t>(d_, "getHandleIoStatus"); }

// Single digital channels.
bool IoControl::getStandardDigitalInput(int index) { return call<bool>(d_, "getStandardDigitalInput", {{"index", index}}); }
// index goes out unchanged. An index of 20 is sent even when getStandardDigitalOutputNum reports
// fewer channels, and the reply decides the outcome.
bool IoControl::getStandardDigitalOutput(int index) { return call<bool>(d_, "getStandardDigitalOutput", {{"index", index}}); }
bool IoControl::getToolDigitalInput(int index) { return call<bool>(d_, "getToolDigitalInput", {{"index", index}}); }
bool IoControl::getToolDigitalOutput(int index) { return call<bool>(d_, "getToolDigitalOutput", {{"index", index}}); }
bool IoControl::getConfigurableDigitalInput(int index) {
  return call<bool>(d_, "getConfigurableDigitalInput", {{"index", index}});
}
bool IoControl::getConfigurableDigitalOutput(int index) {
  return call<bool>(d_, "getConfigurableDigitalOutput", {{"index", index}});
}
int IoControl::setStandardDigitalOutput(int index, bool value) {
  // value is sent as a JSON true or false, and the int result is converted from the reply by
  // Result<int>.
  return call<int>(d_, "setStandardDigitalOutput", {{"index", index}, {"value", value}});
}
int IoControl::setToolDigitalOutput(int index, bool value) {
  return call<int>(d_, "setToolDigitalOutput", {{"index", index}, {"value", value}});
}
int IoControl::setConfigurableDigitalOutput(int index, bool value) {
  return call<int>(d_, "setConfigurableDigitalOutput", {{"index", index}, {"value", value}});
}
int IoControl::setStandardDigitalOutputAfterEStop(int index, bool value) {
  // The AfterEStop setters send the same index and value pair as the plain setters under a
  // different method name. The *Default calls further down take no arguments.
  return call<int>(d_, "setStandardDigitalOutputAfterEStop", {{"index", index}, {"value", value}});
}
int IoControl::setConfigurableDigitalOutputAfterEStop(int index, bool value) {
  return call<int>(d_, "setConfigurableDigitalOutputAfterEStop", {{"index", index}, {"value", value}});
}

// Tool channel direction.
bool IoControl::isToolIoInput(int index) { return call<bool>(d_, "isToolIoInput", {{"index", index}}); }
int IoControl::setToolIoInput(int index, bool input) {
  // input is sent as given under the key input, while isToolIoInput sends only the index.
  return call<int>(d_, "setToolIoInput", {{"index", index}, {"input", input}});
}

// Pulses.
int IoControl::setStandardDigitalOutputPulse(int index, bool value, double duration) {
  // duration is a double sent next to index and value. Nothing here checks that it is positive.
  return call<int>(d_, "setStandardDigitalOutputPulse", {{"index", index}, {"value", value}, {"duration", duration}});
}
int IoControl::setToolDigitalOutputPulse(int index, bool value, double duration) {
  return call<int>(d_, "setToolDigitalOutputPulse", {{"index", index}, {"value", value}, {"duration", duration}});
}
int IoControl::setConfigurableDigitalOutputPulse(int index, bool value, double duration) {
  return call<int>(d_, "setConfigurableDigitalOutputPulse",
                   {{"index", index}, {"value", value}, {"duration", duration}});
}

// Single analog channels.
double IoControl::getStandardAnalogInput(int index) { return call<double>(d_, "getStandardAnalogInput", {{"index", index}}); }
// Analog readings come back as double, and in sample mode the double sample value is returned.
double IoControl::getStandardAnalogOutput(int index) {
  return call<double>(d_, "getStandardAnalogOutput", {{"index", index}});
}
double IoControl::getToolAnalogInput(int index) { return call<double>(d_, "getToolAnalogInput", {{"index", index}}); }
double IoControl::getToolAnalogOutput(int index) { return call<double>(d_, "getToolAnalogOutput", {{"index", index}}); }
int IoControl::setStandardAnalogOutput(int index, double value) {
  // value goes out as a JSON number for the given index, with no range check on this side.
  return call<int>(d_, "setStandardAnalogOutput", {{"index", index}, {"value", value}});
}
int IoControl::setToolAnalogOutput(int index, double value) {
  return call<int>(d_, "setToolAnalogOutput", {{"index", index}, {"value", value}});
}
int IoControl::setStandardAnalogOutputAfterEStop(int index, double value) {
  return call<int>(d_, "setStandardAnalogOutputAfterEStop", {{"index", index}, {"value", value}});
}

// Analog domains.
int IoControl::setStandardAnalogInputDomain(int index, int domain) {
  // domain is a plain int sent unchanged, and the domain getters below return an int for one
  // index.
  return call<int>(d_, "setStandardAnalogInputDomain", {{"index", index}, {"domain", domain}});
}
int IoControl::setToolAnalogInputDomain(int index, int domain) {
  return call<int>(d_, "setToolAnalogInputDomain", {{"index", index}, {"domain", domain}});
}
int IoControl::setStandardAnalogOutputDomain(int index, int domain) {
  return call<int>(d_, "setStandardAnalogOutputDomain", {{"index", index}, {"domain", domain}});
}
int IoControl::setToolAnalogOutputDomain(int index, int domain) {
  return call<int>(d_, "setToolAnalogOutputDomain", {{"index", index}, {"domain", domain}});
}
int IoControl::getStandardAnalogInputDomain(int index) {
  return call<int>(d_, "getStandardAnalogInputDomain", {{"index", index}});
}
int IoControl::getToolAnalogInputDomain(int index) { return call<int>(d_, "getToolAnalogInputDomain", {{"index", index}}); }
int IoControl::getStandardAnalogOutputDomain(int index) {
  return call<int>(d_, "getStandardAnalogOutputDomain", {{"index", index}});
}
int IoControl::getToolAnalogOutputDomain(int index) {
  return call<int>(d_, "getToolAnalogOutputDomain", {{"index", index}});
}

// Tool supply voltage.
int IoControl::setToolVoltageOutputDomain(int domain) {
  // Unlike the per-channel domains, the tool voltage domain has no index, only domain.
  return call<int>(d_, "setToolVoltageOutputDomain", {{"domain", domain}});
}
int IoControl::getToolVoltageOutputDomain() { return call<int>(d_, "getToolVoltageOutputDomain"); }

// Output run states.
int IoControl::setStandardDigitalOutputRunstate(int index, StandardOutputRunState runstate) {
  // runstate goes out through StandardOutputRunState's own JSON conversion. The five run-state
  // setters differ only in their method names.
  return call<int>(d_, "setStandardDigitalOutputRunstate", {{"index", index}, {"runstate", runstate}});
}
int IoControl::setToolDigitalOutputRunstate(int index, StandardOutputRunState runstate) {
  return call<int>(d_, "setToolDigitalOutputRunstate", {{"index", index}, {"runstate", runstate}});
}
int IoControl::setConfigurableDigitalOutputRunstate(int index, StandardOutputRunState runstate) {
  return call<int>(d_, "setConfigurableDigitalOutputRunstate", {{"index", index}, {"runstate", runstate}});
}
int IoControl::setStandardAnalogOutputRunstate(int index, StandardOutputRunState runstate) {
  return call<int>(d_, "setStandardAnalogOutputRunstate", {{"index", index}, {"runstate", runstate}});
}
int IoControl::setToolAnalogOutputRunstate(int index, StandardOutputRunState runstate) {
  return call<int>(d_, "setToolAnalogOutputRunstate", {{"index", index}, {"runstate", runstate}});
}
StandardOutputRunState IoControl::getStandardDigitalOutputRunstate(int index) {
  // The reply is converted back to StandardOutputRunState by Result<StandardOutputRunState>. In
  // sample mode that type's sample value comes back.
  return call<StandardOutputRunState>(d_, "getStandardDigitalOutputRunstate", {{"index", index}});
}
StandardOutputRunState IoControl::getToolDigitalOutputRunstate(int index) {
  return call<StandardOutputRunState>(d_, "getToolDigitalOutputRunstate", {{"index", index}});
}
StandardOutputRunState IoControl::getConfigurableDigitalOutputRunstate(int index) {
  return call<StandardOutputRunState>(d_, "getConfigurableDigitalOutputRunstate", {{"index", index}});
}
StandardOutputRunState IoControl::getStandardAnalogOutputRunstate(int index) {
  return call<StandardOutputRunState>(d_, "getStandardAnalogOutputRunstate", {{"index", index}});
}
StandardOutputRunState IoControl::getToolAnalogOutputRunstate(int index) {
  return call<StandardOutputRunState>(d_, "getToolAnalogOutputRunstate", {{"index", index}});
}

// Input actions.
int IoControl::setStandardDigitalInputAction(int index, StandardInputAction action) {
  // action goes out through StandardInputAction's JSON conversion. Standard, tool and configurable
  // inputs differ only by method name.
  return call<int>(d_, "setStandardDigitalInputAction", {{"index", index}, {"action", action}});
}
int IoControl::setToolDigitalInputAction(int index, StandardInputAction action) {
  return call<int>(d_, "setToolDigitalInputAction", {{"index", index}, {"action", action}});
}
int IoControl::setConfigurableDigitalInputAction(int index, StandardInputAction action) {
  return call<int>(d_, "setConfigurableDigitalInputAction", {{"index", index}, {"action", action}});
}
StandardInputAction IoControl::getStandardDigitalInputAction(int index) {
  // Getter results are converted to StandardInputAction the same way the run-state getters convert
  // theirs.
  return call<StandardInputAction>(d_, "getStandardDigitalInputAction", {{"index", index}});
}
StandardInputAction IoControl::getToolDigitalInputAction(int index) {
  return call<StandardInputAction>(d_, "getToolDigitalInputAction", {{"index", index}});
}
StandardInputAction IoControl::getConfigurableDigitalInputAction(int index) {
  return call<StandardInputAction>(d_, "getConfigurableDigitalInputAction", {{"index", index}});
}

// Resets to defaults.
int IoControl::setDigitalInputActionDefault() { return call<int>(d_, "setDigitalInputActionDefault"); }
// The four reset calls take no arguments and each is its own request, so calling them in sequence
// makes four round trips.
int IoControl::setDigitalOutputRunstateDefault() { return call<int>(d_, "setDigitalOutputRunstateDefault"); }
int IoControl::setDigitalOutputAfterEStopDefault() { return call<int>(d_, "setDigitalOutputAfterEStopDefault"); }
int IoControl::setAnalogOutputAfterEStopDefault() { return call<int>(d_, "setAnalogOutputAfterEStopDefault"); }

// Encoder.
bool IoControl::hasEncoderSensor() { return call<bool>(d_, "hasEncoderSensor"); }
int IoControl::setEncDecoderType(int type, int range_id) {
  // type and range_id are separate integer parameters sent together in one request, while
  // getEncDecoderType returns a single int.
  return call<int>(d_, "setEncDecoderType", {{"type", type}, {"range_id", range_id}});
}
// tick goes out as a JSON integer, so the value is limited to the int range before it is sent.
int IoControl::setEncTickCount(int tick) { return call<int>(d_, "setEncTickCount", {{"tick", tick}}); }
int IoControl::getEncDecoderType() { return call<int>(d_, "getEncDecoderType"); }
int IoControl::getEncTickCount() { return call<int>(d_, "getEncTickCount"); }
int IoControl::unwindEncDeltaTickCount(int delta_count) {
  // delta_count is sent as given, negative values included, and the int result comes from the
  // reply.
  return call<int>(d_, "unwindEncDeltaTickCount", {{"delta_count", delta_count}});
}

// Handle and tool button.
bool IoControl::getToolButtonStatus() { return call<bool>(d_, "getToolButtonStatus"); }
// getToolButtonStatus above returns a bool and getHandleType an int, and both send no parameters.
int IoControl::getHandleType() { return call<int>(d_, "getHandleType"); }

}  // namespace common_interface
}  // namespace zarn
