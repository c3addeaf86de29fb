#pragma once
// Registers, named variables and Modbus signals of the controller.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"

namespace zarn {
namespace common_interface {

struct RegisterControlImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value).
class RegisterControl {
 public:
  RegisterControl() = default;
  virtual ~RegisterControl() = default;
  RegisterControl(const RegisterControl&) = delete;
  RegisterControl& operator=(const RegisterControl&) = delete;

 protected:
  RegisterControlImpl* d_ = nullptr;
};

using RegisterControlPtr = std::shared_ptr<RegisterControl>;

}  // namespace common_interface
}  // namespace zarn
