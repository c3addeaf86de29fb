#pragma once
// Sockets opened by the controller.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"

namespace zarn {
namespace common_interface {

struct SocketImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value).
class Socket {
 public:
  Socket() = default;
  virtual ~Socket() = default;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

 protected:
  SocketImpl* d_ = nullptr;
};

using SocketPtr = std::shared_ptr<Socket>;

}  // namespace common_interface
}  // namespace zarn
