/* Plain records of the legacy service interface, shared by the C++ service
 * (kivo_robot_namespace, include/zarn/legacy/legacy_types.h) and the C functions
 * (include/zarn/legacy/rs_api.h). Valid C99 and C++: in C the records are global names, in
 * C++ they belong to kivo_robot_namespace.
 *
 * Lengths are in the controller's length unit and angles in radians unless a field says
 * otherwise. Records are plain structures: callers own them, and the service fills or
 * reads them through references or pointers without keeping them. Records marked packed
 * have no padding: programs that exchange them as bytes rely on these layouts. */
#ifndef ZARN_LEGACY_RECORDS_H
#define ZARN_LEGACY_RECORDS_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
namespace kivo_robot_namespace {
#endif

// ---- Position and orientation ----

typedef struct Pos {
  double x;
  double y;
  double z;
} Pos;

// Unit quaternion, scalar part first.
typedef struct Ori {
  double w;
  double x;
  double y;
  double z;
} Ori;

// Roll, pitch and yaw in radians.
typedef struct Rpy {
  double rx;
  double ry;
  double rz;
} Rpy;

typedef struct PositionAndQuaternion {
  Pos position;
  Ori orientation;
} PositionAndQuaternion;

// A tool: its centre point and orientation in the flange frame.
typedef struct ToolInEndDesc {
  Pos position;
  Ori orientation;
} ToolInEndDesc;

// A waypoint: a Cartesian pose in the base frame and the six joint angles.
typedef struct wayPoint_S {
  Pos position;
  Ori orientation;
  double jointAngles[6];
  uint8_t reserved[8];
} wayPoint_S;

// ---- Joints ----

typedef struct JointParam {
  double jointAngles[6];
} JointParam;

// One maximum velocity or acceleration per joint.
typedef struct JointVelcAccParam {
  double values[6];
} JointVelcAccParam;

typedef struct RangeOfMotion {
  double minValue;
  double maxValue;
} RangeOfMotion;

typedef struct JointRangeOfMotion {
  bool enable;
  RangeOfMotion ranges[6];
} JointRangeOfMotion;

// The TCP force sensor reading in the controller's order.
typedef struct ForceSensorData {
  double values[6];
} ForceSensorData;

// ---- Tool ----

// Inertia components in the order of the controller's "inertia" parameter.
typedef struct ToolInertia {
  double values[6];
} ToolInertia;

typedef struct ToolDynamicsParam {
  double positionX;  // payload centre of gravity
  double positionY;
  double positionZ;
  double payload;  // mass
  ToolInertia toolInertia;
} ToolDynamicsParam;

// ---- Frames and moves ----

// A frame: frameKind 0 the base frame, 1 the tool frame, 2 a user frame taught by the
// three calibration points; calibrationMethod (1 to 8) chooses how the points define it.
typedef struct CoordCalibrateByJointAngleAndTool {
  int32_t frameKind;
  int32_t calibrationMethod;
  double calibrationJoints[3][6];
  ToolInEndDesc tool;
} CoordCalibrateByJointAngleAndTool;

// A relative move: position offset (single precision) and orientation offset.
typedef struct MoveRelative {
  int32_t enable;  // 0 off
  float offset[3];
  Ori orientation;
} MoveRelative;

// A move profile for one move; the profile moves keep its limits, blend radius and tool
// in the service's global move profile.
typedef struct MoveProfile_t {
  double jointMaxAcc[6];
  double jointMaxVelc[6];
  double endMaxLineAcc;
  double endMaxLineVelc;
  MoveRelative relativeMove;
  CoordCalibrateByJointAngleAndTool userFrame;
  double blendRadius;
  ToolInEndDesc tool;
} MoveProfile_t;

// ---- Status (packed) ----

#pragma pack(push, 1)

// One joint's status.
typedef struct JointStatus {
  int32_t jointCurrent;
  int32_t jointSpeed;
  float jointPosition;     // radians
  float jointVoltage;
  float jointTemperature;  // degrees Celsius
  int32_t targetCurrent;
  float targetSpeed;
  float targetPosition;  // radians
  uint8_t reserved[2];
} JointStatus;

// One joint's common data; every value is the controller's truncated toward zero.
typedef struct JointCommonData {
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
} JointCommonData;

typedef struct RobotDiagnosis {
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
} RobotDiagnosis;

typedef struct RobotSafetyConfig {
  uint16_t levels[6];  // joint maximum speeds
  uint32_t valueA;     // TCP speed limit
  uint32_t valueB;     // TCP force limit
  uint32_t limits[2];  // momentum limit, power limit
  uint8_t reserved;
  int8_t operationalMode;  // 0 Disabled, 1 Automatic, 2 Manual; others count as 1
} RobotSafetyConfig;

#pragma pack(pop)

// ---- Other records ----

typedef struct RobotIoDesc {
  char idText[32];  // never filled
  int32_t kind;     // a RobotIoType
  char name[32];    // NUL-terminated IO name
  int32_t address;  // index within its kind
  double value;
} RobotIoDesc;

// Standard IO counts and the input polarity.
typedef struct PACKED {
  uint8_t ioMode;  // 0 PNP, 1 NPN
  int64_t digitalInputCount;
  int64_t digitalOutputCount;
  int64_t analogInputCount;
  int64_t analogOutputCount;
} PACKED;

// Denavit-Hartenberg parameters of the six joints.
typedef struct RobotDhPara {
  double reserved[6];
  double alpha[6];
  double a[6];
  double d[6];
  double theta[6];
} RobotDhPara;

// Device information: the controller's type texts and version numbers as text.
typedef struct RobotDevInfo {
  uint8_t robotKind;
  char robotType[32];
  char robotSubType[32];
  char jointFirmwareVersion[6][16];
  char jointHardwareVersion[6][16];
  char toolFirmwareVersion[16];
  char toolHardwareVersion[16];
} RobotDevInfo;

// Records the service keeps whole and hands back byte for byte.
typedef struct RobotJointsParameter {
  uint8_t data[168];
} RobotJointsParameter;
typedef struct RegulateSpeedModeParamConfig_t {
  uint8_t data[112];
} RegulateSpeedModeParamConfig_t;
typedef struct RobotBaseParameters {
  uint8_t data[1136];
} RobotBaseParameters;
typedef struct SeamTracking {
  uint8_t data[288];
} SeamTracking;
typedef struct RobotRecongnitionParam {
  uint8_t data[258];
} RobotRecongnitionParam;

// Records named only by calls the service does not support; never read or written.
typedef struct AdmittancePatam_t {
  double values[6];
} AdmittancePatam_t;
typedef struct WeaveMove {
  double values[8];
} WeaveMove;
typedef struct RobotJointOffset {
  double offsets[6];
} RobotJointOffset;
typedef struct RobotGravityComponent {
  double x;
  double y;
  double z;
} RobotGravityComponent;
typedef struct OrpeSafetyStatus {
  uint8_t data[32];
} OrpeSafetyStatus;

/* ---- Real-time callbacks (called on the real-time thread, one at a time) ---- */

/* Six joint status entries; `size` is 6. */
typedef void (*RealTimeJointStatusCallback)(const JointStatus* status, int size, void* arg);
typedef void (*RealTimeRoadPointCallback)(const wayPoint_S* waypoint, void* arg);
typedef void (*RealTimeEndSpeedCallback)(double speed, void* arg);
typedef void (*MovepStepNumNotifyCallback)(int step, void* arg);

#ifdef __cplusplus
}  /* namespace kivo_robot_namespace */
#endif

#endif /* ZARN_LEGACY_RECORDS_H */
