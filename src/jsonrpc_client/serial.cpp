/*
 * Maps each Serial method onto a JSON-RPC call on d_ of the same name, sending every argument
 * under its parameter name and returning the int reply. Every call carries serial_name next to its
 * own arguments. The read calls send the name of a controller variable and a count or framing
 * strings, not a buffer. The send calls pass single bytes through byteJson and byte vectors
 * through bytesJson, while strings and ints go in as they are.
 */
#include "zarn/common_interface/serial_interface.h"

#include "jsonrpc_client/interface_record.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::byteJson;
using jsonrpc_client::bytesJson;
using jsonrpc_client::call;

// Opening and closing
int Serial::serialOpen(const std::string& device, int baud, float stop_bits, int even,
                       const std::string& serial_name) {
  // stop_bits is a float and even is an int, and both are sent as JSON numbers next to device,
  // baud and serial_name.
  return call<int>(d_, "serialOpen", {{"device", device}, {"baud", baud}, {"stop_bits", stop_bits}, {"even", even},
                                      {"serial_name", serial_name}});
}
int Serial::serialClose(const std::string& serial_name) {
  return call<int>(d_, "serialClose", {{"serial_name", serial_name}});
}

// Reading into controller variables
int Serial::serialReadByte(const std::string& variable, const std::string& serial_name) {
  // Only the variable's name is sent, and the int reply is all that comes back here.
  return call<int>(d_, "serialReadByte", {{"variable", variable}, {"serial_name", serial_name}});
}
int Serial::serialReadByteList(int number, const std::string& variable, const std::string& serial_name) {
  return call<int>(d_, "serialReadByteList", {{"number", number}, {"variable", variable}, {"serial_name", serial_name}});
}
int Serial::serialReadString(const std::string& variable, const std::string& serial_name, const std::string& prefix,
                             const std::string& suffix, bool interpret_escape) {
  return call<int>(d_, "serialReadString", {{"variable", variable}, {"serial_name", serial_name}, {"prefix", prefix},
                                            {"suffix", suffix}, {"interpret_escape", interpret_escape}});
}

// Writing
int Serial::serialSendByte(char value, const std::string& serial_name) {
  // The char goes through byteJson instead of straight into the params, unlike serialSendInt
  // below, which sends its int as is.
  return call<int>(d_, "serialSendByte", {{"value", byteJson(value)}, {"serial_name", serial_name}});
}
int Serial::serialSendInt(int value, const std::string& serial_name) {
  return call<int>(d_, "serialSendInt", {{"value", value}, {"serial_name", serial_name}});
}
int Serial::serialSendLine(const std::string& str, const std::string& serial_name) {
  return call<int>(d_, "serialSendLine", {{"str", str}, {"serial_name", serial_name}});
}
int Serial::serialSendString(const std::string& str, const std::string& serial_name) {
  return call<int>(d_, "serialSendString", {{"str", str}, {"serial_name", serial_name}});
}
int Serial::serialSendAllString(bool is_check, const std::vector<char>& str, const std::string& serial_name) {
  // The bytes arrive as std::vector<char> and are converted by bytesJson, whereas serialSendString
  // takes a std::string and sends it directly under the same key str.
  return call<int>(d_, "serialSendAllString",
                   {{"is_check", is_check}, {"str", bytesJson(str)}, {"serial_name", serial_name}});
}

}  // namespace common_interface
}  // namespace zarn
