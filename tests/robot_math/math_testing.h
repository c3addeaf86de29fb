// Reference rotations built from elementary turns, and comparisons of
// vectors, poses and rotations for the robot math tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "zarn/robot_math.h"

namespace rm = zarn::robot_math;
using Vec = std::vector<double>;
using Eigen::Matrix3d;
using Eigen::Vector3d;

constexpr double kPi = 3.14159265358979323846;

inline Matrix3d Rx(double a) {
  Matrix3d m;
  m << 1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a);
  return m;
}
inline Matrix3d Ry(double a) {
  Matrix3d m;
  m << std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a);
  return m;
}
inline Matrix3d Rz(double a) {
  Matrix3d m;
  m << std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1;
  return m;
}
// Turns about the fixed X, then Y, then Z axis.
inline Matrix3d rpyRef(double rx, double ry, double rz) { return Rz(rz) * Ry(ry) * Rx(rx); }
inline Matrix3d rotOf(const Vec& v, std::size_t offset = 3) {
  return rpyRef(v[offset], v[offset + 1], v[offset + 2]);
}
inline Vector3d posOf(const Vec& v) { return Vector3d(v[0], v[1], v[2]); }
inline Vec poseOf(const Vector3d& t, const Vec& rpy) {
  return {t.x(), t.y(), t.z(), rpy[0], rpy[1], rpy[2]};
}
// Rotation of a [w, x, y, z] quaternion, by the textbook formula.
inline Matrix3d quatRot(const Vec& q) {
  Eigen::Quaterniond e(q[0], q[1], q[2], q[3]);
  return e.normalized().toRotationMatrix();
}

inline std::string show(const Vec& v) {
  std::ostringstream os;
  os.precision(17);
  os << "[";
  for (std::size_t i = 0; i < v.size(); ++i) os << (i ? ", " : "") << v[i];
  os << "]";
  return os.str();
}

inline ::testing::AssertionResult VecNear(const Vec& actual, const Vec& expected, double tol) {
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << "size " << actual.size() << " != " << expected.size()
                                         << ": " << show(actual) << " vs " << show(expected);
  for (std::size_t i = 0; i < actual.size(); ++i)
    if (!(std::abs(actual[i] - expected[i]) <= tol))
      return ::testing::AssertionFailure() << show(actual) << " vs " << show(expected)
                                           << " differ at " << i;
  return ::testing::AssertionSuccess();
}

template <typename A, typename B>
::testing::AssertionResult MatNear(const Eigen::MatrixBase<A>& actual,
                                   const Eigen::MatrixBase<B>& expected, double tol) {
  if ((actual - expected).cwiseAbs().maxCoeff() <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\n" << actual << "\nvs\n" << expected;
}

// Positions compared directly, orientations as rotation matrices (angles are
// not unique near the vertical pitch).
inline ::testing::AssertionResult PoseNear(const Vec& actual, const Vec& expected, double tol) {
  if (actual.size() != 6 || expected.size() != 6)
    return ::testing::AssertionFailure() << show(actual) << " vs " << show(expected);
  if ((posOf(actual) - posOf(expected)).cwiseAbs().maxCoeff() > tol ||
      (rotOf(actual) - rotOf(expected)).cwiseAbs().maxCoeff() > tol)
    return ::testing::AssertionFailure() << show(actual) << " vs " << show(expected);
  return ::testing::AssertionSuccess();
}

// Angles are canonical: pitch in [-pi/2, pi/2], roll and yaw in [-pi, pi].
inline bool canonicalAngles(const Vec& pose, std::size_t offset = 3) {
  return std::abs(pose[offset]) <= kPi && std::abs(pose[offset + 1]) <= kPi / 2 &&
         std::abs(pose[offset + 2]) <= kPi;
}
