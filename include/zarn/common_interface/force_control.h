#pragma once
// Force control of one robot.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"

namespace zarn {
namespace common_interface {

struct ForceControlImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value).
class ForceControl {
 public:
  ForceControl() = default;
  virtual ~ForceControl() = default;
  ForceControl(const ForceControl&) = delete;
  ForceControl& operator=(const ForceControl&) = delete;

 protected:
  ForceControlImpl* d_ = nullptr;
};

using ForceControlPtr = std::shared_ptr<ForceControl>;

}  // namespace common_interface
}  // namespace zarn
