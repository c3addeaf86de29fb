// Quaternions from rotation matrices and the fourth point of a circle.

#include "orientation_math.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>

#include "zarn/robot_math.h"

namespace kivo_robot_namespace {
namespace orientation_math {
namespace rm = zarn::robot_math;

namespace {

// Zero counts as positive, so a zero off-diagonal term leaves a component positive.
double signOf(double test) { return test >= 0.0 ? 1.0 : -1.0; }

}  // namespace

// m is read row by row, as r00 r01 r02 / r10…, and q is returned as w, x, y, z. The squared size
// of each component comes from the diagonal. The largest component keeps a positive sign, and the
// others take signs from off-diagonal differences or sums. For the identity matrix, v = {1, 0, 0,
// 0} and q = (1, 0, 0, 0).
bool matrixToQuaternion(const double m[9], double q[4]) {
  const double r00 = m[0], r01 = m[1], r02 = m[2];
  const double r10 = m[3], r11 = m[4], r12 = m[5];
  const double r20 = m[6], r21 = m[7], r22 = m[8];
  for (int i = 0; i < 9; ++i)
    if (std::isnan(m[i])) return false;
  double v[4] = {(r00 + r11 + r22 + 1) / 4, (r00 - r11 - r22 + 1) / 4, (r11 - r00 - r22 + 1) / 4,
                 (r22 - r00 - r11 + 1) / 4};
  // Rounding can push a diagonal term slightly below zero; the clamp keeps sqrt from producing
  // NaN.
  for (double& x : v) x = std::sqrt(std::max(x, 0.0));
  double& w = v[0];
  double& x = v[1];
  double& y = v[2];
  double& z = v[3];
  if (w >= x && w >= y && w >= z) {
    x *= signOf(r21 - r12);
    y *= signOf(r02 - r20);
    z *= signOf(r10 - r01);
  } else if (x >= y && x >= z) {
    w *= signOf(r21 - r12);
    y *= signOf(r10 + r01);
    z *= signOf(r20 + r02);
  } else if (y >= z) {
    w *= signOf(r02 - r20);
    x *= signOf(r10 + r01);
    z *= signOf(r21 + r12);
  } else {
    w *= signOf(r10 - r01);
    x *= signOf(r20 + r02);
    y *= signOf(r21 + r12);
  }
  const double n = std::sqrt(w * w + x * x + y * y + z * z);
  // A zero, NaN or infinite norm returns false and leaves q untouched.
  if (!(n > 0.0) || !std::isfinite(n)) return false;
  for (int i = 0; i < 4; ++i) q[i] = v[i] / n;
  return true;
}

// A zero quaternion is treated as having norm 1 and yields the identity matrix. m uses the same
// row order that matrixToQuaternion reads.
void quaternionToMatrix(const double q[4], double m[9]) {
  double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (!(n > 0.0)) n = 1.0;
  const double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
  const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                       2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                       2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
  std::copy(r, r + 9, m);
}

// The circle through three points is found, and a fourth point on it is appended to out.
// Coincident points, collinear points and non-finite input return false, and out is not cleared
// beforehand.
bool circleFourthPoint(const std::vector<double>& p1, const std::vector<double>& p2,
                       const std::vector<double>& p3, std::vector<double>& out) {
  if (p1.size() < 3 || p2.size() < 3 || p3.size() < 3) return false;
  const Eigen::Vector3d a1(p1[0], p1[1], p1[2]), a2(p2[0], p2[1], p2[2]), a3(p3[0], p3[1], p3[2]);
  if (!a1.allFinite() || !a2.allFinite() || !a3.allFinite()) return false;
  if (a1 == a2 || a1 == a3 || a2 == a3) return false;

  const Eigen::Vector3d A = a2 - a1, B = a3 - a1;
  const Eigen::Vector3d u = A / A.norm(), w = B / B.norm();
  if (u.cross(w) == Eigen::Vector3d::Zero()) return false;

  const Eigen::Vector3d e1 = u;
  const Eigen::Vector3d n = B.cross(A).normalized();
  const Eigen::Vector3d e2 = n.cross(e1);
  const double X = A.dot(e1) / 2, b1 = B.dot(e1), b2 = B.dot(e2);
  // In plane coordinates a1 is (0,0) and a2 is (|A|,0), so the centre lies at X = |A|/2. Y is
  // chosen so that the centre is as far from a3 at (b1,b2) as from a1.
  const double Y = ((b1 - X) * (b1 - X) + b2 * b2 - X * X) / (2 * b2);
  const Eigen::Vector3d C = a1 + X * e1 + Y * e2;
  const double M = (C - a1).norm();

  // The z axis follows the order a1→a2→a3, and the x axis points from the centre to a1, so angles
  // are measured from a1 in the direction of travel.
  const Eigen::Vector3d zAxis = (a2 - a1).cross(a3 - a2).normalized();
  const Eigen::Vector3d xAxis = (a1 - C) / M;
  const Eigen::Vector3d yAxis = zAxis.cross(xAxis);
  const double m[9] = {xAxis.x(), yAxis.x(), zAxis.x(), xAxis.y(), yAxis.y(),
                       zAxis.y(), xAxis.z(), yAxis.z(), zAxis.z()};
  double q[4];
  if (!matrixToQuaternion(m, q)) return false;
  const std::vector<double> rpy = rm::quaternion_to_rpy({q[0], q[1], q[2], q[3]});
  if (rpy.size() < 3) return false;
  const std::vector<double> F = {C.x(), C.y(), C.z(), rpy[0], rpy[1], rpy[2]};
  const std::vector<double> Finv = rm::pose_inverse(F);

  // Angles fall in [0, 2π), with a1 at 0.
  auto angleOf = [&](const Eigen::Vector3d& p) {
    const std::vector<double> local = rm::pose_trans(Finv, {p.x(), p.y(), p.z(), 0, 0, 0});
    double t = std::atan2(local[1], local[0]);
    if (local[1] < 0) t += 2 * M_PI;
    return t;
  };
  const double t2 = angleOf(a2), t3 = angleOf(a3);
  // For a1 = (1,0,0), a2 = (0,1,0) and a3 = (-1,0,0): C is the origin, t2 = π/2 and t3 = π. Then t
  // = 3π/2, which gives (0,-1,0), on the arc from a3 back to a1.
  const double t = t3 < t2 ? t3 / 2 : t3 / 2 + M_PI;
  const std::vector<double> point = rm::pose_trans(F, {M * std::cos(t), M * std::sin(t), 0, 0, 0, 0});
  if (point.size() < 3 || !std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2]))
    return false;
  out.insert(out.end(), point.begin(), point.begin() + 3);
  return true;
}

}  // namespace orientation_math
}  // namespace kivo_robot_namespace
