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

namespace kivo_robot_namespace {

// ---- Position and orientation ----

struct Pos {
  double x;
  double y;
  double z;
};

// Unit quaternion, scalar part first.
struct Ori {
  double w;
  double x;
  double y;
  double z;
};

// Roll, pitch and yaw in radians.
struct Rpy {
  double rx;
  double ry;
  double rz;
};

struct PositionAndQuaternion {
  Pos position;
  Ori orientation;
};

// A tool: its centre point and orientation in the flange frame.
struct ToolInEndDesc {
  Pos position;
  Ori orientation;
};

// A waypoint: a Cartesian pose in the base frame and the six joint angles.
struct wayPoint_S {
  Pos position;
  Ori orientation;
  double jointAngles[6];
  uint8_t reserved[8];
};

// ---- Joints ----

struct JointParam {
  double jointAngles[6];
};

// One maximum velocity or acceleration per joint.
struct JointVelcAccParam {
  double values[6];
};

struct RangeOfMotion {
  double minValue;
  double maxValue;
};

struct JointRangeOfMotion {
  bool enable;
  RangeOfMotion ranges[6];
};

// The TCP force sensor reading in the controller's order.
struct ForceSensorData {
  double values[6];
};

// ---- Tool ----

// Inertia components in the order of the controller's "inertia" parameter.
struct ToolInertia {
  double values[6];
};

struct ToolDynamicsParam {
  double positionX;  // payload centre of gravity
  double positionY;
  double positionZ;
  double payload;  // mass
  ToolInertia toolInertia;
};

// ---- Frames and moves ----

// A frame: frameKind 0 the base frame, 1 the tool frame, 2 a user frame taught by the
// three calibration points; calibrationMethod (1 to 8) chooses how the points define it.
struct CoordCalibrateByJointAngleAndTool {
  int32_t frameKind;
  int32_t calibrationMethod;
  double calibrationJoints[3][6];
  ToolInEndDesc tool;
};

// A relative move: position offset (single precision) and orientation offset.
struct MoveRelative {
  int32_t enable;  // 0 off
  float offset[3];
  Ori orientation;
};

// A move profile for one move; the profile moves keep its limits, blend radius and tool
// in the service's global move profile.
struct MoveProfile_t {
  double jointMaxAcc[6];
  double jointMaxVelc[6];
  double endMaxLineAcc;
  double endMaxLineVelc;
  MoveRelative relativeMove;
  CoordCalibrateByJointAngleAndTool userFrame;
  double blendRadius;
  ToolInEndDesc tool;
};

// ---- Status (packed) ----

#pragma pack(push, 1)

// One joint's status.
struct JointStatus {
  int32_t jointCurrent;
  int32_t jointSpeed;
  float jointPosition;     // radians
  float jointVoltage;
  float jointTemperature;  // degrees Celsius
  int32_t targetCurrent;
  float targetSpeed;
  float targetPosition;  // radians
  uint8_t reserved[2];
};

// One joint's common data; every value is the controller's truncated toward zero.
struct JointCommonData {
  uint16_t jointCurrent;
  uint16_t jointTemperature;
  uint16_t servoMode;  // a JointServoModeType value
  uint8_t reserved1[4];
  int32_t targetCurrent;
  int32_t targetSpeed;
  int32_t targetPosition;
  uint8_t reserved2[2];
  uint16_t maxSpeed;
  uint16_t maxAcceleration;
  int32_t minPosition;
  int32_t maxPosition;
  uint8_t reserved3[24];
};

struct RobotDiagnosis {
  uint8_t reserved0;
  float robotCurrent;  // amperes
  float robotVoltage;  // volts
  uint8_t armPowered;
  uint8_t controlBoxTemperature;  // degrees Celsius
  uint8_t reserved1[2];
  uint8_t robotEmergencyStop;
  uint8_t systemEmergencyStop;
  uint8_t reserved2;
  uint8_t freedriveEnabled;
  uint8_t brakeReleased;
  float endSpeed;
};

struct RobotSafetyConfig {
  uint16_t levels[6];  // joint maximum speeds
  uint32_t valueA;     // TCP speed limit
  uint32_t valueB;     // TCP force limit
  uint32_t limits[2];  // momentum limit, power limit
  uint8_t reserved;
  int8_t operationalMode;  // 0 Disabled, 1 Automatic, 2 Manual; others count as 1
};

#pragma pack(pop)

static_assert(sizeof(JointStatus) == 34, "JointStatus is packed");
static_assert(sizeof(JointStatus[6]) == 6 * 34, "JointStatus arrays carry no padding");
static_assert(sizeof(JointCommonData) == 60, "JointCommonData is packed");
static_assert(sizeof(JointCommonData[6]) == 6 * 60, "JointCommonData arrays carry no padding");
static_assert(sizeof(RobotDiagnosis) == 22, "RobotDiagnosis is packed");
static_assert(sizeof(RobotSafetyConfig) == 30, "RobotSafetyConfig is packed");

// ---- Other records ----

struct RobotIoDesc {
  char idText[32];  // never filled
  int32_t kind;     // a RobotIoType
  char name[32];    // NUL-terminated IO name
  int32_t address;  // index within its kind
  double value;
};

// Standard IO counts and the input polarity.
struct PACKED {
  uint8_t ioMode;  // 0 PNP, 1 NPN
  int64_t digitalInputCount;
  int64_t digitalOutputCount;
  int64_t analogInputCount;
  int64_t analogOutputCount;
};

// Denavit-Hartenberg parameters of the six joints.
struct RobotDhPara {
  double reserved[6];
  double alpha[6];
  double a[6];
  double d[6];
  double theta[6];
};

struct RobotEventInfo {
  int32_t eventType;  // legacy event type
  int32_t eventCode;
  std::string eventContent;
};

// Device information: the controller's type texts and version numbers as text.
struct RobotDevInfo {
  uint8_t robotKind;
  char robotType[32];
  char robotSubType[32];
  char jointFirmwareVersion[6][16];
  char jointHardwareVersion[6][16];
  char toolFirmwareVersion[16];
  char toolHardwareVersion[16];
};

// Records the service keeps whole and hands back byte for byte.
struct RobotJointsParameter {
  uint8_t data[168];
};
struct RegulateSpeedModeParamConfig_t {
  uint8_t data[112];
};
struct RobotBaseParameters {
  uint8_t data[1136];
};
struct SeamTracking {
  uint8_t data[288];
};
struct RobotRecongnitionParam {
  uint8_t data[258];
};

static_assert(sizeof(RobotJointsParameter) == 168, "record size");
static_assert(sizeof(RegulateSpeedModeParamConfig_t) == 112, "record size");
static_assert(sizeof(RobotBaseParameters) == 1136, "record size");
static_assert(sizeof(SeamTracking) == 288, "record size");
static_assert(sizeof(RobotRecongnitionParam) == 258, "record size");

// Records named only by calls the service does not support; never read or written.
struct AdmittancePatam_t {
  double values[6];
};
struct WeaveMove {
  double values[8];
};
struct RobotJointOffset {
  double offsets[6];
};
struct RobotGravityComponent {
  double x;
  double y;
  double z;
};
struct OrpeSafetyStatus {
  uint8_t data[32];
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

// ---- Callbacks (called on the real-time thread, one at a time) ----

// Six joint status entries; `size` is 6.
using RealTimeJointStatusCallback = void (*)(const JointStatus* status, int size, void* arg);
using RealTimeRoadPointCallback = void (*)(const wayPoint_S* waypoint, void* arg);
using RealTimeEndSpeedCallback = void (*)(double speed, void* arg);
using RobotEventCallback = void (*)(const RobotEventInfo* event, void* arg);
using MovepStepNumNotifyCallback = void (*)(int step, void* arg);
using RobotLogPrintCallback = void (*)(LOG_LEVEL level, const char* text, void* arg);

}  // namespace kivo_robot_namespace
