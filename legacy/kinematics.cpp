// Forward and inverse kinematics, user frames, frame conversions and tool calibration.

#include <cmath>
#include <tuple>

#include "finite_values.h"
#include "orientation_math.h"
#include "service_impl.h"
#include "zarn/common_interface/math_interface.h"
#include "zarn/common_interface/robot_algorithm.h"
#include "zarn/common_interface/robot_state.h"
#include "zarn/robot_math.h"

namespace kivo_robot_namespace {
namespace rm = zarn::robot_math;
using finite_values::allFinite;

namespace {

// The frameKind that calculate_Feature_Poses accepts; every user-frame computation below goes
// through it.
constexpr int kUserFrame = 2;

// A tool whose offset is below 1e-5 in every position and quaternion value.
bool isIdentityTool(const ToolInEndDesc& t) {
  // Each value is compared on its own, with w compared against 1, so a zero position with
  // quaternion {1, 0, 0, 0} passes.
  constexpr double eps = 1e-5;
  return std::fabs(t.position.x) < eps && std::fabs(t.position.y) < eps && std::fabs(t.position.z) < eps &&
         std::fabs(t.orientation.x) < eps && std::fabs(t.orientation.y) < eps && std::fabs(t.orientation.z) < eps &&
         std::fabs(t.orientation.w - 1.0) < eps;
}

Pose toolPose(const ToolInEndDesc& t) { return poseOf(t.position, t.orientation); }

// calibrate_feature type of a calibration method 1 to 8; other methods give 0.
int featureType(int method) {
  // Indexed by method - 1: method 6 gives kTypes[5] = 3, and method 3 gives 0 like an out-of-range
  // method.
  static const int kTypes[8] = {1, 2, 0, 1, 2, 3, 4, 5};
  return method >= 1 && method <= 8 ? kTypes[method - 1] : 0;
}

// The four rows "alpha", "a", "d", "theta" of a table; a missing key reads as six zeros.
rm::VectorList tableRows(const KinematicsMap& table) {
  rm::VectorList rows;
  for (const char* key : {"alpha", "a", "d", "theta"}) {
    const auto it = table.find(key);
    rows.push_back(it == table.end() ? std::vector<double>(6, 0.0) : it->second);
  }
  return rows;
}

// Local forward kinematics up to joint `index` (-1: the flange with the cached tool offset).
int localForwardKinematics(const ServiceInterface::Impl& d, const double* joints, int index, wayPoint_S& out) {
  if (d.owner.inherited()) return LegacySocketDisconnect;  // before the lock: see OwnerProcess
  const auto tables = d.kinematics();
  // With no tables at all, both the DH and the compensation rows come from this empty map, so
  // every row is six zeros.
  const KinematicsMap none;
  const rm::VectorList dh = tableRows(tables ? tables->nominal : none);
  const rm::VectorList comp = tableRows(tables ? tables->compensate : none);
  const std::vector<double> q = jointsOf(joints);
  Pose pose;
  // The chain index goes straight to the library; a negative return or a pose shorter than six
  // values is reported as 10011.
  if (rm::forwardKinematics(pose, q, d.toolOffset(), dh, comp, index) < 0 || pose.size() < 6) return 10011;
  out.position = {pose[0], pose[1], pose[2]};
  // The library gives RPY in pose[3..5], while the record stores a quaternion; the joints are
  // echoed back unchanged.
  out.orientation = rpyToOri(pose[3], pose[4], pose[5]);
  for (int i = 0; i < 6; ++i) out.jointAngles[i] = q[i];
  return 0;
}

// Reads six joints; callers check the length with requireLength first.
void setWaypoint(wayPoint_S& w, const std::vector<double>& joints, const Pos& p, const Ori& q) {
  for (int i = 0; i < 6; ++i) w.jointAngles[i] = joints[i];
  w.position = p;
  w.orientation = q;
}

}  // namespace

// ---- Forward and inverse kinematics ----

int ServiceInterface::robotServiceRobotFk(const double* jointAngles, int count, wayPoint_S& waypoint) {
  // The count is tested before the pointer, so a wrong count with a null pointer gives
  // LegacyParameterError, not -1.
  if (count != 6) return LegacyParameterError;
  if (jointAngles == nullptr) return -1;
  if (!finite_values::finiteJoints(jointAngles)) return LegacySendRequestError;
  return localForwardKinematics(*d_, jointAngles, 5, waypoint);
}

int ServiceInterface::robotServiceRobotFk(const double* jointAngles, int count, bool, double, wayPoint_S& waypoint) {
  // Count 6 passes index 5, the same chain as the first form; count 0 passes -1, the flange with
  // the cached tool offset. Six angles are read and checked whatever the count.
  if (count < 0 || count > 6) return LegacyParameterError;
  if (jointAngles == nullptr) return -1;
  if (!finite_values::finiteJoints(jointAngles)) return LegacySendRequestError;
  return localForwardKinematics(*d_, jointAngles, count - 1, waypoint);
}

int ServiceInterface::robotServiceRobotIk(const double* seed, const Pos& position, const Ori& orientation,
                                          wayPoint_S& waypoint) {
  if (seed == nullptr) return -1;
  // Every input is checked before the remote solver is asked, so no NaN is sent.
  if (!finite_values::finiteJoints(seed) || !allFinite(position, orientation)) return LegacySendRequestError;
  return guarded([&] {
    const auto [joints, code] =
        d_->robot()->getRobotAlgorithm()->inverseToolKinematics(jointsOf(seed), poseOf(position, orientation));
    // The waypoint is written once six joints are present, and the solver's code is returned as it
    // came.
    requireLength(joints, 6);
    setWaypoint(waypoint, joints, position, orientation);
    return code;
  });
}

int ServiceInterface::robotServiceRobotIk(const Pos& position, const Ori& orientation,
                                          std::vector<wayPoint_S>& waypoints) {
  if (!allFinite(position, orientation)) return LegacySendRequestError;
  return guarded([&] {
    const auto [solutions, code] =
        d_->robot()->getRobotAlgorithm()->inverseToolKinematicsAll(poseOf(position, orientation));
    // Every solution is length-checked before the vector is resized or written.
    for (const auto& s : solutions) requireLength(s, 6);
    // Resized, not appended: the vector ends with one entry per solution, each carrying the
    // requested pose.
    waypoints.resize(solutions.size(), wayPoint_S{});
    for (size_t i = 0; i < solutions.size(); ++i) setWaypoint(waypoints[i], solutions[i], position, orientation);
    return code;
  });
}

// ---- User frames ----

int ServiceInterface::calculate_Feature_Poses(const CoordCalibrateByJointAngleAndTool& frame,
                                              std::vector<double>& pose) {
  // Kinds other than 2 are refused before finiteness is checked.
  if (frame.frameKind != kUserFrame) return LegacyParameterError;
  if (!allFinite(frame)) return LegacySendRequestError;
  return guarded([&] {
    rm::VectorList points(3);
    int failed = 0;
    // All three joint sets are sent even after one fails; any failure makes the whole call
    // LegacyForwardKinFailed.
    for (int k = 0; k < 3; ++k) {
      const std::vector<double> q(frame.calibrationJoints[k], frame.calibrationJoints[k] + 6);
      if (remoteForwardKinematics(*d_, q, points[k]) != 0) failed = LegacyForwardKinFailed;
    }
    if (failed) return failed;
    // Each flange pose is carried to the tool tip when the tool is not the identity, so the
    // feature is fitted to tool-tip points.
    if (!isIdentityTool(frame.tool))
      for (auto& p : points) p = rm::pose_trans(p, toolPose(frame.tool));
    std::vector<double> u;
    // pose is written only on success; on a refusal or a short result the caller's vector keeps
    // its content.
    if (!rm::calibrate_feature(points, featureType(frame.calibrationMethod), u) || u.size() < 6)
      return static_cast<int>(LegacyCoordinateCalibrationError);
    pose = u;
    return 0;
  });
}

int ServiceInterface::robotServiceCheckUserCoordinate(const CoordCalibrateByJointAngleAndTool& frame) {
  // Runs the full computation and discards the frame, so it returns the same codes
  // calculate_Feature_Poses does.
  std::vector<double> u;
  return calculate_Feature_Poses(frame, u);
}

int ServiceInterface::robotServiceUserCoordinateCalibration(const CoordCalibrateByJointAngleAndTool& frame,
                                                            double* baseOrigin, double* baseOrientation,
                                                            double* userOrigin) {
  // The pointers are checked before any remote call.
  if (baseOrigin == nullptr || baseOrientation == nullptr || userOrigin == nullptr) return -1;
  std::vector<double> u;
  if (const int code = calculate_Feature_Poses(frame, u)) return code;
  // u places the user frame in base and its inverse places base in the user frame: userOrigin
  // takes u's translation, baseOrigin the inverse's, and the inverse's RPY becomes a w, x, y, z
  // quaternion for the matrix.
  const Pose inv = rm::pose_inverse(u);
  const Ori q = rpyToOri(inv[3], inv[4], inv[5]);
  const double quat[4] = {q.w, q.x, q.y, q.z};
  for (int i = 0; i < 3; ++i) {
    userOrigin[i] = u[i];
    baseOrigin[i] = inv[i];
  }
  orientation_math::quaternionToMatrix(quat, baseOrientation);
  return 0;
}

// ---- Frame conversions ----

int ServiceInterface::baseToUserCoordinate(const Pos& flangePosition, const Ori& flangeOrientation,
                                           const CoordCalibrateByJointAngleAndTool& frame, const ToolInEndDesc& tool,
                                           Pos& toolPosition, Ori& toolOrientation) {
  if (!allFinite(flangePosition, flangeOrientation, frame, tool)) return LegacySendRequestError;
  // flange·tool gives the tool pose in base, the starting point of every case below.
  const Pose t = rm::pose_trans(poseOf(flangePosition, flangeOrientation), toolPose(tool));
  switch (frame.frameKind) {
    case 0:
      poseToRecord(t, toolPosition, toolOrientation);
      return 0;
    case 1:
      // Kind 1 computes nothing: with an identity frame tool the given tool's offset is returned,
      // otherwise the identity pose.
      if (isIdentityTool(frame.tool)) {
        toolPosition = tool.position;
        toolOrientation = tool.orientation;
      } else {
        toolPosition = {0, 0, 0};
        toolOrientation = {1, 0, 0, 0};
      }
      return 0;
    default: {
      std::vector<double> u;
      // Kinds other than 0 and 1 reach calculate_Feature_Poses, which refuses any kind but 2; kind
      // 3, for example, gives LegacyParameterError.
      if (const int code = calculate_Feature_Poses(frame, u)) return code;
      // u⁻¹·t expresses the tool pose in the user frame.
      poseToRecord(rm::pose_trans(rm::pose_inverse(u), t), toolPosition, toolOrientation);
      return 0;
    }
  }
}

int ServiceInterface::userToBaseCoordinate(const Pos& toolPosition, const Ori& toolOrientation,
                                           const CoordCalibrateByJointAngleAndTool& frame, const ToolInEndDesc& tool,
                                           Pos& flangePosition, Ori& flangeOrientation) {
  if (!allFinite(toolPosition, toolOrientation, frame, tool)) return LegacySendRequestError;
  const Pose p = poseOf(toolPosition, toolOrientation);
  // Right-multiplying by tool⁻¹ undoes the tool offset, turning a tool pose back into a flange
  // pose.
  const Pose ti = rm::pose_inverse(toolPose(tool));
  switch (frame.frameKind) {
    case 0:
      poseToRecord(rm::pose_trans(p, ti), flangePosition, flangeOrientation);
      return 0;
    case kUserFrame: {
      std::vector<double> u;
      if (const int code = calculate_Feature_Poses(frame, u)) return code;
      // u·p takes the user-frame pose to base, then tool⁻¹ gives the flange.
      poseToRecord(rm::pose_trans(rm::pose_trans(u, p), ti), flangePosition, flangeOrientation);
      return 0;
    }
    // Kind 1 and every kind other than 0 and 2 give the identity pose with code 0.
    default:
      flangePosition = {0, 0, 0};
      flangeOrientation = {1, 0, 0, 0};
      return 0;
  }
}

int ServiceInterface::userCoordPointToBasePoint(const Pos& userPoint, const CoordCalibrateByJointAngleAndTool& frame,
                                                Pos& basePoint) {
  if (!allFinite(userPoint, frame)) return LegacySendRequestError;
  // The base frame leaves the point as it is; any other kind goes through calculate_Feature_Poses,
  // so only kind 2 succeeds.
  if (frame.frameKind == 0) {
    basePoint = userPoint;
    return 0;
  }
  std::vector<double> u;
  if (const int code = calculate_Feature_Poses(frame, u)) return code;
  // The point becomes a pose with zero rotation, so only its translation is moved by u: with u a
  // pure translation (1, 0, 0), the point (0, 2, 0) maps to (1, 2, 0).
  const Pose b = rm::pose_trans(u, {userPoint.x, userPoint.y, userPoint.z, 0, 0, 0});
  basePoint = {b[0], b[1], b[2]};
  return 0;
}

int ServiceInterface::getTargetWaypointByPosition(const wayPoint_S& current,
                                                  const CoordCalibrateByJointAngleAndTool& frame, const Pos& target,
                                                  const ToolInEndDesc& tool, wayPoint_S& waypoint) {
  if (!allFinite(current, frame, target, tool)) return LegacySendRequestError;
  Ori o{};
  if (frame.frameKind == 0) {
    // Base frame: the current orientation is held as it stands.
    o = current.orientation;
  } else if (frame.frameKind == kUserFrame) {
    Pos unused{};
    // User frame: the current pose is converted into the frame, and only its orientation is kept.
    if (const int code = baseToUserCoordinate(current.position, current.orientation, frame, tool, unused, o))
      return code;
  } else {
    return LegacyParameterError;
  }
  Pos flange{};
  Ori flangeOri{};
  // The target position with the held orientation is taken back to a flange pose in base.
  if (const int code = userToBaseCoordinate(target, o, frame, tool, flange, flangeOri)) return code;
  // The solver is seeded with the current joints and given the flange position with the current
  // waypoint's orientation.
  return robotServiceRobotIk(current.jointAngles, flange, current.orientation, waypoint);
}

int ServiceInterface::getJointAngleByTargetPositionKeepCurrentOri(const CoordCalibrateByJointAngleAndTool& frame,
                                                                  const Pos& target, const ToolInEndDesc& tool,
                                                                  wayPoint_S& waypoint) {
  if (!allFinite(frame, target, tool)) return LegacySendRequestError;
  wayPoint_S current{};
  // The live TCP pose and joints are read, and each length is checked before indexing; any failure
  // returns before the target is computed.
  const int code = guarded([&] {
    auto robot = d_->robot();
    const Pose tcp = robot->getRobotState()->getTcpPose();
    requireLength(tcp, 6);
    const std::vector<double> joints = robot->getRobotState()->getJointPositions();
    requireLength(joints, 6);
    // The controller's math turns the TCP's RPY into the w, x, y, z quaternion the record holds.
    const std::vector<double> q = d_->rpcClient->getMath()->rpyToQuaternion({tcp[3], tcp[4], tcp[5]});
    requireLength(q, 4);
    setWaypoint(current, joints, {tcp[0], tcp[1], tcp[2]}, {q[0], q[1], q[2], q[3]});
    return 0;
  });
  if (code != 0) return code;
  return getTargetWaypointByPosition(current, frame, target, tool, waypoint);
}

int ServiceInterface::getJointAngleByTargetPositionKeepCurrentOri(const CoordCalibrateByJointAngleAndTool& frame,
                                                                  const Pos& target, const ToolInEndDesc& tool,
                                                                  double* jointAngles) {
  if (jointAngles == nullptr) return -1;
  wayPoint_S w{};
  const int code = getJointAngleByTargetPositionKeepCurrentOri(frame, target, tool, w);
  // The caller's array is written only on success.
  if (code == 0)
    for (int i = 0; i < 6; ++i) jointAngles[i] = w.jointAngles[i];
  return code;
}

// ---- Tool calibration ----

namespace {

// Sends one row per waypoint, each from that waypoint's own position and orientation, and
// writes the tool the controller identifies. No waypoint at all is refused with 10014.
int calibrateTool(ServiceInterface::Impl& d, const std::vector<wayPoint_S>& waypoints, ToolInEndDesc& tool) {
  if (waypoints.empty()) return LegacyToolCalibrationParameterError;
  // Checked whole first: no row is sent for points that hold a non-finite value.
  for (const wayPoint_S& w : waypoints)
    if (!allFinite(w.position, w.orientation)) return LegacySendRequestError;
  return guarded([&] {
    auto math = d.rpcClient->getMath();
    std::vector<std::vector<double>> rows;
    for (const wayPoint_S& w : waypoints) {
      const Ori& o = w.orientation;
      // Each orientation goes to the controller as w, x, y, z and comes back as RPY, which makes a
      // six-value row x, y, z, rx, ry, rz.
      const std::vector<double> rpy = math->quaternionToRpy({o.w, o.x, o.y, o.z});
      requireLength(rpy, 3);
      const Pos& p = w.position;
      rows.push_back({p.x, p.y, p.z, rpy[0], rpy[1], rpy[2]});
    }
    // The identified offset arrives as six values; its RPY is turned back into a quaternion before
    // the tool is written, and the controller's code is returned as it came.
    const auto [result, code] = math->tcpOffsetIdentify(rows);
    requireLength(result, 6);
    const std::vector<double> q = math->rpyToQuaternion({result[3], result[4], result[5]});
    requireLength(q, 4);
    tool.position = {result[0], result[1], result[2]};
    tool.orientation = {q[0], q[1], q[2], q[3]};
    return code;
  });
}

}  // namespace

int ServiceInterface::robotServiceToolCalibration(const std::vector<wayPoint_S>& positions,
                                                  const std::vector<wayPoint_S>& orientations,
                                                  ToolKinematicsOriCalibrateMathod, ToolInEndDesc& tool) {
  // Position points come first, then orientation points, and the whole list feeds a single fit.
  std::vector<wayPoint_S> waypoints = positions;
  waypoints.insert(waypoints.end(), orientations.begin(), orientations.end());
  return calibrateTool(*d_, waypoints, tool);
}

int ServiceInterface::robotServiceToolCalibration(const std::vector<wayPoint_S>& waypoints, char,
                                                  ToolInEndDesc& tool) {
  return calibrateTool(*d_, waypoints, tool);
}

}  // namespace kivo_robot_namespace
