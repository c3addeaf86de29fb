/*
 * Implements each RegisterControl method as a single call<T> through the d_ handle, with the
 * remote method named after the C++ method and the arguments passed as named keys. Typed register
 * methods take an address, and named variables take a key string. Modbus methods refer to signals
 * by name, and virtual encoders refer to them by id. Getters return the reply converted to their
 * own return type, and every setter returns an int. Only the char-vector methods route their data
 * through bytesJson; every other argument goes to the JSON builder directly.
 */
#include "jsonrpc_client/interface_record.h"
#include "zarn/common_interface/register_control.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::bytesJson;
using jsonrpc_client::call;

// Bool registers.
bool RegisterControl::getBoolInput(uint32_t address) { return call<bool>(d_, "getBoolInput", {{"address", address}}); }
// address is a uint32_t, so it is sent as an unsigned number, as in every register method here.
int RegisterControl::setBoolInput(uint32_t address, bool value) {
  return call<int>(d_, "setBoolInput", {{"address", address}, {"value", value}});
}
// Reads the output-side bool at address, as opposed to getBoolInput's input side.
bool RegisterControl::getBoolOutput(uint32_t address) { return call<bool>(d_, "getBoolOutput", {{"address", address}}); }
int RegisterControl::setBoolOutput(uint32_t address, bool value) {
  return call<int>(d_, "setBoolOutput", {{"address", address}, {"value", value}});
}

// 32-bit integer registers.
int RegisterControl::getInt32Input(uint32_t address) { return call<int>(d_, "getInt32Input", {{"address", address}}); }
// value is a plain int, and the returned int is the reply to the write request.
int RegisterControl::setInt32Input(uint32_t address, int value) {
  return call<int>(d_, "setInt32Input", {{"address", address}, {"value", value}});
}
int RegisterControl::getInt32Output(uint32_t address) { return call<int>(d_, "getInt32Output", {{"address", address}}); }
int RegisterControl::setInt32Output(uint32_t address, int value) {
  return call<int>(d_, "setInt32Output", {{"address", address}, {"value", value}});
}

// Float registers.
float RegisterControl::getFloatInput(uint32_t address) { return call<float>(d_, "getFloatInput", {{"address", address}}); }
// value is a float and is sent under the key value, like the other setters.
int RegisterControl::setFloatInput(uint32_t address, float value) {
  return call<int>(d_, "setFloatInput", {{"address", address}, {"value", value}});
}
// The result type is float, so any precision the reply holds beyond float is lost.
float RegisterControl::getFloatOutput(uint32_t address) {
  return call<float>(d_, "getFloatOutput", {{"address", address}});
}
int RegisterControl::setFloatOutput(uint32_t address, float value) {
  return call<int>(d_, "setFloatOutput", {{"address", address}, {"value", value}});
}

// Double registers.
double RegisterControl::getDoubleInput(uint32_t address) {
  // Reads the input-side double at address.
  return call<double>(d_, "getDoubleInput", {{"address", address}});
}
int RegisterControl::setDoubleInput(uint32_t address, double value) {
  return call<int>(d_, "setDoubleInput", {{"address", address}, {"value", value}});
}
double RegisterControl::getDoubleOutput(uint32_t address) {
  return call<double>(d_, "getDoubleOutput", {{"address", address}});
}
int RegisterControl::setDoubleOutput(uint32_t address, double value) {
  return call<int>(d_, "setDoubleOutput", {{"address", address}, {"value", value}});
}

