// Moves through the global waypoint list, and waypoints along a path at a resolution.

#include <cmath>
#include <optional>

#include "console.h"
#include "orientation_math.h"
#include "service_impl.h"
#include "zarn/common_interface/math_interface.h"
#include "zarn/common_interface/motion_control.h"
#include "zarn/common_interface/robot_algorithm.h"
#include "zarn/common_interface/robot_config.h"
#include "zarn/common_interface/robot_state.h"
#include "zarn/robot_math.h"

namespace kivo_robot_namespace {
namespace rm = zarn::robot_math;

namespace {

constexpr int kRobotNotAtStart = 21007;

// Pose of a waypoint, its rotation converted by the controller.
Pose waypointPose(ServiceInterface::Impl& d, const wayPoint_S& w) {
  const Ori& o = w.orientation;
  const std::vector<double> rpy = d.rpcClient->getMath()->quaternionToRpy({o.w, o.x, o.y, o.z});
  requireLength(rpy, 3);
  return {w.position.x, w.position.y, w.position.z, rpy[0], rpy[1], rpy[2]};
}

// -1 when the sizes differ, 0 when both are empty, else the Euclidean distance.
double vectorDistance(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return -1.0;
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum);
}

// The robot must stand still at the joints that reach `pose`: 21007 while a move runs or is
// queued (the track would start where that move ends, not here) or when the actual joints
// are `limit` or more away; 10012 when no solution is found; else 0.
int checkStartPosition(ServiceInterface::Impl& d, const Pose& pose, double limit) {
  const auto motion = d.robot()->getMotionControl();
  if (motion->getExecId() != -1 || motion->getTrajectoryQueueSize() != 0) return kRobotNotAtStart;
  std::vector<double> q;
  if (const int code = inverseKinematicsRetry(d, pose, q)) return code;
  const std::vector<double> actual = d.robot()->getRobotState()->getJointPositions();
  return vectorDistance(actual, q) >= limit ? kRobotNotAtStart : 0;
}

}  // namespace

int ServiceInterface::robotServiceTrackMove(move_track kind, bool wait) {
  if (d_->owner.inherited()) return LegacySocketDisconnect;  // before the lock: see OwnerProcess
  if (kind != TrackLines && kind != TrackJointSpline && kind != TrackArc && kind != TrackCircle)
    return LegacyNotSupported;
  Impl& d = *d_;
  std::lock_guard<std::mutex> lock(d.globalWayPointsLock);
  const std::vector<wayPoint_S>& points = d.globalWayPoints;
  // From here a stop from another thread ends the track: no further motion is sent.
  startWaitedMoves(d);
  // One motion call, unless a stop came first (nothing: the track ends). A stop landing while
  // the call is sent may reach the controller before it, so the fast stop is sent after it.
  const auto send = [&](const auto& call) -> std::optional<int> {
    if (d.stopFlag) return std::nullopt;
    const int r = call();
    if (!d.stopFlag) return r;
    robotMoveFastStop();
    return std::nullopt;
  };
  int result = guarded([&]() -> int {
    auto motion = d.robot()->getMotionControl();
    const double a = d.endMaxLineAcc, v = d.endMaxLineVelc, blend = d.globalBlendRadius;
    switch (kind) {
      case TrackLines: {
        if (points.empty()) return LegacyNotSupported;
        bool lineFailed = false;
        for (const wayPoint_S& w : points) {
          const Pose pose = waypointPose(d, w);
          const auto moved = send([&] { return motion->moveLine(pose, a, v, 0, 0); });
          if (!moved) return 0;
          if (*moved != 0) {
            // The remaining lines are still sent; the failure is reported at the end.
            lineFailed = true;
            continue;
          }
          if (!wait) continue;
          std::vector<double> q;
          if (const int code = inverseKinematicsRetry(d, pose, q)) return code;
          d.eventError = 0;
          // A line that ended short of its waypoint (10021), or whose wait a stop ended, ends
          // the track: the arm stays stopped.
          if (const int code = waitMovesEndedAt(d, pose)) return code;
          if (d.stopFlag) return 0;
        }
        return lineFailed ? int(LegacyFailed) : 0;
      }
      case TrackJointSpline: {
        if (points.empty()) return LegacyNotSupported;
        if (const int code = checkStartPosition(d, waypointPose(d, points.front()), 1e-4)) return code;
        for (const wayPoint_S& w : points) {
          const std::vector<double> q(w.jointAngles, w.jointAngles + 6);
          const auto r = send([&] { return motion->moveSpline(q, a, v, 0); });
          if (!r) return 0;
          if (*r != 0) return *r;
        }
        const auto closed = send([&] { return motion->moveSpline({}, a, v, 0); });
        if (!closed) return 0;
        printOut("end spline ");
        return *closed;
      }
      case TrackArc: {
        if (points.size() != 3) return LegacyParameterError;
        const Pose p1 = waypointPose(d, points[0]);
        if (const int code = checkStartPosition(d, p1, 2e-4)) return code;
        const Pose via = waypointPose(d, points[1]), end = waypointPose(d, points[2]);
        return send([&] { return motion->moveCircle(via, end, a, v, blend, 0); }).value_or(0);
      }
      default: {  // TrackCircle
        if (points.size() != 3) return LegacyParameterError;
        const Pose p1 = waypointPose(d, points[0]);
        if (const int code = checkStartPosition(d, p1, 2e-4)) return code;
        const Pose p2 = waypointPose(d, points[1]);
        const Pose p3 = waypointPose(d, points[2]);
        std::vector<double> fourth;
        if (!orientation_math::circleFourthPoint(p1, p2, p3, fourth)) return LegacyParameterError;
        const Pose p4 = {fourth[0], fourth[1], fourth[2], p3[3], p3[4], p3[5]};
        int first = 0;
        for (int loop = 0; loop < d.circularLoopTimes; ++loop) {
          // A failed circle does not end the repetitions; the first failure is reported.
          const auto out = send([&] { return motion->moveCircle(p2, p3, a, v, blend, 0); });
          const auto back = out ? send([&] { return motion->moveCircle(p4, p1, a, v, blend, 0); }) : std::nullopt;
          if (!back) return 0;
          if (first == 0) first = *out != 0 ? *out : *back;
        }
        return first;
      }
    }
  });
  // Waits for the last motion; a stop that ended the track returns 0 at once.
  if (wait && result == 0 && !d.stopFlag) result = guarded([&] { return waitMovesEnded(d); });
  return result;
}

