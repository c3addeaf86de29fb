#pragma once
// Enums and records shared by the remote interfaces and the real-time client.
// Every enum travels on the wire as the name of its enumerator.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zarn {
namespace common_interface {

// State of the controller's program runtime machine. `Stepping` has no wire name.
enum class RuntimeState : int {
  Running = 0,
  Retracting = 1,
  Pausing = 2,
  Paused = 3,
  Stepping = 4,
  Stopping = 5,
  Stopped = 6,
  Aborting = 7,
};

enum class SafetyModeType : int {
  Undefined = 0,
  Normal = 1,
  ReducedMode = 2,
  Recovery = 3,
  Violation = 4,
  ProtectiveStop = 5,
  SafeguardStop = 6,
  SystemEmergencyStop = 7,
  RobotEmergencyStop = 8,
  Fault = 9,
};

enum class RobotModeType : int {
  NoController = -1,
  Disconnected = 0,
  ConfirmSafety = 1,
  Booting = 2,
  PowerOff = 3,
  PowerOn = 4,
  Idle = 5,
  BrakeReleasing = 6,
  BackDrive = 7,
  Running = 8,
  Maintaince = 9,
  Error = 10,
  PowerOffing = 11,
};

enum class JointStateType : int {
  Poweroff = 0,
  Idle = 2,
  Fault = 3,
  Running = 4,
  Bootload = 5,
};

enum class JointServoModeType : int {
  Unknown = -1,
  Open = 0,
  Current = 1,
  Velocity = 2,
  Position = 3,
  Torque = 4,
};

// What a configurable output signals. 8 and 9 have two names each.
enum class StandardOutputRunState : int {
  None = 0,
  StopLow = 1,
  StopHigh = 2,
  RunningHigh = 3,
  PausedHigh = 4,
  AtHome = 5,
  Handguiding = 6,
  PowerOn = 7,
  RobotEmergencyStop = 8,
  SystemEmergencyStop = 9,
  InternalEmergencyStop = 8,
  ExternalEmergencyStop = 9,
  SystemError = 10,
  NotSystemError = 11,
  RobotOperable = 12,
  OperationalMode = 13,
  SafeguardStop = 14,
  ProtectiveStop = 15,
  ProgramAborted = 16,
};

// What a configurable input triggers. `ArbitraryResumeProgram` has no wire name.
enum class StandardInputAction : int {
  Default = 0,
  Handguide = 1,
  GoHome = 2,
  StartProgram = 3,
  StopProgram = 4,
  PauseProgram = 5,
  PopupDismiss = 6,
  PowerOn = 7,
  PowerOff = 8,
  ResumeProgram = 9,
  SlowDown1 = 10,
  SlowDown2 = 11,
  SafeStop = 12,
  RunningGuard = 13,
  MoveToFirstPoint = 14,
  xSlowDown1 = 15,
  xSlowDown2 = 16,
  ConveyorTrack = 17,
  xConveyorTrack = 18,
  UnlockProtectiveStop = 19,
  ArbitraryResumeProgram = 20,
};

enum class SafetyInputAction : int {
  Unassigned = 0,
  EmergencyStop = 1,
  SafeguardStop = 2,
  SafeguardReset = 3,
  ThreePositionSwitch = 4,
  OperationalMode = 5,
  HandGuide = 6,
  ReducedMode = 7,
  AutomaticModeSafeguardStop = 8,
  AutomaticModeSafeguardReset = 9,
};

enum class SafetyOutputRunState : int {
  Unassigned = 0,
  SystemEmergencyStop = 1,
  NotSystemEmergencyStop = 2,
  RobotMoving = 3,
  RobotNotMoving = 4,
  ReducedMode = 5,
  NotReducedMode = 6,
  SafeHome = 7,
  RobotNotStopping = 8,
};

enum class ForceControlState : int {
  Stopped = 0,
  Starting = 1,
  Stropping = 2,
  Running = 3,
};

enum class RefFrameType : int {
  None = 0,
  Tool = 1,
  Path = 2,
  Base = 3,
};

// Level of a controller message.
enum class TraceLevel : int {
  FATAL = 0,
  ERROR = 1,
  WARNING = 2,
  INFO = 3,
  DEBUG = 4,
};

// A recipe of the real-time data client: the named items of one channel.
struct RtdeRecipe {
  bool to_server = false;  // true: data the client sends; false: data it receives
  int chanel = 0;
  double frequency = 0.0;
  int trigger = 0;
  std::vector<std::string> segments;
};

// One message of the controller's message trace.
struct RobotMsg {
  uint64_t timestamp = 0;
  TraceLevel level = TraceLevel::FATAL;
  int code = 0;  // controller event code; errorCode2Str(code) gives its template
  std::string source;
  std::vector<std::string> args;
};

}  // namespace common_interface
}  // namespace zarn