// 16-bit registers.
int16_t RegisterControl::getInt16Register(uint32_t address) {
  // The reply is read as int16_t, so only values from -32768 to 32767 fit the result type.
  return call<int16_t>(d_, "getInt16Register", {{"address", address}});
}
int RegisterControl::setInt16Register(uint32_t address, int16_t value) {
  return call<int>(d_, "setInt16Register", {{"address", address}, {"value", value}});
}
bool RegisterControl::getInt16RegisterBit(uint32_t address, uint8_t bit_offset) {
  // bit_offset is a uint8_t, which nlohmann sends as a number, not a character. For a 16-bit
  // register only offsets 0 to 15 name a bit, and that range is not checked here.
  return call<bool>(d_, "getInt16RegisterBit", {{"address", address}, {"bit_offset", bit_offset}});
}
int RegisterControl::setInt16RegisterBit(uint32_t address, uint8_t bit_offset, bool value) {
  // Sends address, bit_offset and value together.
  return call<int>(d_, "setInt16RegisterBit", {{"address", address}, {"bit_offset", bit_offset}, {"value", value}});
}

// Named variable reads.
bool RegisterControl::getBool(const std::string& key, bool default_value) {
  // This method does not substitute default_value itself; it only sends it along with the key.
  return call<bool>(d_, "getBool", {{"key", key}, {"default_value", default_value}});
}
int RegisterControl::getInt32(const std::string& key, int default_value) {
  return call<int>(d_, "getInt32", {{"key", key}, {"default_value", default_value}});
}
float RegisterControl::getFloat(const std::string& key, float default_value) {
  return call<float>(d_, "getFloat", {{"key", key}, {"default_value", default_value}});
}
double RegisterControl::getDouble(const std::string& key, double default_value) {
  return call<double>(d_, "getDouble", {{"key", key}, {"default_value", default_value}});
}
std::string RegisterControl::getString(const std::string& key, const std::string& default_value) {
  // default_value is sent the same way as in the other named getters, as a plain string.
  return call<std::string>(d_, "getString", {{"key", key}, {"default_value", default_value}});
}
std::vector<char> RegisterControl::getVecChar(const std::string& key, const std::vector<char>& default_value) {
  // The default goes through bytesJson, unlike in the int, float and double vector getters, while
  // the result is still converted by call<std::vector<char>>.
  return call<std::vector<char>>(d_, "getVecChar", {{"key", key}, {"default_value", bytesJson(default_value)}});
}
std::vector<int> RegisterControl::getVecInt32(const std::string& key, const std::vector<int>& default_value) {
  // The default vector is sent directly as a JSON array.
  return call<std::vector<int>>(d_, "getVecInt32", {{"key", key}, {"default_value", default_value}});
}
std::vector<float> RegisterControl::getVecFloat(const std::string& key, const std::vector<float>& default_value) {
  return call<std::vector<float>>(d_, "getVecFloat", {{"key", key}, {"default_value", default_value}});
}
std::vector<double> RegisterControl::getVecDouble(const std::string& key, const std::vector<double>& default_value) {
  return call<std::vector<double>>(d_, "getVecDouble", {{"key", key}, {"default_value", default_value}});
}

// Named variable writes.
int RegisterControl::setBool(const std::string& key, bool value) {
  // Each named setter sends key and value only, with no type tag beyond the method name.
  return call<int>(d_, "setBool", {{"key", key}, {"value", value}});
}
int RegisterControl::setInt32(const std::string& key, int value) {
  return call<int>(d_, "setInt32", {{"key", key}, {"value", value}});
}
int RegisterControl::setFloat(const std::string& key, float value) {
  return call<int>(d_, "setFloat", {{"key", key}, {"value", value}});
}
int RegisterControl::setDouble(const std::string& key, double value) {
  return call<int>(d_, "setDouble", {{"key", key}, {"value", value}});
}
int RegisterControl::setString(const std::string& key, const std::string& value) {
  return call<int>(d_, "setString", {{"key", key}, {"value", value}});
}
int RegisterControl::setVecChar(const std::string& key, const std::vector<char>& value) {
  // value goes through bytesJson, the same helper getVecChar applies to its default.
  return call<int>(d_, "setVecChar", {{"key", key}, {"value", bytesJson(value)}});
}
int RegisterControl::setVecInt32(const std::string& key, const std::vector<int>& value) {
  // value is sent directly as a JSON array of ints.
  return call<int>(d_, "setVecInt32", {{"key", key}, {"value", value}});
}
int RegisterControl::setVecFloat(const std::string& key, const std::vector<float>& value) {
  return call<int>(d_, "setVecFloat", {{"key", key}, {"value", value}});
}
int RegisterControl::setVecDouble(const std::string& key, const std::vector<double>& value) {
  return call<int>(d_, "setVecDouble", {{"key", key}, {"value", value}});
}

