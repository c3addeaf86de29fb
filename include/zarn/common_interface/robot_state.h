#pragma once
// State of one robot.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"

namespace zarn {
namespace common_interface {

struct RobotStateImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value).
class RobotState {
 public:
  RobotState() = default;
  virtual ~RobotState() = default;
  RobotState(const RobotState&) = delete;
  RobotState& operator=(const RobotState&) = delete;

 protected:
  RobotStateImpl* d_ = nullptr;
};

using RobotStatePtr = std::shared_ptr<RobotState>;

}  // namespace common_interface
}  // namespace zarn
