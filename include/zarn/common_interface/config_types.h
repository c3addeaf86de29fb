#pragma once
// Enums and records of the robot configuration interface.

#include <string>
#include <vector>

namespace zarn {
namespace common_interface {

// What caused the robot's present safeguard stop (travels as the enumerator's name).
enum class SafeguedStopType : int {
  None = 0,
  SafeguedStopIOInput = 1,
  SafeguedStop3PE = 2,
  SafeguedStopOperational = 3,
};

// A work object, sent by RobotConfig::setWorkObjectData.
struct WObjectData {
  bool remote_tool = false;
  std::string attach_frame;
  std::vector<double> user_coord;
  std::vector<double> obj_coord;
};

}  // namespace common_interface
}  // namespace zarn