// Named variable queries.
bool RegisterControl::variableUpdated(const std::string& key, uint64_t since) {
  // since is a uint64_t, so it is sent as an unsigned number; its unit and origin are not defined
  // here.
  return call<bool>(d_, "variableUpdated", {{"key", key}, {"since", since}});
}
bool RegisterControl::hasNamedVariable(const std::string& key) {
  return call<bool>(d_, "hasNamedVariable", {{"key", key}});
}
std::string RegisterControl::getNamedVariableType(const std::string& key) {
  // Returns the type as a string from the reply, not as an enum.
  return call<std::string>(d_, "getNamedVariableType", {{"key", key}});
}
int RegisterControl::clearNamedVariable(const std::string& key) {
  return call<int>(d_, "clearNamedVariable", {{"key", key}});
}

// Watchdogs.
int RegisterControl::setWatchDog(const std::string& key, double timeout, int action) {
  // timeout is a double and action an int, both stored per key. getWatchDogAction and
  // getWatchDogTimeout read them back by the same key.
  return call<int>(d_, "setWatchDog", {{"key", key}, {"timeout", timeout}, {"action", action}});
}
int RegisterControl::getWatchDogAction(const std::string& key) {
  return call<int>(d_, "getWatchDogAction", {{"key", key}});
}
int RegisterControl::getWatchDogTimeout(const std::string& key) {
  return call<int>(d_, "getWatchDogTimeout", {{"key", key}});
}

