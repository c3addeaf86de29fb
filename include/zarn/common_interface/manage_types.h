#pragma once
// Operating and control modes of a robot, as RobotManage sets and reports them.

namespace zarn {
namespace common_interface {

// Operational mode of the robot.
enum class OperationalModeType : int {
  Disabled = 0,
  Automatic = 1,
  Manual = 2,
};

// How the robot is being controlled at the moment.
enum class RobotControlModeType : int {
  Unknown = 0,
  Position = 1,
  Speed = 2,
  Servo = 3,
  Freedrive = 4,
  Force = 5,
  Torque = 6,
  Collision = 7,
};

}  // namespace common_interface
}  // namespace zarn
