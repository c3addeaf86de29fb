// The client-side move profile, the global waypoint list, the parameters kept locally and
// the calls the controller does not offer.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console.h"
#include "finite_values.h"
#include "service_impl.h"

namespace kivo_robot_namespace {

namespace {

double degrees(double value) { return value * M_PI / 180.0; }

// Limits, inclusive above and exclusive at 0.
const double kJointMaxAcc = degrees(9600.01);
// Each limit above sits .01 over a round number of degrees, so a value equal to that round number
// still passes the inclusive test in withinLimit; for example, degrees(500.0) is accepted as a
// joint velocity.
const double kJointMaxVelc = degrees(500.01);
const double kEndMaxAngleAcc = degrees(2000.01);
const double kEndMaxAngleVelc = degrees(180.01);
// The two linear limits are used as written, with no degree conversion, unlike the four angular
// ones above.
constexpr double kEndMaxLineAcc = 80.01;
constexpr double kEndMaxLineVelc = 5.01;

// In (0, max]; NaN is refused.
bool withinLimit(double value, double max) { return value > 0.0 && value <= max; }

// Prints the line of `format` (two %f: the value, then the limit).
void printOverLimit(const char* format, double value, double max) {
  char text[1024];  // room for two doubles of any size in %f
  // snprintf returns the length it would have written, which can exceed the buffer; the min with
  // sizeof text - 1 keeps the view inside the written, NUL-terminated text. A negative result
  // prints nothing.
  const int n = std::snprintf(text, sizeof text, format, value, max);
  if (n >= 0) printOut(std::string_view(text, std::min(static_cast<size_t>(n), sizeof text - 1)));
}

// Stores `value` into `field` when it is within the limit; otherwise prints `format` with
// the value and the limit and returns 10002.
int setLimited(double& field, double value, double max, const char* format) {
  // Zero, negatives, NaN and anything above max all land here, and the field keeps its previous
  // value.
  if (!withinLimit(value, max)) {
    printOverLimit(format, value, max);
    return 10002;
  }
  field = value;
  return 0;
}

// All six values are checked before any is stored, so a refused call leaves every joint limit
// unchanged; only the first out-of-range value is printed. For example, {1, 1, 99999, 1, 1, 1}
// stores nothing and returns 10002.
int setJointLimits(double (&field)[6], const JointVelcAccParam& values, double max, const char* format) {
  for (double v : values.values) {
    if (!withinLimit(v, max)) {
      printOverLimit(format, v, max);
      return 10002;
    }
  }
  // This line is reached only when all six values passed.
  for (int i = 0; i < 6; ++i) field[i] = values.values[i];
  return 0;
}

// Any ratio outside the open interval (0, 1), including NaN, becomes 1.0. For example, 0.5 stays
// 0.5, while 0, 1.0 and 1.5 all give 1.0.
double ratioOrOne(double r) { return r > 0.0 && r < 1.0 ? r : 1.0; }

}  // namespace

// ---- Profile ----

int ServiceInterface::robotServiceInitGlobalMoveProfile() {
  // An inherited owner gets LegacySocketDisconnect, and no profile value is reset.
  if (d_->owner.inherited()) return LegacySocketDisconnect;  // before the lock: see OwnerProcess
  // The chained assignment sets both per-joint arrays to 25.0. These values and the two line
  // values are written before the lock, so globalWayPointsLock covers only the waypoint list, the
  // blend radius, the loop count and the relative-move state.
  for (int i = 0; i < 6; ++i) d_->globalJointMaxVelc[i] = d_->globalJointMaxAcc[i] = 25.0;
  d_->endMaxLineVelc = 3.0;
  d_->endMaxLineAcc = 3.0;
  std::lock_guard<std::mutex> lock(d_->globalWayPointsLock);
  d_->globalBlendRadius = 0.0f;
  d_->globalWayPoints.clear();
  d_->circularLoopTimes = 0;
  // The relative move goes back to disabled, with a zero offset and identity orientation. The
  // profile tool gets a zero position and identity orientation, and frame kind 0 is the same value
  // the one-argument relative setter uses for the base frame.
  initMoveRelativeDataType(d_->relativeMove);
  initToolInEndDescDataType(d_->profileTool);
  d_->relativeFrame.frameKind = 0;
  return 0;
}

// A refused call returns 10002 and keeps all six stored values; a call that succeeds returns 0.
int ServiceInterface::robotServiceSetGlobalMoveJointMaxAcc(const JointVelcAccParam& values) {
  return setJointLimits(d_->globalJointMaxAcc, values, kJointMaxAcc, "moveMaxAcc %f is greater than %f!");
}
int ServiceInterface::robotServiceSetGlobalMoveJointMaxVelc(const JointVelcAccParam& values) {
  return setJointLimits(d_->globalJointMaxVelc, values, kJointMaxVelc, "moveMaxVelc %f is greater than %f!");
}
// The getters copy the stored six values without checks and without taking any lock.
void ServiceInterface::robotServiceGetGlobalMoveJointMaxAcc(JointVelcAccParam& values) {
  for (int i = 0; i < 6; ++i) values.values[i] = d_->globalJointMaxAcc[i];
}
void ServiceInterface::robotServiceGetGlobalMoveJointMaxVelc(JointVelcAccParam& values) {
  for (int i = 0; i < 6; ++i) values.values[i] = d_->globalJointMaxVelc[i];
}

// Each end setter sends its single value through setLimited, so it returns only 0 or 10002, and on
// 10002 it keeps the old value.
int ServiceInterface::robotServiceSetGlobalMoveEndMaxLineAcc(double value) {
  return setLimited(d_->endMaxLineAcc, value, kEndMaxLineAcc, "moveEndMaxLineAcc %f is greater than %f!");
}
int ServiceInterface::robotServiceSetGlobalMoveEndMaxLineVelc(double value) {
  return setLimited(d_->endMaxLineVelc, value, kEndMaxLineVelc, "moveMaxVelc %f is greater than %f!");
}
int ServiceInterface::robotServiceSetGlobalMoveEndMaxAngleAcc(double value) {
  return setLimited(d_->endMaxAngleAcc, value, kEndMaxAngleAcc, "moveEndMaxAngleAcc %f is greater than %f!");
}
int ServiceInterface::robotServiceSetGlobalMoveEndMaxAngleVelc(double value) {
  return setLimited(d_->endMaxAngleVelc, value, kEndMaxAngleVelc, "moveEndMaxAngleVelc %f is greater than %f!");
}
// These getters return the last value accepted by the matching setter.
void ServiceInterface::robotServiceGetGlobalMoveEndMaxLineAcc(double& value) { value = d_->endMaxLineAcc; }
void ServiceInterface::robotServiceGetGlobalMoveEndMaxLineVelc(double& value) { value = d_->endMaxLineVelc; }
void ServiceInterface::robotServiceGetGlobalMoveEndMaxAngleAcc(double& value) { value = d_->endMaxAngleAcc; }
void ServiceInterface::robotServiceGetGlobalMoveEndMaxAngleVelc(double& value) { value = d_->endMaxAngleVelc; }

int ServiceInterface::robotServiceSetJerkAccRatio(double ratio) {
  // This never fails. It returns 0 even when the given ratio was replaced by 1.0.
  d_->jerkAccRatio = ratioOrOne(ratio);
  return 0;
}
void ServiceInterface::robotServiceGetJerkAccRatio(double& ratio) { ratio = d_->jerkAccRatio; }
int ServiceInterface::robotServiceSetAngleJerkAccRatio(double ratio) {
  d_->angleJerkAccRatio = ratioOrOne(ratio);
  return 0;
}
void ServiceInterface::robotServiceGetAngleJerkAccRatio(double& ratio) { ratio = d_->angleJerkAccRatio; }

int ServiceInterface::robotServiceSetGlobalBlendRadius(float radius) {
  // The negated form also refuses NaN, because both comparisons are false for it. A refused radius
  // leaves the previous one in place and returns 10018.
  if (!(static_cast<double>(radius) >= 0.001 && radius <= 1.0f)) {
    printOut("Blend Radius is out of range!");
    return 10018;
  }
  d_->globalBlendRadius = radius;
  return 0;
}
float ServiceInterface::robotServiceGetGlobalBlendRadius() { return d_->globalBlendRadius; }

int ServiceInterface::robotServiceSetArrivalAheadBlendDistanceMode(double distance) {
  // The distance is narrowed to float by toFloat and then held to the same range as the blend
  // radius, so a distance out of range returns 10018 and stores nothing.
  return robotServiceSetGlobalBlendRadius(toFloat(distance));
}
int ServiceInterface::robotServiceSetArrivalAheadDistanceMode(double distance) {
  // Unlike the blend-distance call, there is no range check here: any value, including NaN or a
  // negative one, is stored, and the mode is switched to 1.
  d_->arrivalAheadDistance = distance;
  d_->arrivalAheadMode = 1;
  return 0;
}
int ServiceInterface::robotServiceSetArrivalAheadTimeMode(double seconds) {
  // Only the time is stored; arrivalAheadMode keeps whatever value it had.
  d_->arrivalAheadTime = seconds;
  return 0;
}
int ServiceInterface::robotServiceSetNoArrivalAhead() {
  // The stored distance and time are left in place, so a later switch to distance mode needs its
  // own distance call to change them.
  d_->arrivalAheadMode = 0;
  return 0;
}
int ServiceInterface::robotServiceSetTrackPlaybackCycle(double seconds) {
  // The cycle is stored unchecked and is only read back by the getter below.
  d_->trackPlaybackCycle = seconds;
  return 0;
}
double ServiceInterface::robotServiceGetTrackPlaybackCycle() { return d_->trackPlaybackCycle; }
// Any int is stored, including zero and negatives. The profile reset sets it back to 0.
void ServiceInterface::robotServiceSetGlobalCircularLoopTimes(int times) { d_->circularLoopTimes = times; }
int ServiceInterface::robotServiceGetGlobalCircularLoopTimes() { return d_->circularLoopTimes; }

int ServiceInterface::robotServiceSetMoveRelativeParam(const MoveRelative& relative,
                                                       const CoordCalibrateByJointAngleAndTool& frame) {
  // Kept for the moves that follow: refused here rather than by each of them.
  if (!finite_values::allFinite(relative, frame)) return LegacySendRequestError;
  // Both are stored only after the finite check passes, so a refused call keeps the previous
  // relative move and frame together.
  d_->relativeMove = relative;
  d_->relativeFrame = frame;
  return 0;
}

int ServiceInterface::robotServiceSetMoveRelativeParam(const MoveRelative& relative) {
  // Value initialisation gives frameKind 0, the same value that the profile reset writes into the
  // stored frame.
  CoordCalibrateByJointAngleAndTool base{};  // the base frame; its other fields unused
  return robotServiceSetMoveRelativeParam(relative, base);
}

// ---- Global waypoints ----

int ServiceInterface::robotServiceAddGlobalWayPoint(const wayPoint_S& waypoint) {
  // The ownership check comes first, so an inherited owner gets LegacySocketDisconnect even for a
  // non-finite waypoint.
  if (d_->owner.inherited()) return LegacySocketDisconnect;  // before the lock: see OwnerProcess
  if (!finite_values::allFinite(waypoint)) return LegacySendRequestError;
  std::lock_guard<std::mutex> lock(d_->globalWayPointsLock);
  // The waypoint is appended at the end; an equal waypoint already in the list is kept as well, so
  // duplicates are allowed.
  d_->globalWayPoints.push_back(waypoint);
  return 0;
}

int ServiceInterface::robotServiceAddGlobalWayPoint(const double* jointAngles) {
  // A null pointer returns -1 before the finite check or any controller call.
  if (!jointAngles) return -1;
  if (!finite_values::finiteJoints(jointAngles)) return LegacySendRequestError;
  wayPoint_S waypoint{};
  const int rc = guarded([&] {
    Pose pose;
    // A nonzero result from the remote forward kinematics makes the lambda return 10001, and no
    // waypoint is built or added.
    if (remoteForwardKinematics(*d_, jointsOf(jointAngles), pose) != 0) return 10001;
    // poseToRecord throws LegacyFailure 10010 through requireLength when the pose holds fewer than
    // six values.
    poseToRecord(pose, waypoint.position, waypoint.orientation);
    for (int i = 0; i < 6; ++i) waypoint.jointAngles[i] = jointAngles[i];
    return 0;
  });
  // Only when rc is 0 is the finished waypoint handed to the record overload, which repeats the
  // ownership and finite checks and appends the waypoint under the lock.
  return rc == 0 ? robotServiceAddGlobalWayPoint(waypoint) : rc;
}

void ServiceInterface::robotServiceGetGlobalWayPointVector(std::vector<wayPoint_S>& waypoints) {
  if (d_->owner.inherited()) {  // before the lock: see OwnerProcess
    // An inherited owner gets an empty list instead of the stored one.
    waypoints.clear();
    return;
  }
  std::lock_guard<std::mutex> lock(d_->globalWayPointsLock);
  // The whole list is copied while the lock is held, so the caller's vector never shares storage
  // with the global list.
  waypoints = d_->globalWayPoints;
}

void ServiceInterface::robotServiceClearGlobalWayPointVector() {
  // An inherited owner leaves the stored list as it is.
  if (d_->owner.inherited()) return;  // before the lock: see OwnerProcess
  std::lock_guard<std::mutex> lock(d_->globalWayPointsLock);
  d_->globalWayPoints.clear();
}

// ---- Parameters kept locally ----

int ServiceInterface::robotServiceGetRobotJointsParameter(RobotJointsParameter& p) {
  // This getter and setter, and the pairs below them, only read or write copies held on this
  // object; nothing is sent to the controller.
  p = d_->jointsParameterCache;
  return 0;
}
int ServiceInterface::robotServiceSetRobotJointsParameter(const RobotJointsParameter& p) {
  d_->jointsParameterCache = p;
  return 0;
}
int ServiceInterface::robotServiceGetRegulateSpeedModeParam(RegulateSpeedModeParamConfig_t& p) {
  p = d_->regulateSpeedModeCache;
  return 0;
}
int ServiceInterface::robotServiceSetRegulateSpeedModeParam(const RegulateSpeedModeParamConfig_t& p) {
  d_->regulateSpeedModeCache = p;
  return 0;
}
int ServiceInterface::robotServiceGetRobotBaseParameters(RobotBaseParameters& p) {
  p = d_->baseParametersCache;
  return 0;
}
int ServiceInterface::robotServiceSetRobotBaseParameters(const RobotBaseParameters& p) {
  d_->baseParametersCache = p;
  // The record is stored first, then 30000 is returned, the same code as the calls under "Not
  // supported"; the getter above still hands back the stored record.
  return 30000;
}
int ServiceInterface::robotServiceGetSeamTrackingParameters(SeamTracking& p) {
  p = d_->seamTrackingCache;
  return 0;
}
int ServiceInterface::robotServiceSetSeamTrackingParameters(const SeamTracking& p) {
  d_->seamTrackingCache = p;
  return 0;
}
// The index argument is unnamed and ignored, so every index gets the same cached record.
int ServiceInterface::robotServiceGetRobotRecognitionParam(int, RobotRecongnitionParam& p) {
  p = d_->recognitionParamCache;
  return 0;
}
int ServiceInterface::robotServiceSetRobotRecognitionParam(const RobotRecongnitionParam& p) {
  d_->recognitionParamCache = p;
  return 0;
}

int ServiceInterface::robotServiceGetJointRangeOfMotion(JointRangeOfMotion& range) {
  // Each range pairs joint i's stored minimum with its stored maximum, taken from the two arrays
  // that the setter below writes.
  for (int i = 0; i < 6; ++i) range.ranges[i] = RangeOfMotion{d_->jointRangeMin[i], d_->jointRangeMax[i]};
  return 0;
}
int ServiceInterface::robotServiceSetJointRangeOfMotion(const JointRangeOfMotion& range) {
  for (int i = 0; i < 6; ++i) {
    d_->jointRangeMin[i] = range.ranges[i].minValue;
    d_->jointRangeMax[i] = range.ranges[i].maxValue;
  }
  // All twelve values are stored before 10001 is returned, so the getter above sees the new
  // ranges.
  return 10001;
}
int ServiceInterface::robotServiceGetJoint6Rotate360EnableFlag(bool& enabled) {
  // Exact equality is used, so the flag is true only when joint 6's stored range is exactly -180
  // to 180. For example, -179.9 to 180 gives false.
  enabled = d_->jointRangeMin[5] == -180.0 && d_->jointRangeMax[5] == 180.0;
  return 0;
}
int ServiceInterface::robotServiceGetToolKinematicsParam(ToolInEndDesc& tool) {
  tool = d_->toolKinematics;
  return 0;
}
int ServiceInterface::robotServiceGetMacCommunicationStatus(bool& connected) {
  // This always reports connected and returns 0, without any query.
  connected = true;
  return 0;
}

// ---- Not supported: 30000 ----

#define ZARN_LEGACY_UNSUPPORTED(signature) \
  int ServiceInterface::signature { return 30000; }

// The macro turns each signature into a member that returns 30000 and does nothing else;
// parameters are unnamed and unused.
ZARN_LEGACY_UNSUPPORTED(moveMorvelTrack())
ZARN_LEGACY_UNSUPPORTED(morvelRoadPointHandle(const char*, const double*, ToolInEndDesc&, wayPoint_S&))
ZARN_LEGACY_UNSUPPORTED(HandlePosesFromFile(const char*, const double*, ToolInEndDesc&, std::vector<wayPoint_S>&))
ZARN_LEGACY_UNSUPPORTED(robotServiceForceControlCalibrationZero())
ZARN_LEGACY_UNSUPPORTED(moveCacheTrack())
ZARN_LEGACY_UNSUPPORTED(robotServiceSetForceControlMass(double*))
ZARN_LEGACY_UNSUPPORTED(parseRoadPointFileAndCacheResult(const char*, const double*, ToolInEndDesc&, wayPoint_S&))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetForceControlDamp(double*))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetForceControlStiffness(double*))
ZARN_LEGACY_UNSUPPORTED(parsePoseListeAsRoadpointCollection(const double*, const ToolInEndDesc&,
                                                            const std::vector<PositionAndQuaternion>&,
                                                            std::vector<wayPoint_S>&))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetForceMaxValue(double*))
