/*
 * Turns each Socket method into a JSON-RPC call on d_ under the same name, sending its arguments
 * by parameter name. The reply is returned as an int, except for socketHasConnected, which returns
 * a bool. Every call carries socket_name, and socketOpen adds the address and port. The read calls
 * pass a controller variable's name and a count or framing strings. The send calls match the
 * serial ones, with byteJson and bytesJson converting the byte payloads.
 */
#include "zarn/common_interface/socket_interface.h"

#include "jsonrpc_client/interface_record.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::byteJson;
using jsonrpc_client::bytesJson;
using jsonrpc_client::call;

// Opening, closing and state
int Socket::socketOpen(const std::string& address, int port, const std::string& socket_name) {
  return call<int>(d_, "socketOpen", {{"address", address}, {"port", port}, {"socket_name", socket_name}});
}
int Socket::socketClose(const std::string& socket_name) {
  return call<int>(d_, "socketClose", {{"socket_name", socket_name}});
}
bool Socket::socketHasConnected(const std::string& socket_name) {
  // This is the only socket call that decodes its reply as a bool.
  return call<bool>(d_, "socketHasConnected", {{"socket_name", socket_name}});
}

// Reading into controller variables
int Socket::socketReadAsciiFloat(int number, const std::string& variable, const std::string& socket_name) {
  // number is sent next to the variable name. socketReadBinaryInteger and socketReadByteList below
  // send the same three keys to different methods.
  return call<int>(d_, "socketReadAsciiFloat",
                   {{"number", number}, {"variable", variable}, {"socket_name", socket_name}});
}
int Socket::socketReadBinaryInteger(int number, const std::string& variable, const std::string& socket_name) {
  return call<int>(d_, "socketReadBinaryInteger",
                   {{"number", number}, {"variable", variable}, {"socket_name", socket_name}});
}
int Socket::socketReadByteList(int number, const std::string& variable, const std::string& socket_name) {
  return call<int>(d_, "socketReadByteList", {{"number", number}, {"variable", variable}, {"socket_name", socket_name}});
}
int Socket::socketReadString(const std::string& variable, const std::string& socket_name, const std::string& prefix,
                             const std::string& suffix, bool interpret_escape) {
  // prefix and suffix are sent as strings together with interpret_escape, the same five keys that
  // serialReadString sends.
  return call<int>(d_, "socketReadString", {{"variable", variable}, {"socket_name", socket_name}, {"prefix", prefix},
                                            {"suffix", suffix}, {"interpret_escape", interpret_escape}});
}
int Socket::socketReadAllString(const std::string& variable, const std::string& socket_name) {
  // Unlike socketReadString, this call sends no prefix, suffix or escape flag, only the variable
  // and socket names.
  return call<int>(d_, "socketReadAllString", {{"variable", variable}, {"socket_name", socket_name}});
}

// Writing
int Socket::socketSendByte(char value, const std::string& socket_name) {
  // The char is converted by byteJson before it enters the params object.
  return call<int>(d_, "socketSendByte", {{"value", byteJson(value)}, {"socket_name", socket_name}});
}
int Socket::socketSendInt(int value, const std::string& socket_name) {
  return call<int>(d_, "socketSendInt", {{"value", value}, {"socket_name", socket_name}});
}
int Socket::socketSendLine(const std::string& str, const std::string& socket_name) {
  return call<int>(d_, "socketSendLine", {{"str", str}, {"socket_name", socket_name}});
}
int Socket::socketSendString(const std::string& str, const std::string& socket_name) {
  return call<int>(d_, "socketSendString", {{"str", str}, {"socket_name", socket_name}});
}
int Socket::socketSendAllString(bool is_check, const std::vector<char>& str, const std::string& socket_name) {
  // The byte vector is converted by bytesJson and sent under str, the same key socketSendString
  // uses for a std::string.
  return call<int>(d_, "socketSendAllString",
                   {{"is_check", is_check}, {"str", bytesJson(str)}, {"socket_name", socket_name}});
}

}  // namespace common_interface
}  // namespace zarn
