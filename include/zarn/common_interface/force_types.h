#pragma once
// Types of the force-control interface.

#include <tuple>
#include <vector>

namespace zarn {
namespace common_interface {

// Task frame of a force-control target (ForceControl::setTargetForce).
enum class TaskFrameType : int {
  NONE = 0,
  POINT_FORCE = 1,
  FRAME_FORCE = 2,
  MOTION_FORCE = 3,
  TOOL_FORCE = 4,
};

// Dynamic model of force control: three vectors, in the order of the controller's answer.
using DynamicModelResult = std::tuple<std::vector<double>, std::vector<double>, std::vector<double>>;

}  // namespace common_interface
}  // namespace zarn
