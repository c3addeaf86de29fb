#pragma once
// Pose arithmetic computed by the controller.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"

namespace zarn {
namespace common_interface {

struct MathImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value).
class Math {
 public:
  Math() = default;
  virtual ~Math() = default;
  Math(const Math&) = delete;
  Math& operator=(const Math&) = delete;

 protected:
  MathImpl* d_ = nullptr;
};

using MathPtr = std::shared_ptr<Math>;

}  // namespace common_interface
}  // namespace zarn
