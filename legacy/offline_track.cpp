// Offline track, teach jogs, the servo stream and move groups.

#include <string>

#include "console.h"
#include "finite_values.h"
#include "service_impl.h"
#include "track_file.h"
#include "zarn/common_interface/motion_control.h"
#include "zarn/common_interface/robot_state.h"
#include "zarn/common_interface/runtime_machine.h"
#include "zarn/robot_math.h"

namespace kivo_robot_namespace {
namespace rm = zarn::robot_math;

namespace {

const char* const kTrackBuffer = "rec";
constexpr size_t kFileBatch = 2000;    // waypoints per append while reading a file
constexpr size_t kBufferBatch = 10;    // joint lists per path buffer append

}  // namespace

// ---- Offline track ----

namespace {

// Only the joint angles of the offline track and the servo stream are sent.
bool allJointsFinite(const std::vector<wayPoint_S>& waypoints) {
  for (const wayPoint_S& w : waypoints)
    if (!finite_values::finite(w.jointAngles)) return false;
  return true;
}

}  // namespace

// Only the joint angles are checked, and the whole list is checked before the lock, so a rejected
// list leaves the stored track unchanged. The points are only kept in memory under
// offlineTrackLock, which startup also holds while it reads them; nothing reaches the robot until
// startup.
int ServiceInterface::robotServiceOfflineTrackWaypointAppend(const std::vector<wayPoint_S>& waypoints) {
  if (d_->owner.inherited()) return LegacySocketDisconnect;  // before the lock: see OwnerProcess
  if (!allJointsFinite(waypoints)) return LegacySendRequestError;
  std::lock_guard<std::mutex> lock(d_->offlineTrackLock);
  d_->offlineTrack.insert(d_->offlineTrack.end(), waypoints.begin(), waypoints.end());
  return 0;
}

// Reading a file that is too large is reported with LegacyParameterError, the same code as the
// other read failures.
int ServiceInterface::robotServiceOfflineTrackWaypointAppend(const char* fileName) {
  return appendOfflineTrackFile(*this, fileName, LegacyParameterError);
}

// tooLargeCode lets each caller choose the code for an oversized file, while an unopenable,
// non-regular or malformed file always gives LegacyParameterError and appends nothing.
int appendOfflineTrackFile(ServiceInterface& service, const char* fileName, int tooLargeCode) {
  // The whole file is checked before anything is appended: a damaged line must not become
  // a move.
  std::vector<track_file::Joints> joints;
  size_t badLine = 0;
  switch (track_file::read(fileName, joints, badLine)) {
    case track_file::ReadResult::Ok: break;
    case track_file::ReadResult::CannotOpen:
      printOut("sdk log: file not exist.");
      return LegacyParameterError;
    case track_file::ReadResult::NotRegularFile:
      printOut("sdk log: offline track file is not a regular file.");
      return LegacyParameterError;
    case track_file::ReadResult::TooLarge:
      printOut("sdk log: offline track file is larger than " + std::to_string(track_file::kMaxFileBytes) +
               " bytes or " + std::to_string(track_file::kMaxWaypoints) + " waypoints.");
      return tooLargeCode;
    case track_file::ReadResult::InvalidLine:
      printOut("sdk log: offline track line " + std::to_string(badLine) +
               " is not six numbers separated by blanks, commas or semicolons.");
      return LegacyParameterError;
  }
  // With an empty file the loop body never runs, so this value is what the caller gets.
  int result = LegacyFailed;  // a file without any waypoint
  std::vector<wayPoint_S> batch;
  // Points are handed to the list overload in slices: 4500 points give appends of 2000, 2000 and
  // 500, the last one triggered by k + 1 == size. A refused slice stops the loop, but slices
  // already appended stay in the track.
  for (size_t k = 0; k < joints.size(); ++k) {
    // The {} zeroes every other field of the waypoint; only the first six numbers of each line are
    // used.
    wayPoint_S w{};
    for (int i = 0; i < 6; ++i) w.jointAngles[i] = joints[k][i];
    batch.push_back(w);
    if (batch.size() == kFileBatch || k + 1 == joints.size()) {
      result = service.robotServiceOfflineTrackWaypointAppend(batch);
      if (result != 0) break;
      batch.clear();
    }
  }
  return result;
}

// The stored track is emptied under the lock before the path buffer is freed; the result of
// pathBufferFree is not checked.
int ServiceInterface::robotServiceOfflineTrackWaypointClear() {
  if (d_->owner.inherited()) return LegacySocketDisconnect;  // before the lock: see OwnerProcess
  std::lock_guard<std::mutex> lock(d_->offlineTrackLock);
  d_->offlineTrack.clear();
  return guarded([&] {
    d_->robot()->getMotionControl()->pathBufferFree(kTrackBuffer);
    return 0;
  });
}

// The bool argument is not used. offlineTrackRunning is set before the lock is taken, and the
// track stays locked until the move has been started or refused.
int ServiceInterface::robotServiceOfflineTrackMoveStartup(bool) {
  if (d_->owner.inherited()) return LegacySocketDisconnect;  // before the lock: see OwnerProcess
  d_->offlineTrackRunning = 1;
  std::lock_guard<std::mutex> lock(d_->offlineTrackLock);
  return guarded([&] {
    auto motion = d_->robot()->getMotionControl();
    const auto& track = d_->offlineTrack;
    // Each refused step ends the startup: a partly loaded buffer must not be run.
    if (motion->pathBufferAlloc(kTrackBuffer, 2, static_cast<int>(track.size())) != 0) return int(LegacyFailed);
    std::vector<std::vector<double>> lists;
    for (size_t k = 0; k < track.size(); ++k) {
      lists.emplace_back(track[k].jointAngles, track[k].jointAngles + 6);
      // Joint lists are sent ten at a time: 25 points give appends of 10, 10 and 5.
      if (lists.size() == kBufferBatch || k + 1 == track.size()) {
        if (motion->pathBufferAppend(kTrackBuffer, lists) != 0) return int(LegacyFailed);
        lists.clear();
      }
    }
    if (motion->pathBufferEval(kTrackBuffer, {}, {}, 0.005) != 0) return int(LegacyFailed);
    long polls = 0;
    // The buffer is polled every 5 ms, at most pathBufferValidPollLimit times. With a limit of
    // 200, it gives up after roughly one second with LegacyRequestTimeout and does not start the
    // move.
    while (!motion->pathBufferValid(kTrackBuffer)) {
      printOut("pathBufferValid ");
      if (++polls >= d_->pathBufferValidPollLimit) return int(LegacyRequestTimeout);
      d_->sleepFor(std::chrono::milliseconds(5));
    }
    if (motion->movePathBuffer(kTrackBuffer) != 0) return int(LegacyFailed);
    return 0;
  });
}

// Neither the owner check nor the track lock is used here, so a stop goes through even while
// startup is still running.
int ServiceInterface::robotServiceOfflineTrackMoveStop() {
  d_->offlineTrackRunning = 0;
  return robotMoveStop();
}

// ---- Teach jogs ----

int ServiceInterface::robotServiceSetTeachCoordinateSystem(const CoordCalibrateByJointAngleAndTool& frame) {
  // The stored frame is used only by TeachStart, and only for Cartesian jogs.
  if (!finite_values::finite(frame)) return LegacySendRequestError;
  d_->teachFrame = frame;
  return 0;
}

// Modes 1 to 6 jog that joint at its maximum joint speed. Modes 7 to 9 put the maximum line speed
// into s[0..2], and 10 to 12 put the maximum angular speed into s[3..5]. For example, mode 8 with
// positive false gives {0, -v, 0, 0, 0, 0}. Any other mode leaves s all zero and keeps the
// previous lastMoveKind.
int ServiceInterface::robotServiceTeachStart(teach_mode mode, bool positive) {
  Impl& d = *d_;
  std::vector<double> s(6, 0.0);
  const double k = positive ? 1.0 : -1.0;
  const int m = static_cast<int>(mode);
  if (m >= 1 && m <= 6) {
    s[m - 1] = k * d.globalJointMaxVelc[m - 1];
    // lastMoveKind lets TeachStop pick stopJoint or stopLine to match the jog that was started.
    d.lastMoveKind = 0;
  } else if (m >= 7 && m <= 9) {
    s[m - 7] = k * d.endMaxLineVelc;
    d.lastMoveKind = 1;
  } else if (m >= 10 && m <= 12) {
    s[m - 7] = k * d.endMaxAngleVelc;
    d.lastMoveKind = 1;
  }
  return guarded([&] {
    auto robot = d.robot();
    auto motion = robot->getMotionControl();
    // Joint jogs and frame kind 0 send s unchanged; otherwise a Cartesian speed is turned into the
    // teach frame.
    if (d.teachFrame.frameKind != 0 && d.lastMoveKind == 1) {
      // F: the orientation of the teach frame (its position is not used).
      Pose frame(6, 0.0);
      if (d.teachFrame.frameKind == 1) {
        frame = robot->getRobotState()->getTcpPose();
        requireLength(frame, 6);
      } else if (d.teachFrame.frameKind == 2) {
        if (const int code = calculateUserFramePose(d, d.teachFrame.calibrationMethod,
                                                    d.teachFrame.calibrationJoints, frame))
          return code;
      }
      frame.resize(6);
      // With the position zeroed, pose_trans turns the speed vector by the frame orientation
      // alone, without adding an offset.
      frame[0] = frame[1] = frame[2] = 0.0;
      if (m >= 7 && m <= 9) {
        s = rm::pose_trans(frame, s);
        // The orientation that pose_trans returns is a pose, not a speed, so it is cleared.
        s[3] = s[4] = s[5] = 0.0;
      } else if (m >= 10 && m <= 12) {
        // The rotation axis turned by the frame: put it in the linear part, turn, move back.
        s[m - 10] = s[m - 7];
        const Pose turned = rm::pose_trans(frame, s);
        s = {0, 0, 0, turned[0], turned[1], turned[2]};
      }
    }
    // Cartesian jogs use the line acceleration, and joint jogs use endMaxAngleAcc.
    if (d.lastMoveKind != 0) return motion->speedLine(s, d.endMaxLineAcc, 100.0);
    return motion->speedJoint(s, d.endMaxAngleAcc, 100.0);
  });
}

int ServiceInterface::robotServiceTeachStop() {
  return guarded([&] {
    auto motion = d_->robot()->getMotionControl();
    // The stop matches the kind of the last jog started, so it relies on TeachStart having run
    // first.
    if (d_->lastMoveKind != 0) return motion->stopLine(d_->endMaxLineAcc, 0);
    return motion->stopJoint(d_->endMaxAngleAcc);
  });
}

// ---- Servo stream ----

int ServiceInterface::robotServiceEnterTcp2CanbusMode() {
  // The flag is read by the waypoint-list overload after each point it sends.
  d_->tcp2CanbusMode = 1;
  return 0;
}

int ServiceInterface::robotServiceLeaveTcp2CanbusMode() {
  d_->tcp2CanbusMode = 0;
  return 0;
}

int ServiceInterface::robotServiceSetRobotPosData2Canbus(double* jointAngles) {
  if (jointAngles == nullptr) return -1;
  return guarded([&] { return d_->robot()->getMotionControl()->servoJoint(jointsOf(jointAngles), 0.2, 0.2, 0, 0, 0); });
}

// Each point goes through the single-point overload in order, and the first nonzero result is
// returned. The mode flag is checked only after a point has been sent. Once the mode has been
// left, the loop ends and returns 0, even with points remaining.
int ServiceInterface::robotServiceSetRobotPosData2Canbus(const std::vector<wayPoint_S>& waypoints) {
  // Checked whole first: no point of a list that holds a non-finite one is sent.
  if (!allJointsFinite(waypoints)) return LegacySendRequestError;
  for (const wayPoint_S& w : waypoints) {
    double q[6];
    std::copy(w.jointAngles, w.jointAngles + 6, q);
    if (const int r = robotServiceSetRobotPosData2Canbus(q)) return r;
    if (d_->tcp2CanbusMode == 0) {
      printOut("Leave Tcp2Canbus Mode!");
      return 0;
    }
  }
  return 0;
}

// ---- Move groups and calls without effect ----

int ServiceInterface::startMoveGroup(MoveModeType, bool, int) { return 0; }

// The end of the path is marked on the motion control.
int ServiceInterface::setEndOfMoveGroup() {
  return guarded([&] {
    d_->robot()->getMotionControl()->setEndPath();
    return 0;
  });
}

// The advance pointer is read once, then the main pointer is polled every 50 ms until it reaches
// that value or reads -1. With a moveGroupPollLimit of 100, that is about 5 s before
// LegacyRequestTimeout.
int ServiceInterface::waitMoveGroupFinished() {
  return guarded([&] {
    auto runtime = d_->rpcClient->getRuntimeMachine();
    const int advance = runtime->getAdvancePtr(-1);
    for (long poll = 0; poll < d_->moveGroupPollLimit; ++poll) {
      d_->sleepFor(std::chrono::milliseconds(50));
      const int main = runtime->getMainPtr(-1);
      if (main == -1 || main >= advance) return 0;
    }
    return int(LegacyRequestTimeout);
  });
}

// The arguments are ignored and 0 is returned.
int ServiceInterface::robotSetReducePara(double, const double*, int) { return 0; }

int ServiceInterface::getDynIdentifyResultsService(std::vector<int>&) {
  printOut("getDynIdentifyResultsService接口尚未实现！");
  return LegacyNotSupported;
}

int ServiceInterface::startupOfflineExcitTrajService(const char*, Robot_Dyn_identify_traj, int, bool) {
  printOut("startupOfflineExcitTrajService接口尚未实现！");
  return LegacyNotSupported;
}

}  // namespace kivo_robot_namespace
