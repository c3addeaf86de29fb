#pragma once
// Kinematics, calibration and identification algorithms of the controller for one robot.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"

namespace zarn {
namespace common_interface {

struct RobotAlgorithmImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value).
class RobotAlgorithm {
 public:
  RobotAlgorithm() = default;
  virtual ~RobotAlgorithm() = default;
  RobotAlgorithm(const RobotAlgorithm&) = delete;
  RobotAlgorithm& operator=(const RobotAlgorithm&) = delete;

 protected:
  RobotAlgorithmImpl* d_ = nullptr;
};

using RobotAlgorithmPtr = std::shared_ptr<RobotAlgorithm>;

}  // namespace common_interface
}  // namespace zarn
