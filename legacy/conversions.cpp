// Local conversions between the legacy records and poses: orientations, pose algebra,
// rotation matrices and the fourth point of a circle.

#include <cmath>

#include "finite_values.h"
#include "orientation_math.h"
#include "service_impl.h"
#include "zarn/robot_math.h"

namespace kivo_robot_namespace {
namespace rm = zarn::robot_math;
using finite_values::allFinite;

// Every computation here refuses a non-finite input (10008) and leaves its outputs as they
// were: a NaN result would otherwise be reported as converted.

namespace {

// Puts the orientation into a pose with zero translation, going through roll, pitch and yaw, so
// that pose_trans and pose_inverse can combine two orientations. orientationOf turns such a pose
// back into a quaternion.
Pose orientationPose(const Ori& q) {
  const Rpy r = oriToRpy(q);
  return {0, 0, 0, r.rx, r.ry, r.rz};
}

Ori orientationOf(const Pose& pose) { return rpyToOri(pose[3], pose[4], pose[5]); }

// Record to pose and back: each pose method converts its records in, works on poses, and writes
// the result through toRecord.
Pose poseOf(const PositionAndQuaternion& p) { return kivo_robot_namespace::poseOf(p.position, p.orientation); }

void toRecord(const Pose& pose, PositionAndQuaternion& out) { poseToRecord(pose, out.position, out.orientation); }

}  // namespace

int ServiceInterface::RPYToQuaternion(const Rpy& rpy, Ori& ori) {
  if (!allFinite(rpy)) return LegacySendRequestError;
  ori = rpyToOri(rpy.rx, rpy.ry, rpy.rz);
  return 0;
}

int ServiceInterface::quaternionToRPY(const Ori& ori, Rpy& rpy) {
  if (!allFinite(ori)) return LegacySendRequestError;
  rpy = oriToRpy(ori);
  return 0;
}

int ServiceInterface::poseInv(const PositionAndQuaternion& in, PositionAndQuaternion& out) {
  if (!allFinite(in)) return LegacySendRequestError;
  // `out` is written only after the finiteness check passes, so a refused input leaves it as it
  // was.
  toRecord(rm::pose_inverse(poseOf(in)), out);
  return 0;
}

int ServiceInterface::poseTrans(const PositionAndQuaternion& a, const PositionAndQuaternion& b,
                                PositionAndQuaternion& out) {
  if (!allFinite(a, b)) return LegacySendRequestError;
  // pose_trans receives `b` first and `a` second, the reverse of this method's parameter order;
  // swapping them changes the result.
  toRecord(rm::pose_trans(poseOf(b), poseOf(a)), out);
  return 0;
}

int ServiceInterface::baseToBaseAdditionalTool(const Pos& flangePosition, const Ori& flangeOrientation,
                                               const ToolInEndDesc& tool, Pos& toolPosition, Ori& toolOrientation) {
  if (!allFinite(flangePosition, flangeOrientation, tool)) return LegacySendRequestError;
  // The tool's pose is composed onto the flange's pose, and the result is split back into position
  // and quaternion.
  const Pose t = rm::pose_trans(kivo_robot_namespace::poseOf(flangePosition, flangeOrientation),
                                kivo_robot_namespace::poseOf(tool.position, tool.orientation));
  poseToRecord(t, toolPosition, toolOrientation);
  return 0;
}

int ServiceInterface::toolOrientation2EndOrientation(const Ori& toolInFlange, const Ori& toolOrientation,
                                                     Ori& flangeOrientation) {
  if (!allFinite(toolInFlange, toolOrientation)) return LegacySendRequestError;
  // Composes with the inverse of toolInFlange, where endOrientation2ToolOrientation composes with
  // toolInFlange itself, so the two methods run the same step in opposite directions.
  flangeOrientation =
      orientationOf(rm::pose_trans(orientationPose(toolOrientation), rm::pose_inverse(orientationPose(toolInFlange))));
  return 0;
}

int ServiceInterface::endOrientation2ToolOrientation(const Ori& toolInFlange, const Ori& flangeOrientation,
                                                     Ori& toolOrientation) {
  if (!allFinite(toolInFlange, flangeOrientation)) return LegacySendRequestError;
  toolOrientation = orientationOf(rm::pose_trans(orientationPose(flangeOrientation), orientationPose(toolInFlange)));
  return 0;
}

int ServiceInterface::robotServiceOriMatrixToQuaternion(const double* matrix, Ori& ori) {
  // A null matrix returns -1, not one of the legacy error codes, and `ori` is left untouched.
  if (matrix == nullptr) return -1;
  double q[4];
  // A NaN entry gives no orientation: refused rather than reported as converted.
  if (!orientation_math::matrixToQuaternion(matrix, q)) return LegacyParameterError;
  // `q` is copied in the same w-first order that robotServiceGetRotateAxisUserToBase hands to
  // quaternionToMatrix.
  ori = {q[0], q[1], q[2], q[3]};
  return 0;
}

int ServiceInterface::robotServiceGetRotateAxisUserToBase(const Ori& userFrame, const double* axis,
                                                          double* baseAxis) {
  if (axis == nullptr || baseAxis == nullptr) return -1;
  if (!allFinite(userFrame) || !finite_values::finite(axis, 3)) return LegacySendRequestError;
  // quaternionToMatrix takes the quaternion w first, then x, y and z.
  const double q[4] = {userFrame.w, userFrame.x, userFrame.y, userFrame.z};
  double R[9];
  orientation_math::quaternionToMatrix(q, R);
  // The axis is copied first, so baseAxis may be the same array as axis: otherwise writing row 0
  // would change the input that rows 1 and 2 still read.
  const double a[3] = {axis[0], axis[1], axis[2]};
  // Multiplies the row-major matrix by the axis. With the identity quaternion {1,0,0,0} the axis
  // (0,0,1) comes out as (0,0,1).
  for (int row = 0; row < 3; ++row) baseAxis[row] = R[3 * row] * a[0] + R[3 * row + 1] * a[1] + R[3 * row + 2] * a[2];
  return 0;
}

int ServiceInterface::robotServiceGetRotateTargetWaypiont(const wayPoint_S& waypoint, const double* axis,
                                                          double angle, wayPoint_S& target) {
  if (axis == nullptr) return -1;
  // The waypoint's own orientation is replaced, so only what is kept is checked.
  if (!allFinite(waypoint.position, waypoint.jointAngles, angle) || !finite_values::finite(axis, 3))
    return LegacySendRequestError;
  wayPoint_S out = waypoint;
  // The four orientation fields take the angle first and then the three axis components, exactly
  // as given; nothing here turns them into a rotation.
  out.orientation = {angle, axis[0], axis[1], axis[2]};
  // `target` is written once, with the whole record, after every check has passed.
  target = out;
  return 0;
}

bool ServiceInterface::circleFourthPoint(const std::vector<double>& p1, const std::vector<double>& p2,
                                         const std::vector<double>& p3, std::vector<double>& out) {
  return orientation_math::circleFourthPoint(p1, p2, p3, out);
}

}  // namespace kivo_robot_namespace
