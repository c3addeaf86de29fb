#pragma once
// Records, enums, callbacks and result codes of the legacy service interface
// (ServiceInterface, include/zarn/legacy/service_interface.h).
//
// Lengths are in the controller's length unit and angles in radians unless a field says
// otherwise. Records are plain structures: callers own them, and the service fills or
// reads them through references or pointers without keeping them. Records marked packed
// have no padding: programs that exchange them as bytes rely on these layouts.

#include <cstdint>
#include <string>

#include "zarn/legacy/legacy_records.h"

namespace kivo_robot_namespace {

// ---- Records (plain C records: legacy_records.h) ----

static_assert(sizeof(JointStatus) == 34, "JointStatus is packed");
static_assert(sizeof(JointStatus[6]) == 6 * 34, "JointStatus arrays carry no padding");
static_assert(sizeof(JointCommonData) == 60, "JointCommonData is packed");
static_assert(sizeof(JointCommonData[6]) == 6 * 60, "JointCommonData arrays carry no padding");
static_assert(sizeof(RobotDiagnosis) == 22, "RobotDiagnosis is packed");
static_assert(sizeof(RobotSafetyConfig) == 30, "RobotSafetyConfig is packed");
static_assert(sizeof(RobotJointsParameter) == 168, "record size");
static_assert(sizeof(RegulateSpeedModeParamConfig_t) == 112, "record size");
static_assert(sizeof(RobotBaseParameters) == 1136, "record size");
static_assert(sizeof(SeamTracking) == 288, "record size");
static_assert(sizeof(RobotRecongnitionParam) == 258, "record size");

// The one record that holds a C++ text; the C functions hand it on as RsRobotEventInfo.
struct RobotEventInfo {
  int32_t eventType;  // legacy event type
  int32_t eventCode;
  std::string eventContent;
};

// The legacy robot type number found by the login.
using RobotType = int32_t;

// ---- Enums (int32 on the interface) ----

enum RobotIoType : int32_t {
  IoConfigurableInput = 0,   // continuing into the static-link inputs
  IoConfigurableOutput = 1,  // continuing into the static-link outputs
  IoStandardDigitalInput = 4,
  IoStandardDigitalOutput = 5,
  IoStandardAnalogInput = 6,
  IoStandardAnalogOutput = 7,
  IoToolDigitalInput = 8,
  IoToolDigitalOutput = 9,
  IoToolAnalogInput = 10,
};

// The tool output setters drive an output on for 0 and off for any other value.
enum IO_STATUS : int32_t {
  IoStatusOn = 0,
  IoStatusOff = 1,
};

enum ToolDigitalIOAddr : int32_t {
  ToolDigitalIo0 = 0,
  ToolDigitalIo1 = 1,
  ToolDigitalIo2 = 2,
  ToolDigitalIo3 = 3,
};

// 0 input; any other value output.
enum ToolIOType : int32_t {
  ToolIoInput = 0,
  ToolIoOutput = 1,
};

enum ToolPowerType : int32_t {
  ToolPowerNone = 0,
  ToolPower12V = 1,
  ToolPower24V = 2,
};

enum RobotWorkMode : int32_t {
  WorkModeSimulation = 0,
  WorkModeReal = 1,
};

// Runtime state as the legacy interface reports it (not the interface class RobotState).
enum RobotState : int32_t {
  RuntimeStopped = 0,
  RuntimeRunning = 1,
  RuntimePaused = 2,
};

// Other values are accepted without effect.
enum RobotMoveControlCommand : int32_t {
  MoveControlStop = 0,
  MoveControlPause = 1,
  MoveControlContinue = 2,
};

// Values 2, 3, 6, 7, 10, 11, 14, 15 and 37 are accepted without effect; values listed
// nowhere are refused with -1.
enum RobotControlCommand : int32_t {
  ControlReleaseBrake = 0,
  ControlFastStopAndBrake = 1,
  ControlForceControlOff = 4,
  ControlForceControlOn = 5,
  ControlSetFlagA = 8,
  ControlClearFlagA = 9,
  ControlSetFlagB = 12,
  ControlClearFlagB = 13,
  ControlFreeDriveOn = 21,
  ControlFreeDriveOff = 22,
  ControlPowerOff = 36,
  ControlCollisionStopType2 = 40,
  ControlCollisionStopType0 = 41,
};

// 1 selects collision stop type 2, anything else stop type 1.
enum CollisionMode : int32_t {
  CollisionStopType1 = 0,
  CollisionStopType2 = 1,
};

// Teach jogs: joints 1 to 6, then along and about the frame's x, y and z.
enum teach_mode : int32_t {
  TeachJoint1 = 1,
  TeachJoint2 = 2,
  TeachJoint3 = 3,
  TeachJoint4 = 4,
  TeachJoint5 = 5,
  TeachJoint6 = 6,
  TeachMoveX = 7,
  TeachMoveY = 8,
  TeachMoveZ = 9,
  TeachRotateX = 10,
  TeachRotateY = 11,
  TeachRotateZ = 12,
};

// Track moves through the global waypoints; other values are not supported.
enum move_track : int32_t {
  TrackLines = 3,
  TrackJointSpline = 10,
  TrackArc = 11,
  TrackCircle = 12,
};

// Levels handed to the log callback.
enum LOG_LEVEL : int32_t {
  LogLevelInfo = 0,
  LogLevelDebug = 1,
  LogLevelWarning = 2,
  LogLevelError = 3,
  LogLevelCritical = 4,
};

// Result state of the startup call, from the robot mode.
enum ROBOT_SERVICE_STATE : int32_t {
  ServiceStateIdle = 0,          // Idle
  ServiceStateBooting = 1,       // Booting
  ServiceStateRunning = 2,       // Running
  ServiceStatePowerOff = 4,      // PowerOff
  ServiceStateNoController = 7,  // NoController
};

// Interpreted only by the tool calibration.
enum ToolKinematicsOriCalibrateMathod : int32_t {
  ToolOriCalibrationMethod0 = 0,
  ToolOriCalibrationMethod1 = 1,
  ToolOriCalibrationMethod2 = 2,
  ToolOriCalibrationMethod3 = 3,
  ToolOriCalibrationMethod4 = 4,
  ToolOriCalibrationMethod5 = 5,
};

// Interpreted only by the board firmware update.
enum update_board_firmware_cmd : int32_t {
  FirmwareUpdateCommand0 = 0,
  FirmwareUpdateCommand1 = 1,
  FirmwareUpdateCommand2 = 2,
  FirmwareUpdateCommand3 = 3,
};

// Taken only by calls that ignore them or are not supported; no value is interpreted.
enum MoveModeType : int32_t {
  MoveModeNone = 0,
};
enum POSITION_ORIENTATION_TYPE : int32_t {
  PositionOrientationNone = 0,
};
enum Robot_Dyn_identify_traj : int32_t {
  DynIdentifyTrajNone = 0,
};

// Legacy result codes (texts: ServiceInterface::getErrDescByCode). Methods also return
// 30000 for a call the service does not support, -1 for a refused command value or a
// missing record, and for some calls the controller's own result.
enum RobotErrorCode : int32_t {
  LegacySuccess = 0,
  LegacyErrorBase = 10000,
  LegacyFailed = 10001,
  LegacyParameterError = 10002,
  LegacySocketConnectFailed = 10003,
  LegacySocketDisconnect = 10004,
  LegacyCreateRequestFailed = 10005,
  LegacyInternalVariableError = 10006,
  LegacyRequestTimeout = 10007,
  LegacySendRequestError = 10008,
  LegacyResponseNull = 10009,
  LegacyResolveResponseFailed = 10010,
  LegacyForwardKinFailed = 10011,
  LegacyInverseKinFailed = 10012,
  LegacyToolCalibrationError = 10013,
  LegacyToolCalibrationParameterError = 10014,
  LegacyCoordinateCalibrationError = 10015,
  LegacyBaseToUserError = 10016,
  LegacyUserToBaseError = 10017,
  LegacyMotionVariableError = 10018,
  LegacyMotionRequestError = 10019,
  LegacyMotionCreateRequestError = 10020,
  LegacyMotionInterruptedByEvent = 10021,
  LegacyWaypointVectorLengthError = 10022,
  LegacyResponseHasError = 10023,
  LegacyRealRobotMissing = 10024,
  LegacySlowStopFailed = 11025,
  LegacyFastStopFailed = 11026,
  LegacyPauseFailed = 11027,
  LegacyContinueFailed = 11028,
  LegacyNotSupported = 30000,
};

// ---- Callbacks (called on the real-time thread, one at a time; the others: legacy_records.h) ----

using RobotEventCallback = void (*)(const RobotEventInfo* event, void* arg);
using RobotLogPrintCallback = void (*)(LOG_LEVEL level, const char* text, void* arg);

}  // namespace kivo_robot_namespace