// Modbus signals.
int RegisterControl::modbusAddSignal(const std::string& device_info, int slave_number, int signal_address,
                                     int signal_type, const std::string& signal_name, bool sequential_mode) {
  // The later modbus signal methods take a signal_name, so the name given here is the string to
  // pass to them.
  return call<int>(d_, "modbusAddSignal",
                   {{"device_info", device_info},
                    {"slave_number", slave_number},
                    {"signal_address", signal_address},
                    {"signal_type", signal_type},
                    {"signal_name", signal_name},
                    {"sequential_mode", sequential_mode}});
}
int RegisterControl::modbusDeleteSignal(const std::string& signal_name) {
  return call<int>(d_, "modbusDeleteSignal", {{"signal_name", signal_name}});
}
int RegisterControl::modbusDeleteAllSignals() { return call<int>(d_, "modbusDeleteAllSignals"); }
int RegisterControl::modbusGetSignalStatus(const std::string& signal_name) {
  return call<int>(d_, "modbusGetSignalStatus", {{"signal_name", signal_name}});
}
std::vector<std::string> RegisterControl::modbusGetSignalNames() {
  return call<std::vector<std::string>>(d_, "modbusGetSignalNames");
}
std::vector<int> RegisterControl::modbusGetSignalTypes() { return call<std::vector<int>>(d_, "modbusGetSignalTypes"); }
std::vector<int> RegisterControl::modbusGetSignalValues() { return call<std::vector<int>>(d_, "modbusGetSignalValues"); }
int RegisterControl::modbusGetSignalIndex(const std::string& signal_name) {
  // Looks up a signal by name and returns an int from the reply.
  return call<int>(d_, "modbusGetSignalIndex", {{"signal_name", signal_name}});
}
std::vector<int> RegisterControl::modbusGetSignalErrors() { return call<std::vector<int>>(d_, "modbusGetSignalErrors"); }
int RegisterControl::modbusGetSignalError(const std::string& signal_name) {
  return call<int>(d_, "modbusGetSignalError", {{"signal_name", signal_name}});
}
int RegisterControl::modbusSetOutputSignal(const std::string& signal_name, uint16_t value) {
  // value is a uint16_t, so only 0 to 65535 can be passed.
  return call<int>(d_, "modbusSetOutputSignal", {{"signal_name", signal_name}, {"value", value}});
}
int RegisterControl::modbusSetOutputSignal1(const std::string& signal_name, const std::vector<uint16_t>& values) {
  // values is a vector of uint16_t and is sent as an array of numbers.
  return call<int>(d_, "modbusSetOutputSignal1", {{"signal_name", signal_name}, {"values", values}});
}
int RegisterControl::modbusSetOutputSignalPulse(const std::string& signal_name, uint16_t value, double duration) {
  // The pulse value and its duration go in one request.
  return call<int>(d_, "modbusSetOutputSignalPulse",
                   {{"signal_name", signal_name}, {"value", value}, {"duration", duration}});
}
int RegisterControl::modbusSetOutputSignalWithTimeout(const std::string& signal_name, uint16_t value, double timeout) {
  // Sends the same value as modbusSetOutputSignal, with an added timeout.
  return call<int>(d_, "modbusSetOutputSignalWithTimeout",
                   {{"signal_name", signal_name}, {"value", value}, {"timeout", timeout}});
}
int RegisterControl::modbusSetSignalUpdateFrequency(const std::string& signal_name, int update_frequency) {
  return call<int>(d_, "modbusSetSignalUpdateFrequency",
                   {{"signal_name", signal_name}, {"update_frequency", update_frequency}});
}
int RegisterControl::modbusSetOutputRunstate(const std::string& robot_name, const std::string& signal_name,
                                             StandardOutputRunState runstate) {
  // runstate is passed as the enum itself, so its JSON form depends on the conversion defined for
  // StandardOutputRunState.
  return call<int>(d_, "modbusSetOutputRunstate",
                   {{"robot_name", robot_name}, {"signal_name", signal_name}, {"runstate", runstate}});
}
int RegisterControl::modbusSetDigitalInputAction(const std::string& robot_name, const std::string& signal_name,
                                                 StandardInputAction action) {
  // action is passed as the enum itself, in the same way as runstate above.
  return call<int>(d_, "modbusSetDigitalInputAction",
                   {{"robot_name", robot_name}, {"signal_name", signal_name}, {"action", action}});
}

// Modbus devices.
int RegisterControl::modbusSendCustomCommand(const std::string& IP, int slave_number, int function_code,
                                             const std::vector<uint8_t>& data) {
  // data is a vector of uint8_t and does not go through bytesJson, so nlohmann turns it into an
  // array of numbers.
  return call<int>(d_, "modbusSendCustomCommand",
                   {{"IP", IP}, {"slave_number", slave_number}, {"function_code", function_code}, {"data", data}});
}
int RegisterControl::getModbusDeviceStatus(const std::string& device_name) {
  return call<int>(d_, "getModbusDeviceStatus", {{"device_name", device_name}});
}

// Virtual encoders.
int RegisterControl::addInt32RegEncoder(int encoder_id, int range_id, const std::string& key) {
  // encoder_id and range_id are ints. The source is named by key here and by signal_name in
  // addModbusEncoder.
  return call<int>(d_, "addInt32RegEncoder", {{"encoder_id", encoder_id}, {"range_id", range_id}, {"key", key}});
}
int RegisterControl::addModbusEncoder(int encoder_id, int range_id, const std::string& signal_name) {
  return call<int>(d_, "addModbusEncoder",
                   {{"encoder_id", encoder_id}, {"range_id", range_id}, {"signal_name", signal_name}});
}
int RegisterControl::deleteVirtualEncoder(int encoder_id) {
  // Takes only the encoder_id given to either add method.
  return call<int>(d_, "deleteVirtualEncoder", {{"encoder_id", encoder_id}});
}

}  // namespace common_interface
}  // namespace zarn
