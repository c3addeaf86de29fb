#pragma once
// Serial ports opened by the controller.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"

namespace zarn {
namespace common_interface {

struct SerialImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value).
class Serial {
 public:
  Serial() = default;
  virtual ~Serial() = default;
  Serial(const Serial&) = delete;
  Serial& operator=(const Serial&) = delete;

 protected:
  SerialImpl* d_ = nullptr;
};

using SerialPtr = std::shared_ptr<Serial>;

}  // namespace common_interface
}  // namespace zarn
