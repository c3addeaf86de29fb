// Helpers shared by the robot math translation units; not installed.
// Note: Eigen's normalized() leaves a zero vector as it is; the algorithms rely
// on that wherever a length may be zero.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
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

// Non-finite input: one check serves every function. A function without a
// failure channel answers with NaN in every value it computes; one with a bool,
// a code or an empty result refuses.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline Vec nans(std::size_t n) { return Vec(n, kNaN); }
inline bool finite(double v) { return std::isfinite(v); }
inline bool finite(const double* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}
inline bool finite(const Vec& v) { return finite(v.data(), v.size()); }
template <std::size_t N>
bool finite(const std::array<double, N>& v) { return finite(v.data(), N); }
template <typename Derived>
bool finite(const Eigen::DenseBase<Derived>& m) { return m.allFinite(); }
inline bool finite(const VectorList& list) {
  for (const auto& v : list)
    if (!finite(v)) return false;
  return true;
}
// The first three values of a vector known to hold at least three.
struct First3 {
  const Vec& v;
};
inline bool finite(First3 p) { return finite(p.v.data(), 3); }
// The coordinates read of each point (its first three, or fewer when shorter).
inline bool finitePoints(const VectorList& points) {
  for (const auto& p : points)
    if (!finite(p.data(), p.size() < 3 ? p.size() : 3)) return false;
  return true;
}
// Every argument finite (each whole: callers pass the elements a function reads).
template <typename... Args>
bool allFinite(const Args&... args) {
  return (finite(args) && ...);
}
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
// Magnitudes: no length is computed by squaring raw values, whose squares overflow beyond
// about 1e154 and underflow below about 1e-154. Lengths come from length() and unit vectors
// from unit(); other computations divide their input by a power of two 2^e
// (timesPow2(x, -e)) and multiply the result back. Dividing and multiplying by a power of two
// is exact, so the answer is the plain formula's answer, scaled.
// The exponent e with largest / 2^e in [0.5, 1); 0 for 0.
inline int binaryExponent(double largest) {
  int e = 0;
  std::frexp(largest, &e);
  return e;
}
template <typename Derived>
int binaryExponentOf(const Eigen::MatrixBase<Derived>& m) {
  return m.size() == 0 ? 0 : binaryExponent(m.cwiseAbs().maxCoeff());
}
// Values whose largest magnitude lies within 2^-500 .. 2^500 are not scaled at all: a few of
// their squares or pairwise products summed neither overflow nor turn subnormal, so ordinary
// input keeps the plain formula's bits. Beyond that range, the exponent that brings the
// largest magnitude into [0.5, 1).
// A computation that squares squares (normal equations solved by QR) passes a narrower limit.
constexpr int kPlainExponentLimit = 500;
inline int scalingExponent(double largest, int limit = kPlainExponentLimit) {
  const int e = binaryExponent(largest);
  return std::abs(e) <= limit ? 0 : e;
}
template <typename Derived>
int scalingExponentOf(const Eigen::MatrixBase<Derived>& m, int limit = kPlainExponentLimit) {
  return m.size() == 0 ? 0 : scalingExponent(m.cwiseAbs().maxCoeff(), limit);
}
// The largest magnitude among the components of of(item) over a list's items, and `at_least`.
template <typename List, typename Of>
double largestMagnitude(const List& items, Of of, double at_least = 0) {
  for (const auto& item : items) at_least = std::max(at_least, of(item).cwiseAbs().maxCoeff());
  return at_least;
}
// v * 2^e as ldexp gives it. Where 2^e is itself a double (e from -1074 to 1023) a product
// with it is that value (one rounding, only where the result leaves the normal range) and
// costs far less than a call per value.
class Pow2 {
 public:
  explicit Pow2(int e)
      : e_(e), product_(e >= -1074 && e <= 1023), factor_(product_ ? std::ldexp(1.0, e) : 0.0) {}
  double operator()(double v) const { return product_ ? v * factor_ : std::ldexp(v, e_); }

 private:
  int e_;
  bool product_;
  double factor_;
};
template <typename Derived>
auto timesPow2(const Eigen::MatrixBase<Derived>& m, int e) {
  return m.unaryExpr(Pow2(e));
}
// |v|: sqrt of the sum of squares (Eigen's norm()), on v scaled as above.
template <typename Derived>
double length(const Eigen::MatrixBase<Derived>& v) {
  const int e = scalingExponentOf(v);
  if (e == 0) return v.norm();
  return std::ldexp(timesPow2(v, -e).eval().norm(), e);
}
// v / |v| (Eigen's normalized(): a zero vector stays zero), on v scaled as above.
template <typename Derived>
typename Derived::PlainObject unit(const Eigen::MatrixBase<Derived>& v) {
  const int e = scalingExponentOf(v);
  if (e == 0) return v.normalized();
  return timesPow2(v, -e).eval().normalized();
}
// v divided by the power of two of scalingExponentOf(v): v itself on ordinary input.
inline Vector3d scaledDown(const Vector3d& v) { return timesPow2(v, -scalingExponentOf(v)); }
// The direction of a x b (unit length, or zero): each factor scaled down on its own (the
// direction does not change), the product made unit as above.
inline Vector3d unitCross(const Vector3d& a, const Vector3d& b) {
  return unit(Vector3d(scaledDown(a).cross(scaledDown(b))));
}
// Every component of (p2 - p1) x (p3 - p1) below 0.001 in magnitude. Each product is formed
// from the factors' mantissas with its exponent kept apart, so that neither a long distance
// (an overflow) nor a short one beside a long one (an underflow) changes the decision; on
// ordinary input it is the plain formula's decision.
bool collinear(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3);
// The plane nearest to at least 3 points (3 finite coordinates each) in geometric distances,
// u . P = offset, through their centroid. The centring takes out any offset the points share,
// so u does not depend on it. False when the points lie on one line or at one spot (their
// spread across their best line no more than sqrt(N) times their largest distance from the
// plane, or the rounding along the normal or across the line).
struct BestPlane {
  int exponent = 0;   // the values below are those of the points divided by 2^exponent
  Vector3d normal;    // u, unit length
  double offset = 0;  // u . centroid
  double rms = 0;     // the RMS of the points' distances from the plane (over N)
  // The offset's noise: its standard error (from the residuals) times the 1% point of
  // Student's t capped at 5, or the rounding of the fit, whichever is larger. An offset at or
  // below it does not tell the plane from one through the origin.
  double originBound = 0;
};
bool fitBestPlane(const VectorList& points, BestPlane& fit);
// Angle-axis vector of a rotation matrix (length in [0, pi]).
Vector3d rotationVector(const Matrix3d& R);

}  // namespace detail
}  // namespace robot_math
}  // namespace zarn
