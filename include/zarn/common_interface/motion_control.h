#pragma once
// Motion commands, the motion queue, path buffers, conveyor tracking and motion tuning of one robot.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"

namespace zarn {
namespace common_interface {

struct MotionControlImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value).
class MotionControl {
 public:
  MotionControl() = default;
  virtual ~MotionControl() = default;
  MotionControl(const MotionControl&) = delete;
  MotionControl& operator=(const MotionControl&) = delete;

 protected:
  MotionControlImpl* d_ = nullptr;
};

using MotionControlPtr = std::shared_ptr<MotionControl>;

}  // namespace common_interface
}  // namespace zarn