ZARN_LEGACY_UNSUPPORTED(parseFileAsRoadpointCollection(const char*, POSITION_ORIENTATION_TYPE, const double*,
                                                       const ToolInEndDesc&, std::vector<wayPoint_S>&))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetForceDeviation(double*))
ZARN_LEGACY_UNSUPPORTED(robotServiceEnableForceControlPlan(bool))
ZARN_LEGACY_UNSUPPORTED(robotServicEnableForceControlModeService(bool))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetForceControlModeExploreForceParam(double, double))
ZARN_LEGACY_UNSUPPORTED(robotServiceGetForceControlModeExploreForceParam(double&, double&))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetForceControlModeAdmittancePatam(const AdmittancePatam_t&))
ZARN_LEGACY_UNSUPPORTED(robotServiceRefreshRobotArmParamter())
ZARN_LEGACY_UNSUPPORTED(robotServiceGetForceControlModeAdmittancePatam(AdmittancePatam_t&))
ZARN_LEGACY_UNSUPPORTED(robotServiceJointSaveDataFlash(int))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetJointParam_PosDS(int, uint16_t))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetJointParam_PosD(int, uint16_t))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetJointParam_PosI(int, uint16_t))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetJointParam_PosP(int, uint16_t))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetJointParam_SpeedDS(int, uint16_t))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetJointParam_SpeedD(int, uint16_t))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetJointParam_SpeedI(int, uint16_t))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetJointParam_SpeedP(int, uint16_t))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetJointParam_CurrentID(int, uint16_t))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetJointParam_CurrentII(int, uint16_t))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetJointParam_CurrentIP(int, uint16_t))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetWeaveMoveParameters(const WeaveMove&))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetRobotTool(const ToolInEndDesc&))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetRobotConveyorSystemDelay(double))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetRobotConveyorTrackMaxAcc(double))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetRobotConveyorTrackMaxVelc(double))
ZARN_LEGACY_UNSUPPORTED(robotServiceGetConveyorEncoderVal(int&))
ZARN_LEGACY_UNSUPPORTED(robotServiceEnableConveyorTrack())
ZARN_LEGACY_UNSUPPORTED(robotServiceAppendObject2ConveyorTrackQueue(const Pos&, const Ori&, uint32_t))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetConveyorTrackDownstream(double))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetStartWindowDownstream(double))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetStartWindowUpstream(double))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetEncoderValPerMeter(const uint32_t&))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetConveyorVelc(double))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetRobotCameraCalib(const ToolInEndDesc&))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetConveyorDir(int))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetConveyorStop())
ZARN_LEGACY_UNSUPPORTED(robotServiceSetConveyorStartup())
ZARN_LEGACY_UNSUPPORTED(robotServiceSetConveyorEncoderReset())
ZARN_LEGACY_UNSUPPORTED(robotServiceSetRobotJointOffset(RobotJointOffset&))
ZARN_LEGACY_UNSUPPORTED(robotServiceGetOrpeSafetyStatus(OrpeSafetyStatus&))
ZARN_LEGACY_UNSUPPORTED(robotServiceGetRobotSafetyConfig(RobotSafetyConfig&))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetRobotAtOriginPose())
ZARN_LEGACY_UNSUPPORTED(robotServiceJointPosRecover(bool))
ZARN_LEGACY_UNSUPPORTED(robotServiceGetRobotGravityComponent(RobotGravityComponent&))
ZARN_LEGACY_UNSUPPORTED(robotServiceSetEnableForceTeachWhenProjectIsRunning(bool))

#undef ZARN_LEGACY_UNSUPPORTED

// ---- Accepted without effect: 0 ----

int ServiceInterface::robotServiceGetRobotEthernetDeviceName(std::string&) { return 0; }
// Each of these returns 0, ignores its arguments and changes no stored value.
int ServiceInterface::robotServiceExitRobotReduceMode() { return 0; }
int ServiceInterface::robotServiceEnterRobotReduceMode() { return 0; }
int ServiceInterface::robotServiceRobotSafetyguardResetSucc(uint8_t) { return 0; }
int ServiceInterface::robotServiceClearReducedModeError(uint8_t) { return 0; }
int ServiceInterface::robotServiceClearSystemEmergencyStop(uint8_t) { return 0; }
int ServiceInterface::robotServiceSetRobotOrpeError(uint8_t*, int) { return 0; }
int ServiceInterface::robotServiceSetRobotProjectStop() { return 0; }
int ServiceInterface::robotServiceSetRobotProjectStartup() { return 0; }
int ServiceInterface::robotServiceSetRobotMaxACC(int) { return 0; }

}  // namespace kivo_robot_namespace
