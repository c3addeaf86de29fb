// Composition, inversion, comparison, interpolation and re-orientation of poses.
#include <algorithm>
#include <cmath>

#include "internal.h"

namespace zarn {
namespace robot_math {

using namespace detail;

// Composes the frames: p2 is read in p1's frame, so the result's position is t1 + R1·t2 and its
// rotation is R1·R2. Either argument failing isPose gives six zeros; any non-finite entry gives
// six NaNs.
std::vector<double> pose_trans(const std::vector<double>& p1, const std::vector<double>& p2) {
  if (!isPose(p1) || !isPose(p2)) return zeros(6);
  if (!allFinite(p1, p2)) return nans(6);
  const Matrix3d R1 = poseRotation(p1);
  return makePose(vec3(p1) + R1 * vec3(p2), R1 * poseRotation(p2));
}

// The inverse rotation is the transpose, and the inverse translation is −Rᵀ·t. So pose_trans(p,
// pose_inverse(p)) has zero position and identity rotation, up to rounding.
std::vector<double> pose_inverse(const std::vector<double>& p) {
  if (!isPose(p)) return zeros(6);
  if (!finite(p)) return nans(6);
  const Matrix3d Rt = poseRotation(p).transpose();
  return makePose(-(Rt * vec3(p)), Rt);
}

// Unlike pose_trans, p2's translation is not rotated by p1. Positions simply add in the base
// frame, while the rotations still compose as R1·R2.
std::vector<double> pose_add(const std::vector<double>& p1, const std::vector<double>& p2) {
  if (!isPose(p1) || !isPose(p2)) return zeros(6);
  if (!allFinite(p1, p2)) return nans(6);
  return makePose(vec3(p1) + vec3(p2), poseRotation(p1) * poseRotation(p2));
}

std::vector<double> pose_sub(const std::vector<double>& p1, const std::vector<double>& p2) {
  if (!isPose(p1) || !isPose(p2)) return zeros(6);
  if (!allFinite(p1, p2)) return nans(6);
  // This undoes pose_add: pose_add(pose_sub(p1, p2), p2) gives back t1 and R1·R2ᵀ·R2 = R1.
  return makePose(vec3(p1) - vec3(p2), poseRotation(p1) * poseRotation(p2).transpose());
}

double pose_distance(const std::vector<double>& p1, const std::vector<double>& p2) {
  if (!isPose(p1) || !isPose(p2)) return 0.0;
  if (!allFinite(p1, p2)) return kNaN;
  // Only the positions count; two poses at one point with any orientations give 0.
  return length(Vector3d(vec3(p1) - vec3(p2)));
}

double pose_angle_distance(const std::vector<double>& p1, const std::vector<double>& p2) {
  if (!isPose(p1) || !isPose(p2)) return 0.0;
  if (!allFinite(p1, p2)) return kNaN;
  // This is the angle of the relative rotation R1·R2ᵀ. Example: poses that differ only by rz = 0.3
  // give 0.3.
  return rotationVector(poseRotation(p1) * poseRotation(p2).transpose()).norm();
}

namespace {
// |a - b| <= eps * min(|a|, |b|) on lengths, not on squares that overflow or underflow.
template <typename V>
bool approx(const V& a, const V& b, double eps) {
  // The tolerance is relative to the shorter vector. When either vector is zero, only exact
  // equality passes.
  return length(V(a - b)) <= std::abs(eps) * std::min(length(a), length(b));
}
}  // namespace

bool pose_equal(const std::vector<double>& p1, const std::vector<double>& p2, double eps) {
  // A non-finite eps also gives false, not NaN.
  if (!isPose(p1) || !isPose(p2) || !allFinite(p1, p2, eps)) return false;
  if (!approx(vec3(p1), vec3(p2), eps)) return false;
  const Eigen::Vector4d q1 = poseQuaternion(p1).coeffs();
  const Eigen::Vector4d q2 = poseQuaternion(p2).coeffs();
  // q and −q describe the same rotation, so a match with either sign counts as equal.
  return approx(q1, q2, eps) || approx(q1, Eigen::Vector4d(-q2), eps);
}

std::vector<double> interpolate_pose(const std::vector<double>& p1, const std::vector<double>& p2,
                                     double t) {
  // An invalid shape here gives an empty vector, not zeros. A t outside [0, 1] returns the
  // endpoint exactly as given, without re-normalising its angles.
  if (!isPose(p1) || !isPose(p2)) return {};
  if (!allFinite(p1, p2, t)) return nans(6);
  if (t < 0) return p1;
  if (t > 1) return p2;
  const Eigen::Quaterniond q = poseQuaternion(p1).slerp(t, poseQuaternion(p2));
  // Position is linear in t and orientation follows the slerp. At t = 0.5 the result is the
  // midpoint, at half the rotation angle.
  return makePose(vec3(p1) + t * (vec3(p2) - vec3(p1)), q.toRotationMatrix());
}

std::vector<double> poseToHomMatrix(const std::vector<double>& pose) {
  // An invalid pose gives sixteen zeros, not the identity matrix.
  if (!isPose(pose)) return zeros(16);
  const Eigen::Matrix4d M = to_matrix(pose).matrix();
  std::vector<double> out(16);
  // The output is row-major, so the translation sits at indices 3, 7 and 11 and the last row is 0
  // 0 0 1.
  Eigen::Map<Eigen::Matrix<double, 4, 4, Eigen::RowMajor>>(out.data()) = M;
  return out;
}

std::vector<double> homMatrixToPose(const std::vector<double>& m) {
  if (m.size() != 16) return zeros(6);
  Eigen::Affine3d T;
  T.matrix() = Eigen::Map<const Eigen::Matrix<double, 4, 4, Eigen::RowMajor>>(m.data());
  // makeAffine resets the bottom row to 0 0 0 1, so whatever the caller put there is ignored.
  T.makeAffine();
  return from_matrix(T);
}

double pose_axis_angle(const std::vector<double>& p1, const std::vector<double>& p2, int axis) {
  if (!isPose(p1) || !isPose(p2) || axis < 0 || axis > 2) return 0.0;
  if (!allFinite(p1, p2)) return kNaN;
  // axis 0, 1, 2 picks the X, Y or Z column of both rotations; any other value gives 0.
  return angleBetweenVectors(poseRotation(p1).col(axis), poseRotation(p2).col(axis));
}

std::vector<double> changePoseWithXYRef(const std::vector<double>& p, const std::vector<double>& ref) {
  if (!isPose(p) || !isPose(ref)) return zeros(6);
  if (!allFinite(p, ref)) return nans(6);
  const Vector3d z = poseRotation(p).col(2);
  // The new X is ref's Y crossed with p's Z. Y = Z × X then completes a right-handed frame, and Z
  // and the position are kept.
  const Vector3d x = poseRotation(ref).col(1).cross(z);
  // With ref's Y axis along p's Z axis there is no X axis to choose.
  if (x.norm() < 1e-12) return p;
  Matrix3d R;
  R.col(0) = x.normalized();
  R.col(1) = z.cross(R.col(0)).normalized();
  R.col(2) = z;
  return makePose(vec3(p), R);
}

std::vector<double> addDeltaPose(const std::vector<double>& p, const std::vector<double>& delta) {
  if (!isPose(p) || !isPose(delta)) return zeros(6);
  if (!allFinite(p, delta)) return nans(6);
  const Matrix3d R = poseRotation(p);
  // The base-frame rotation vector expressed in the pose's own frame.
  const Vector3d v = R.transpose() * vec3(delta, 3);
  const double theta = v.norm();
  // Below 1e-10 the angle is near zero, so the axis is arbitrary and the rotation is practically
  // the identity.
  const Vector3d axis = theta >= 1e-10 ? Vector3d(v / theta) : Vector3d::UnitX();
  return makePose(vec3(p) + vec3(delta), R * Eigen::AngleAxisd(theta, axis).toRotationMatrix());
}

std::vector<double> transferRefFrame(const std::vector<double>& p, const double* dir, int type) {
  // An invalid pose, a null dir or a type other than 1 or 2 gives an empty vector. dir must point
  // at three values.
  if (!isPose(p) || !dir || (type != 1 && type != 2)) return {};
  if (!finite(p) || !finite(dir, 3)) return nans(6);
  const Matrix3d R0 = poseRotation(p);
  const Vector3d n = unit(vec3(dir));
  if (n.isZero(0.0)) return p;
  Matrix3d R;
  if (type == 1) {
    // The new Y axis is dir; X is the old X projected onto the plane normal
    // to dir, or, when that vanishes, Z is the old Z projected.
    const Matrix3d P = Matrix3d::Identity() - n * n.transpose();
    R.col(1) = n;
    const Vector3d x = P * R0.col(0);
    if (x.norm() >= 1e-4) {
      R.col(0) = x.normalized();
      // Z = X × Y with Y = dir keeps the frame right-handed.
      R.col(2) = R.col(0).cross(n).normalized();
    } else {
      R.col(2) = (P * R0.col(2)).normalized();
      // This branch is taken when the old X lies within about 1e-4 of dir's direction; X = Y × Z
      // is then rebuilt from the projected Z.
      R.col(0) = n.cross(R.col(2)).normalized();
    }
  } else {
    // Z stays; X follows dir projected onto the X-Y plane.
    const Vector3d z = R0.col(2);
    const Vector3d y = (Matrix3d::Identity() - z * z.transpose()) * n;
    // When dir is nearly along p's Z, no direction remains in the X-Y plane, so p is returned
    // unchanged.
    if (y.norm() < 1e-4) return p;
    R.col(0) = y.normalized();
    R.col(1) = z.cross(R.col(0)).normalized();
    R.col(2) = z;
  }
  return makePose(vec3(p), R);
}

}  // namespace robot_math
}  // namespace zarn
