#pragma once
// Digital and analog inputs and outputs of one robot.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"

namespace zarn {
namespace common_interface {

struct IoControlImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value).
class IoControl {
 public:
  IoControl() = default;
  virtual ~IoControl() = default;
  IoControl(const IoControl&) = delete;
  IoControl& operator=(const IoControl&) = delete;

 protected:
  IoControlImpl* d_ = nullptr;
};

using IoControlPtr = std::shared_ptr<IoControl>;

}  // namespace common_interface
}  // namespace zarn
