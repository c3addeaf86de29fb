// Legacy moves, waits and stops, and the move steps the track moves share.

#include <cmath>

#include "finite_values.h"
#include "service_impl.h"
#include "zarn/robot_math.h"

namespace kivo_robot_namespace {

namespace rm = zarn::robot_math;
using zarn::common_interface::KivoException;
using zarn::common_interface::RuntimeState;

namespace {

constexpr auto kExecIdPoll = std::chrono::milliseconds(50);
constexpr auto kJointPoll = std::chrono::milliseconds(1);
constexpr int kRequestIgnored = 13;  // the controller's "request ignored": not a failure
// How near a target counts as arrived: the commanded pose, and the actual joints to the
// commanded ones.
constexpr double kArrivedMetres = 1e-4;
constexpr double kArrivedRadians = 1e-4;

// The largest value, never below 0.
double largestOf(const double (&values)[6]) {
  double m = 0.0;
  for (double v : values)
    if (v > m) m = v;
  return m;
}

Pose first6(const std::vector<double>& values) { return Pose(values.begin(), values.begin() + 6); }

// Whether the controller's commanded path stands at `pose`, on whatever joint solution.
bool commandedPathAt(ServiceInterface::Impl& d, const Pose& pose) {
  const Pose commanded = d.robot()->getRobotState()->getTargetTcpPose();
  if (commanded.size() < 6 || pose.size() < 6) return false;
  const Pose c = first6(commanded), p = first6(pose);
  return rm::pose_distance(c, p) < kArrivedMetres && rm::pose_angle_distance(c, p) < kArrivedRadians;
}

}  // namespace

// ---- Shared steps ----

int remoteForwardKinematics(ServiceInterface::Impl& d, const std::vector<double>& q, Pose& pose) {
  const auto [result, code] = d.robot()->getRobotAlgorithm()->forwardKinematics(q);
  if (code != 0) return 10011;
  requireLength(result, 6);
  pose = first6(result);
  return 0;
}

int inverseKinematicsNearActual(ServiceInterface::Impl& d, const Pose& pose, std::vector<double>& q) {
  const auto robot = d.robot();
  const auto actual = robot->getRobotState()->getJointPositions();
  const auto [result, code] = robot->getRobotAlgorithm()->inverseKinematics(actual, pose);
  if (code >= 0) {
    requireLength(result, 6);
    q = first6(result);
  }
  return code;
}

int inverseKinematicsRetry(ServiceInterface::Impl& d, const Pose& pose, std::vector<double>& q) {
  for (int attempt = 1; attempt <= 12; ++attempt) {
    if (inverseKinematicsNearActual(d, pose, q) >= 0) return 0;
    if (attempt < 12) d.sleepFor(kJointPoll);
  }
  return 10012;
}

void startWaitedMoves(ServiceInterface::Impl& d) {
  d.stopFlag = false;
  d.eventError = 0;
}

int waitMovesEnded(ServiceInterface::Impl& d) {
  const auto motion = d.robot()->getMotionControl();
  const auto execIdOrNone = [&] {
    try {
      return motion->getExecId();
    } catch (const KivoException&) {
      return -1;
    }
  };
  // An id to appear: up to four polls, ended early by a stop or an event error.
  for (int poll = 0; poll < 4; ++poll) {
    if (execIdOrNone() != -1) break;
    if (d.stopFlag) break;
    if (int error = d.eventError) return error;
    d.sleepFor(kExecIdPoll);
  }
  if (d.stopFlag) return 0;
  // Then until nothing runs and nothing is queued: one thread calls the legacy interface, so
  // the move waited for is the one queued last, and a change of the id may only be the end
  // of a move queued before it. The id is asked again once the queue is seen empty, since a
  // move may leave the queue between the first two asks. A failed poll reports its code.
  for (;;) {
    if (motion->getExecId() == -1 && motion->getTrajectoryQueueSize() == 0 && motion->getExecId() == -1) return 0;
    d.sleepFor(kExecIdPoll);
    if (d.stopFlag) return 0;
  }
}

int waitMovesEndedAt(ServiceInterface::Impl& d, const Pose& pose) {
  if (int rc = waitMovesEnded(d)) return rc;
  if (d.stopFlag) return 0;
  return commandedPathAt(d, pose) ? 0 : LegacyMotionInterruptedByEvent;
}

int waitJointsSettled(ServiceInterface::Impl& d) {
  if (d.stopFlag) return 0;
  const auto state = d.robot()->getRobotState();
  const std::vector<double> commanded = state->getJointTargetPositions();
  for (long poll = 0;; ++poll) {
    if (d.stopFlag) return 0;
    const auto actual = state->getJointPositions();
    if (actual.empty() || actual.size() != commanded.size()) return 0;
    double sum = 0.0;
    for (size_t i = 0; i < actual.size(); ++i) sum += (actual[i] - commanded[i]) * (actual[i] - commanded[i]);
    if (std::sqrt(sum) < kArrivedRadians) return 0;
    if (poll >= d.jointWaitPollLimit) return 10007;
    d.sleepFor(kJointPoll);
  }
}

int calculateUserFramePose(ServiceInterface::Impl& d, int method, const double (&joints)[3][6], Pose& frame) {
  rm::VectorList flanges(3);
  bool failed = false;
  for (int k = 0; k < 3; ++k) failed |= remoteForwardKinematics(d, jointsOf(joints[k]), flanges[k]) != 0;
  if (failed) return 10011;
  static const int kFeatureType[9] = {0, 1, 2, 0, 1, 2, 3, 4, 5};
  const int type = method >= 1 && method <= 8 ? kFeatureType[method] : 0;
  return rm::calibrate_feature(flanges, type, frame) ? 0 : 10015;
}

namespace {

// U·P·U⁻¹ for the offset P = (position, orientation) given in the user frame U of the
// calibration joints. With `strict` (the frame is asked for) a frame that cannot be built
// returns its code; otherwise U stays the identity.
int transformPoseByUserFrame(ServiceInterface::Impl& d, const double (&position)[3], const Ori& orientation,
                             int method, const double (&joints)[3][6], bool strict, Pose& out) {
  Pose frame(6, 0.0);
  const int rc = calculateUserFramePose(d, method, joints, frame);
  if (strict && rc != 0) return rc;
  const Rpy r = oriToRpy(orientation);
  const Pose p = {position[0], position[1], position[2], r.rx, r.ry, r.rz};
  out = rm::pose_trans(rm::pose_trans(frame, p), rm::pose_inverse(frame));
  return 0;
}

// The offset pose of a relative move in `frame`.
int offsetPose(ServiceInterface::Impl& d, const MoveRelative& relative, const CoordCalibrateByJointAngleAndTool& frame,
               Pose& out) {
  const double offset[3] = {relative.offset[0], relative.offset[1], relative.offset[2]};
  if (frame.frameKind == 2)
    return transformPoseByUserFrame(d, offset, relative.orientation, frame.calibrationMethod,
                                    frame.calibrationJoints, true, out);
  const Rpy r = oriToRpy(relative.orientation);
  out = {offset[0], offset[1], offset[2], r.rx, r.ry, r.rz};
  return 0;
}

// Applies the global relative offset to q when it is enabled.
int applyGlobalRelative(ServiceInterface::Impl& d, std::vector<double>& q) {
  if (d.relativeMove.enable == 0) return 0;
  Pose o, f;
  if (int rc = offsetPose(d, d.relativeMove, d.relativeFrame, o)) return rc;
  if (remoteForwardKinematics(d, q, f) != 0) return 10011;
  const Pose target = d.relativeFrame.frameKind == 1 ? rm::pose_trans(f, o) : rm::pose_trans(o, f);
  if (inverseKinematicsNearActual(d, target, q) != 0) return 21104;
  return 0;
}

// The waypoint forms' reading of a move result.
int waypointMoveResult(ServiceInterface& service, int result, bool wait) {
  if (result == kRequestIgnored) return 0;
  if (result != 0) return 10001;
  return wait ? service.waitarrive() : 0;
}

}  // namespace

// ---- Waypoint moves ----

int ServiceInterface::robotServiceLineMove(wayPoint_S& target, bool wait) {
  if (!finite_values::finite(target.jointAngles)) return LegacySendRequestError;
  d_->lastMoveKind = 1;
  int moved = 0;
  const int rc = guarded([&] {
    auto q = jointsOf(target.jointAngles);
    if (int rc = applyGlobalRelative(*d_, q)) return rc;
    Pose pose;
    if (remoteForwardKinematics(*d_, q, pose) != 0) return 10011;
    moved = d_->robot()->getMotionControl()->moveLine(pose, d_->endMaxLineAcc, d_->endMaxLineVelc,
                                                      d_->globalBlendRadius, 0);
    return -1;
  });
  return rc == -1 ? waypointMoveResult(*this, moved, wait) : rc;
}

namespace {

// The waypoint joint move; `queued` tells whether the controller took the move (0 or 13).
int jointMove(ServiceInterface& service, ServiceInterface::Impl& d, std::vector<double> q, bool wait, bool& queued) {
  d.lastMoveKind = 0;
  queued = false;
  int moved = 0;
  const int rc = guarded([&] {
    if (int rc = applyGlobalRelative(d, q)) return rc;
    moved = d.robot()->getMotionControl()->moveJoint(q, largestOf(d.globalJointMaxAcc), largestOf(d.globalJointMaxVelc),
                                                     d.globalBlendRadius, 0);
    return -1;
  });
  if (rc != -1) return rc;
  queued = moved == 0 || moved == kRequestIgnored;
  return waypointMoveResult(service, moved, wait);
}

}  // namespace

int ServiceInterface::robotServiceJointMove(wayPoint_S& target, bool wait) {
  if (!finite_values::finite(target.jointAngles)) return LegacySendRequestError;
  bool queued;
  return jointMove(*this, *d_, jointsOf(target.jointAngles), wait, queued);
}

int ServiceInterface::robotServiceLineMove(double* jointAngles, bool wait) {
  if (!jointAngles) return -1;
  wayPoint_S waypoint{};
  for (int i = 0; i < 6; ++i) waypoint.jointAngles[i] = jointAngles[i];
  return robotServiceLineMove(waypoint, wait);
}

int ServiceInterface::robotServiceJointMove(double* jointAngles, bool wait) {
  if (!jointAngles) return -1;
  wayPoint_S waypoint{};
  for (int i = 0; i < 6; ++i) waypoint.jointAngles[i] = jointAngles[i];
  return robotServiceJointMove(waypoint, wait);
}

int ServiceInterface::robotServiceRotateMoveToWaypoint(const wayPoint_S& target, bool wait) {
  wayPoint_S copy = target;
  return robotServiceLineMove(copy, wait);
}

int ServiceInterface::robotMoveLineToTargetPosition(const CoordCalibrateByJointAngleAndTool& frame, const Pos& position,
                                                    const ToolInEndDesc& tool, bool wait) {
  wayPoint_S waypoint{};
  if (int rc = getJointAngleByTargetPositionKeepCurrentOri(frame, position, tool, waypoint)) return rc;
  return robotServiceLineMove(waypoint, wait);
}

int ServiceInterface::robotMoveJointToTargetPosition(const CoordCalibrateByJointAngleAndTool& frame,
                                                     const Pos& position, const ToolInEndDesc& tool, bool wait) {
  wayPoint_S waypoint{};
  if (int rc = getJointAngleByTargetPositionKeepCurrentOri(frame, position, tool, waypoint)) return rc;
  return robotServiceJointMove(waypoint, wait);
}

// ---- Profile moves ----

int ServiceInterface::robotServiceLineMove(MoveProfile_t& profile, double* jointAngles, bool wait) {
  d_->lastMoveKind = 1;
  if (!jointAngles) return -1;
  // Checked before the profile is copied into the global one.
  if (!finite_values::allFinite(profile) || !finite_values::finiteJoints(jointAngles)) return LegacySendRequestError;
  // Cleared here, not by the wait: a stop while the move is queued still ends it.
  startWaitedMoves(*d_);
  return guarded([&] {
    const auto robot = d_->robot();
    robot->getRobotState()->getJointPositions();
    d_->endMaxLineAcc = profile.endMaxLineAcc;
    d_->endMaxLineVelc = profile.endMaxLineVelc;
    d_->globalBlendRadius = toFloat(profile.blendRadius);
    d_->profileTool = profile.tool;

    const auto& relative = profile.relativeMove;
    const double offset[3] = {relative.offset[0], relative.offset[1], relative.offset[2]};
    Pose o, f;
    if (int rc = transformPoseByUserFrame(*d_, offset, relative.orientation, profile.userFrame.calibrationMethod,
                                          profile.userFrame.calibrationJoints, profile.userFrame.frameKind == 2, o))
      return rc;
    if (remoteForwardKinematics(*d_, jointsOf(jointAngles), f) != 0) return 10011;
    Pose pose(6);
    for (int i = 0; i < 6; ++i) pose[i] = f[i] + o[i];
    if (robot->getMotionControl()->moveLine(pose, d_->endMaxLineAcc, d_->endMaxLineVelc, d_->globalBlendRadius, 0) != 0)
      return 10001;
    if (!wait) return 0;
    // The moves queued before it end first; where the arm then stands is judged by its pose,
    // which holds on any joint solution the line ends on.
    if (int rc = waitMovesEndedAt(*d_, pose)) return rc;
    return waitJointsSettled(*d_);
  });
}

int ServiceInterface::robotServiceJointMove(MoveProfile_t& profile, double* jointAngles, bool wait) {
  d_->lastMoveKind = 0;
  if (!jointAngles) return -1;
  if (!finite_values::allFinite(profile) || !finite_values::finiteJoints(jointAngles)) return LegacySendRequestError;
  std::vector<double> q;
  zarn::common_interface::MotionControlPtr offsetOn;  // set while the path offset is on
  const int rc = guarded([&] {
    const auto robot = d_->robot();
    for (int i = 0; i < 6; ++i) {
      d_->globalJointMaxAcc[i] = profile.jointMaxAcc[i];
      d_->globalJointMaxVelc[i] = profile.jointMaxVelc[i];
    }
    d_->globalBlendRadius = toFloat(profile.blendRadius);
    d_->profileTool = profile.tool;

    Pose o, f;
    if (int rc = offsetPose(*d_, profile.relativeMove, profile.userFrame, o)) return rc;
    if (remoteForwardKinematics(*d_, jointsOf(jointAngles), f) != 0) return 10011;
    if (profile.userFrame.frameKind == 1) {
      f = rm::pose_trans(f, o);
    } else {
      const auto motion = robot->getMotionControl();
      offsetOn = motion;
      motion->pathOffsetEnable();
      motion->pathOffsetSet(o, 0);  // stays enabled for the move
    }
    if (inverseKinematicsNearActual(*d_, f, q) < 0) return 10012;
    return -1;
  });
  bool queued = false;
  const int result = rc == -1 ? jointMove(*this, *d_, q, wait, queued) : rc;
  // A move that was not made leaves no offset behind for the moves after it.
  if (offsetOn && !queued) guarded([&] { return offsetOn->pathOffsetDisable(); });
  return result;
}

// ---- Relative moves ----

namespace {

// Moves by `relative` in `frame` through the controller's path offset; `line` chooses the
// line form. The path offset is disabled again whatever happens after it was enabled.
int moveByRelative(ServiceInterface& service, ServiceInterface::Impl& d, const CoordCalibrateByJointAngleAndTool& frame,
                   const MoveRelative& relative, bool wait, bool line) {
  if (!finite_values::allFinite(frame, relative)) return LegacySendRequestError;
  int result = guarded([&] {
    const auto robot = d.robot();
    const auto motion = robot->getMotionControl();
    const double offset[3] = {relative.offset[0], relative.offset[1], relative.offset[2]};
    Pose o;
    if (int rc = transformPoseByUserFrame(d, offset, relative.orientation, frame.calibrationMethod,
                                          frame.calibrationJoints, frame.frameKind == 2, o))
      return rc;
    auto t = robot->getRobotState()->getTcpPose();
    requireLength(t, 6);
    t = first6(t);

    if (motion->pathOffsetEnable() != 0) return 10001;
    const auto disableAfter = [&](int code) {
      motion->pathOffsetDisable();
      return code;
    };
    try {
      if (motion->pathOffsetSet(o, 0) != 0) return disableAfter(10001);
      int moved;
      if (line) {
        moved = motion->moveLine(t, d.endMaxLineAcc, d.endMaxLineVelc, d.globalBlendRadius, 0);
      } else {
        std::vector<double> q;
        if (inverseKinematicsNearActual(d, t, q) < 0) return disableAfter(10012);
        moved = motion->moveJoint(q, largestOf(d.globalJointMaxAcc), largestOf(d.globalJointMaxVelc),
                                  d.globalBlendRadius, 0);
      }
      if (moved != 0) return disableAfter(10019);
    } catch (...) {
      try {
        motion->pathOffsetDisable();
      } catch (...) {
      }
      throw;
    }
    return motion->pathOffsetDisable() != 0 ? 10001 : 0;
  });
  // The move queued last is the relative one: wait for it by its execution id. A refused
  // move queued nothing to wait for.
  if (wait && result == 0) result = service.waitarrive();
  return result;
}

}  // namespace

int ServiceInterface::robotMoveLineToTargetPositionByRelative(const CoordCalibrateByJointAngleAndTool& frame,
                                                              const MoveRelative& relative, bool wait) {
  return moveByRelative(*this, *d_, frame, relative, wait, true);
}

int ServiceInterface::robotMoveJointToTargetPositionByRelative(const CoordCalibrateByJointAngleAndTool& frame,
                                                               const MoveRelative& relative, bool wait) {
  return moveByRelative(*this, *d_, frame, relative, wait, false);
}

// ---- Rotation and follow mode ----

int ServiceInterface::robotServiceRotateMove(const CoordCalibrateByJointAngleAndTool& frame, const double* axis,
                                             double angle, bool wait) {
  if (!axis) return -1;
  Eigen::Vector3d a(axis[0], axis[1], axis[2]);
  const double length = a.norm();
  if (!std::isfinite(length) || length == 0.0) return 10002;
  if (!finite_values::allFinite(frame, angle)) return LegacySendRequestError;
  a /= length;
  int result = guarded([&] {
    d_->relativeFrame = frame;
    const auto robot = d_->robot();
    if (frame.frameKind == 2) {
      Pose user;
      if (int rc = calculateUserFramePose(*d_, frame.calibrationMethod, frame.calibrationJoints, user)) return rc;
      a = rm::eulerToRotationMatrix(user[3], user[4], user[5]) * a;  // user-frame axis in the base frame
    }
    const double s = std::sin(angle / 2);
    const Rpy r = oriToRpy(Ori{std::cos(angle / 2), a.x() * s, a.y() * s, a.z() * s});
    const Pose turn = {0, 0, 0, r.rx, r.ry, r.rz};
    auto t = robot->getRobotState()->getTcpPose();
    requireLength(t, 6);
    t = first6(t);
    const auto math = d_->rpcClient->getMath();
    auto target = frame.frameKind == 1 ? math->poseTrans(t, turn) : math->poseTrans(turn, t);
    requireLength(target, 6);
    target = first6(target);
    for (int i = 0; i < 3; ++i) target[i] = t[i];
    return robot->getMotionControl()->moveLine(target, d_->endMaxLineAcc, d_->endMaxLineVelc,
                                               d_->globalBlendRadius, 0);
  });
  // Only a queued move is waited for; a refusal or failure is returned as it is.
  if (wait && result == 0) result = waitarrive();
  return result;
}

int ServiceInterface::robotServiceFollowModeJointMove(double* jointAngles) {
  if (!jointAngles) return -1;
  return guarded([&] { return d_->robot()->getMotionControl()->followJoint(jointsOf(jointAngles)); });
}

// ---- Waiting ----

int ServiceInterface::waitarrive() {
  startWaitedMoves(*d_);
  return guarded([&] { return waitMovesEnded(*d_); });
}

int ServiceInterface::robotWaitMotionFinish(int timeoutMs) {
  try {
    const auto motion = d_->robot()->getMotionControl();
    int id = motion->getExecId();
    const int queued = motion->getTrajectoryQueueSize();
    if (queued == 0 && id == -1) return 0;
    int polls = 0;
    long elapsed = 0;
    while (id == -1) {
      if (timeoutMs > 0 && elapsed >= timeoutMs) return 10007;
      if (++polls == 7) return 10018;
      d_->sleepFor(kExecIdPoll);
      id = motion->getExecId();
      elapsed += 50;
    }
    for (;;) {
      if (motion->getExecId() == -1) return 0;
      if (timeoutMs > 0) {
        if (50L * polls >= timeoutMs) return 10007;
        ++polls;
      }
      d_->sleepFor(kExecIdPoll);
    }
  } catch (const LegacyFailure& f) {
    return f.code;
  } catch (const KivoException& e) {
    return legacyCodeFor(e.code());
  }
}

// ---- Stops ----

namespace {

// Both stops set stopFlag first, ending a wait or a track in another thread: a stop that
// lands between a track's lines, when no move runs, must still end the track.
int stopMove(ServiceInterface::Impl& d, bool fast) {
  d.stopFlag = true;
  return guarded([&] {
    const auto runtime = d.rpcClient->getRuntimeMachine();
    if (runtime->getStatus() == RuntimeState::Running) return fast ? runtime->abort() : runtime->stop();
    const auto motion = d.robot()->getMotionControl();
    return d.lastMoveKind == 1 ? motion->stopLine(d.endMaxLineAcc, 0) : motion->stopJoint(d.endMaxAngleAcc);
  });
}

}  // namespace

int ServiceInterface::robotMoveStop() { return stopMove(*d_, false); }

int ServiceInterface::robotMoveFastStop() { return stopMove(*d_, true); }

int ServiceInterface::rootServiceRobotMoveControl(RobotMoveControlCommand command) {
  return guarded([&] {
    const auto runtime = d_->rpcClient->getRuntimeMachine();
    switch (command) {
      case MoveControlStop:
        return runtime->stop();
      case MoveControlPause:
        return runtime->pause();
      case MoveControlContinue:
        return runtime->resume();
      default:
        return 0;
    }
  });
}

}  // namespace kivo_robot_namespace
