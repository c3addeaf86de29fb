#pragma once
// Network sockets opened, read and written by the controller.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"
#include "zarn/export.h"

namespace zarn {
namespace common_interface {

struct SocketImpl;

// Every method is one remote call and, except socketHasConnected, returns the controller's
// result code (0 for success). A socket is addressed by the name given to socketOpen. The
// read operations store what they read in the controller's variable named `variable`; nothing
// read comes back here. Failures throw KivoException (or, in the client's exception-free
// mode, return 0, and true for socketHasConnected).
class ZARN_API Socket {
 public:
  Socket() = default;
  virtual ~Socket() = default;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Opening, closing and state.
  int socketOpen(const std::string& address, int port, const std::string& socket_name);
  int socketClose(const std::string& socket_name);
  bool socketHasConnected(const std::string& socket_name);

  // Reading into controller variables.
  int socketReadAsciiFloat(int number, const std::string& variable, const std::string& socket_name);
  int socketReadBinaryInteger(int number, const std::string& variable, const std::string& socket_name);
  int socketReadByteList(int number, const std::string& variable, const std::string& socket_name);
  int socketReadString(const std::string& variable, const std::string& socket_name, const std::string& prefix,
                       const std::string& suffix, bool interpret_escape);
  int socketReadAllString(const std::string& variable, const std::string& socket_name);

  // Writing. Bytes travel as unsigned values 0 to 255.
  int socketSendByte(char value, const std::string& socket_name);
  int socketSendInt(int value, const std::string& socket_name);
  int socketSendLine(const std::string& str, const std::string& socket_name);
  int socketSendString(const std::string& str, const std::string& socket_name);
  int socketSendAllString(bool is_check, const std::vector<char>& str, const std::string& socket_name);

 protected:
  SocketImpl* d_ = nullptr;
};

using SocketPtr = std::shared_ptr<Socket>;

}  // namespace common_interface
}  // namespace zarn
