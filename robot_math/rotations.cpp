// Rotation conventions, conversions between angles, matrices and quaternions,
// and the small vector helpers.
#include <algorithm>
#include <cmath>

#include "internal.h"

namespace zarn {
namespace robot_math {

namespace detail {

Matrix3d rpyMatrix(double rx, double ry, double rz) {
  const double cx = std::cos(rx), sx = std::sin(rx);
  const double cy = std::cos(ry), sy = std::sin(ry);
  const double cz = std::cos(rz), sz = std::sin(rz);
  Matrix3d R;
  R << cy * cz, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz,
       cy * sz, sx * sy * sz + cx * cz, cx * sy * sz - sx * cz,
       -sy,     sx * cy,                cx * cy;
  return R;
}

namespace {
// The extraction rule on the entries it needs.
Vector3d rpyFromEntries(double r00, double r10, double r20, double r21, double r22,
                        double r01, double r11) {
  const double pitch = std::atan2(-r20, std::hypot(r00, r10));
  if (std::abs(pitch) > kPitchLimit) return {0.0, pitch, std::atan2(-r01, r11)};
  return {std::atan2(r21, r22), pitch, std::atan2(r10, r00)};
}
}  // namespace

Vector3d matrixRpy(const Matrix3d& R) {
  return rpyFromEntries(R(0, 0), R(1, 0), R(2, 0), R(2, 1), R(2, 2), R(0, 1), R(1, 1));
}

Vector3d quaternionRpy(double w, double x, double y, double z) {
  // The rule reads ratios of the entries only, so all of them may be divided by the same
  // positive number: a quaternion longer than 1 is scaled to below 1, with 1 / 2^(2e) in
  // place of each 1, so that its squares do not overflow.
  const int e = std::max(0, binaryExponentOf(Eigen::Vector4d(w, x, y, z)));
  w = std::ldexp(w, -e), x = std::ldexp(x, -e), y = std::ldexp(y, -e), z = std::ldexp(z, -e);
  const double one = std::ldexp(1.0, -2 * e);
  return rpyFromEntries(one - 2 * (y * y + z * z), 2 * (w * z + x * y), 2 * (x * z - w * y),
                        2 * (y * z + w * x), one - 2 * (x * x + y * y), 2 * (x * y - w * z),
                        one - 2 * (x * x + z * z));
}

Vec makePose(const Vector3d& t, const Matrix3d& R) {
  const Vector3d a = matrixRpy(R);
  return {t[0], t[1], t[2], a[0], a[1], a[2]};
}

Eigen::Quaterniond rpyQuaternion(double rx, double ry, double rz) {
  // Closed form of AngleAxis(rz, Z) * AngleAxis(ry, Y) * AngleAxis(rx, X).
  const double cx = std::cos(rx / 2), sx = std::sin(rx / 2);
  const double cy = std::cos(ry / 2), sy = std::sin(ry / 2);
  const double cz = std::cos(rz / 2), sz = std::sin(rz / 2);
  Eigen::Quaterniond q(cz * cy * cx + sz * sy * sx, cz * cy * sx - sz * sy * cx,
                       cz * sy * cx + sz * cy * sx, sz * cy * cx - cz * sy * sx);
  q.normalize();
  return q;
}

Eigen::Vector4d slerp(const Eigen::Vector4d& q1, Eigen::Vector4d q2, double t) {
  // The single-precision value of 0.99995: above it the arc is treated as straight.
  constexpr double kLinear = 0.9999499917030334;
  double d = q1.dot(q2);
  if (d < 0) {
    q2 = -q2;
    d = -d;
  }
  double a = 1 - t, b = t;
  if (!(d > kLinear)) {
    const double s = std::sqrt(1 - d * d);
    const double theta = std::atan2(s, d);
    a = std::sin((1 - t) * theta) / s;
    b = std::sin(t * theta) / s;
  }
  // A zero sum stays zero.
  return unit(a * q1 + b * q2);
}

namespace {
// x * 2^e with the exponent kept apart from the double, so that no product of two doubles
// overflows or underflows.
struct Scaled {
  double m;
  int e;
};
Scaled product(double a, double b) {
  int ea = 0, eb = 0;
  const double ma = std::frexp(a, &ea), mb = std::frexp(b, &eb);
  return {ma * mb, ea + eb};
}
// x - y on the larger exponent; a zero operand brings no exponent.
Scaled difference(Scaled x, Scaled y) {
  if (x.m == 0) return {-y.m, y.e};
  if (y.m == 0) return x;
  const int e = std::max(x.e, y.e);
  return {std::ldexp(x.m, x.e - e) - std::ldexp(y.m, y.e - e), e};
}
// |x| < limit, for a positive limit.
bool below(Scaled x, double limit) {
  int el = 0;
  const double ml = std::frexp(limit, &el);
  return std::abs(std::ldexp(x.m, x.e - el)) < ml;
}
}  // namespace

bool collinear(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3) {
  Vector3d u = p2 - p1, v = p3 - p1;
  // A difference of coordinates near the largest double may overflow: then the halves are
  // subtracted and each product's exponent raised by two.
  int extra = 0;
  if (!u.allFinite() || !v.allFinite()) {
    u = p2 / 2 - p1 / 2, v = p3 / 2 - p1 / 2;
    extra = 2;
  }
  for (int k = 0; k < 3; ++k) {
    const int i = (k + 1) % 3, j = (k + 2) % 3;
    Scaled c = difference(product(u[i], v[j]), product(u[j], v[i]));
    c.e += extra;
    if (!below(c, 0.001)) return false;
  }
  return true;
}

}  // namespace detail

using namespace detail;

void eulerToRotation(const double* rpy, double R[3][3]) {
  if (!rpy || !R) return;
  const Matrix3d M = eulerToRotationMatrix(rpy[0], rpy[1], rpy[2]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[i][j] = M(i, j);
}

Eigen::Matrix3d eulerToRotationMatrix(double rx, double ry, double rz) {
  if (!allFinite(rx, ry, rz)) return Matrix3d::Constant(kNaN);
  return rpyMatrix(rx, ry, rz);
}

std::vector<double> RotationToEuler(const Eigen::Matrix3d& R) {
  if (!finite(R)) return nans(3);
  const Vector3d a = matrixRpy(R);
  return {a[0], a[1], a[2]};
}

std::vector<double> rpy_to_quaternion(const std::vector<double>& rpy) {
  if (rpy.size() != 3) return zeros(4);
  if (!finite(rpy)) return nans(4);
  const Eigen::Quaterniond q = rpyQuaternion(rpy[0], rpy[1], rpy[2]);
  return {q.w(), q.x(), q.y(), q.z()};
}

std::vector<double> quaternion_to_rpy(const std::vector<double>& q) {
  if (q.size() != 4) return zeros(3);
  if (!finite(q)) return nans(3);
  const Vector3d a = quaternionRpy(q[0], q[1], q[2], q[3]);
  return {a[0], a[1], a[2]};
}

double SIGN(double x) { return x >= 0 ? 1.0 : -1.0; }

double NORM(double a, double b, double c, double d) {
  if (!allFinite(a, b, c, d)) return kNaN;
  // sqrt(a^2 + b^2 + c^2 + d^2), summed in this order, on the values scaled as length() does.
  const int e = scalingExponentOf(Eigen::Vector4d(a, b, c, d));
  a = std::ldexp(a, -e), b = std::ldexp(b, -e), c = std::ldexp(c, -e), d = std::ldexp(d, -e);
  return std::ldexp(std::sqrt(a * a + b * b + c * c + d * d), e);
}

int MatrixToQuaternion(const double* m, std::vector<double>& out) {
  if (!m || !finite(m, 9)) return 0;
  const double r00 = m[0], r01 = m[1], r02 = m[2];
  const double r10 = m[3], r11 = m[4], r12 = m[5];
  const double r20 = m[6], r21 = m[7], r22 = m[8];
  double q[4] = {(1 + r00 + r11 + r22) / 4, (1 + r00 - r11 - r22) / 4,
                 (1 - r00 + r11 - r22) / 4, (1 - r00 - r11 + r22) / 4};
  for (double& c : q) c = std::sqrt(c < 0 ? 0.0 : c);
  // The largest candidate fixes the signs of the others; ties go to the
  // earlier one, and a NaN entry makes none the largest.
  if (q[0] >= q[1] && q[0] >= q[2] && q[0] >= q[3]) {
    q[1] *= SIGN(r21 - r12);
    q[2] *= SIGN(r02 - r20);
    q[3] *= SIGN(r10 - r01);
  } else if (q[1] > q[0] && q[1] >= q[2] && q[1] >= q[3]) {
    q[0] *= SIGN(r21 - r12);
    q[2] *= SIGN(r10 + r01);
    q[3] *= SIGN(r02 + r20);
  } else if (q[2] > q[0] && q[2] > q[1] && q[2] >= q[3]) {
    q[0] *= SIGN(r02 - r20);
    q[1] *= SIGN(r10 + r01);
    q[3] *= SIGN(r21 + r12);
  } else if (q[3] > q[0] && q[3] > q[1] && q[3] > q[2]) {
    q[0] *= SIGN(r10 - r01);
    q[1] *= SIGN(r20 + r02);
    q[2] *= SIGN(r21 + r12);
  } else {
    return 0;
  }
  const double n = NORM(q[0], q[1], q[2], q[3]);
  for (double c : q) out.push_back(c / n);
  return 0;
}

std::vector<double> slerp_interp(const std::vector<double>& q1, const std::vector<double>& q2,
                                 double t) {
  if (q1.size() < 4 || q2.size() < 4) return zeros(4);
  if (!finite(q1.data(), 4) || !finite(q2.data(), 4) || !finite(t)) return nans(4);
  const Eigen::Vector4d q = slerp(Eigen::Vector4d(q1.data()), Eigen::Vector4d(q2.data()), t);
  return {q[0], q[1], q[2], q[3]};
}

std::vector<double> axisAngleToEuler(const std::vector<double>& axis, double angle) {
  if (axis.size() < 3) return zeros(3);
  if (!allFinite(First3{axis}, angle)) return nans(3);
  Vector3d a = vec3(axis);
  const double length = detail::length(a);
  double theta = angle;
  if (angle == 0.0) {
    // A rotation vector: its length is the angle.
    theta = length;
    a = unit(a);
  } else if (angle < 1e-10) {
    a = Vector3d::UnitX();
  } else {
    if (length == 0.0) return zeros(3);
    a /= length;
  }
  if (theta < 1e-6) return zeros(3);
  const Vector3d r = matrixRpy(Eigen::AngleAxisd(theta, a).toRotationMatrix());
  return {r[0], r[1], r[2]};
}

Eigen::Affine3d to_matrix(const std::vector<double>& pose) {
  Eigen::Affine3d T = Eigen::Affine3d::Identity();
  if (!isPose(pose)) return T;
  if (!finite(pose)) {
    T.linear().setConstant(kNaN);
    T.translation().setConstant(kNaN);
    return T;
  }
  T.linear() = poseQuaternion(pose).toRotationMatrix();
  T.translation() = vec3(pose);
  return T;
}

std::vector<double> from_matrix(const Eigen::Affine3d& T) {
  // The polar decomposition leaves its factors unwritten for non-finite input.
  if (!finite(T.matrix().topRows<3>())) return nans(6);
  const Eigen::Quaterniond q(Matrix3d(T.rotation()));
  const Vector3d a = quaternionRpy(q.w(), q.x(), q.y(), q.z());
  const Vector3d t = T.translation();
  return {t[0], t[1], t[2], a[0], a[1], a[2]};
}

std::vector<double> cross(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() < 3 || b.size() < 3) return zeros(3);
  if (!allFinite(First3{a}, First3{b})) return nans(3);
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::vector<double> cross_product(const std::vector<double>& a, const std::vector<double>& b) {
  return cross(a, b);
}

std::vector<double> sub(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() < 3 || b.size() < 3) return zeros(3);
  if (!allFinite(First3{a}, First3{b})) return nans(3);
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

std::vector<double> div_num(const std::vector<double>& a, double s) {
  if (a.size() < 3) return zeros(3);
  if (!allFinite(First3{a}, s)) return nans(3);
  return {a[0] / s, a[1] / s, a[2] / s};
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() < 3 || b.size() < 3) return 0.0;
  if (!allFinite(First3{a}, First3{b})) return kNaN;
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double norm(const std::vector<double>& a) {
  if (a.size() < 3) return 0.0;
  if (!finite(First3{a})) return kNaN;
  return length(vec3(a));
}

bool arePointsCollinear(const std::vector<double>& p1, const std::vector<double>& p2,
                        const std::vector<double>& p3) {
  if (p1.size() < 3 || p2.size() < 3 || p3.size() < 3 ||
      !allFinite(First3{p1}, First3{p2}, First3{p3}))
    return false;
  return collinear(vec3(p1), vec3(p2), vec3(p3));
}

double angleBetweenVectors(const Eigen::Vector3d& u, const Eigen::Vector3d& v) {
  if (!allFinite(u, v)) return kNaN;
  // Unit vectors by the scaled normalisation: exact at any magnitude, subnormal components
  // and lengths beyond the largest double included.
  const Vector3d a = unit(u), b = unit(v);
  // A zero vector counts as perpendicular (the arc cosine of a zero dot product).
  if (a.isZero(0.0) || b.isZero(0.0)) return kPi / 2;
  // Twice the angle whose tangent is |a - b| / |a + b| (unit a, b): accurate over the whole
  // range, exactly 0 for one direction and exactly pi for opposite ones.
  return 2 * std::atan2((a - b).norm(), (a + b).norm());
}

}  // namespace robot_math
}  // namespace zarn
