// Helpers shared by the robot math translation units; not installed.
// Note: Eigen's normalized() leaves a zero vector as it is; the algorithms rely
// on that wherever a length may be zero.
#pragma once

#include <cstddef>
#include <vector>

#include <Eigen/Dense>

#include "zarn/robot_math.h"

namespace zarn {
namespace robot_math {
namespace detail {

using Eigen::Matrix3d;
using Eigen::Vector3d;
using Vec = std::vector<double>;

constexpr double kPi = 3.14159265358979323846;
// pi/2 - 1e-12: beyond it a pitch counts as vertical.
constexpr double kPitchLimit = 1.5707963267938965;

inline Vec zeros(std::size_t n) { return Vec(n, 0.0); }
inline bool isPose(const Vec& p) { return p.size() == 6; }
inline Vector3d vec3(const double* v) { return Vector3d(v[0], v[1], v[2]); }
inline Vector3d vec3(const Vec& v, std::size_t offset = 0) { return vec3(v.data() + offset); }

// R = Rz(rz) * Ry(ry) * Rx(rx).
Matrix3d rpyMatrix(double rx, double ry, double rz);
inline Matrix3d poseRotation(const Vec& pose) { return rpyMatrix(pose[3], pose[4], pose[5]); }
// The one rotation-to-angles rule.
Vector3d matrixRpy(const Matrix3d& R);
// [t, angles of R].
Vec makePose(const Vector3d& t, const Matrix3d& R);
// Unit quaternion of R = Rz * Ry * Rx, with the sign of that product.
Eigen::Quaterniond rpyQuaternion(double rx, double ry, double rz);
inline Eigen::Quaterniond poseQuaternion(const Vec& pose) {
  return rpyQuaternion(pose[3], pose[4], pose[5]);
}
// Angles of an unnormalised quaternion, by the same rule.
Vector3d quaternionRpy(double w, double x, double y, double z);
inline Vector3d quaternionRpy(const Eigen::Vector4d& q) { return quaternionRpy(q[0], q[1], q[2], q[3]); }
// Shorter-arc slerp of [w, x, y, z] quaternions, t not clamped.
Eigen::Vector4d slerp(const Eigen::Vector4d& q1, Eigen::Vector4d q2, double t);
inline Eigen::Vector4d wxyz(const Eigen::Quaterniond& q) { return {q.w(), q.x(), q.y(), q.z()}; }
// Every component of (p2 - p1) x (p3 - p1) below 0.001 in magnitude.
inline bool collinear(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3) {
  return ((p2 - p1).cross(p3 - p1).array().abs() < 0.001).all();
}
// Angle-axis vector of a rotation matrix (length in [0, pi]).
Vector3d rotationVector(const Matrix3d& R);

}  // namespace detail
}  // namespace robot_math
}  // namespace zarn