int ServiceInterface::robotServiceGetTrackAtResolutionLength(int kind, double resolution, const double* start,
                                                             const double* end, std::vector<wayPoint_S>& waypoints) {
  if (start == nullptr || end == nullptr) return -1;
  if (!(resolution > 0.0)) resolution = 0.001;
  Impl& d = *d_;
  return guarded([&] {
    auto robot = d.robot();
    const std::vector<double> from = jointsOf(start), to = jointsOf(end);
    rm::VectorList path;
    if (kind == 1) {
      path = rm::pathMovel(from, 0, to, 0, resolution);
      // A line gives at least one pose; none means the sampler refused it (more samples
      // than it gives, or a value that is not finite).
      if (path.empty()) return static_cast<int>(LegacyParameterError);
    } else {
      // The joint path is asked without a tool offset; the saved offset is set back on
      // every way out.
      auto config = robot->getRobotConfig();
      const std::vector<double> saved = config->getTcpOffset();
      config->setTcpOffset(std::vector<double>(6, 0.0));
      try {
        path = robot->getRobotAlgorithm()->pathMovej(from, 0, to, 0, resolution);
      } catch (...) {
        try {
          config->setTcpOffset(saved);
        } catch (...) {
          // The path request's failure is the one reported.
        }
        throw;
      }
      config->setTcpOffset(saved);
    }
    const std::vector<double> seed = robot->getRobotState()->getJointTargetPositions();
    requireLength(seed, 6);
    std::vector<wayPoint_S> found;
    for (const auto& entry : path) {
      if (entry.size() != 6) continue;
      const Pos position{entry[0], entry[1], entry[2]};
      const Ori orientation = rpyToOri(entry[3], entry[4], entry[5]);
      wayPoint_S w{};
      if (const int code = robotServiceRobotIk(seed.data(), position, orientation, w)) return code;
      found.push_back(w);
    }
    waypoints.insert(waypoints.end(), found.begin(), found.end());
    return 0;
  });
}

}  // namespace kivo_robot_namespace
