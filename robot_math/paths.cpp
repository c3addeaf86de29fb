// Circles through three points and waypoint paths along lines, arcs and spirals.
#include <algorithm>
#include <cmath>
#include <utility>

#include "internal.h"

namespace zarn {
namespace robot_math {

using namespace detail;

namespace {

constexpr double kTwoPi = 2 * kPi;

// Centre and radius of the circle through three points; false when two
// points coincide or the three lie exactly in one line.
bool centreOf(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3, Vector3d& centre,
              double& radius) {
  // The offsets from p1 divided by a power of two near the largest, so that the squares
  // below neither overflow nor underflow; the centre's offset is scaled back.
  const int scale = std::max(binaryExponentOf(Vector3d(p2 - p1)), binaryExponentOf(Vector3d(p3 - p1)));
  const Vector3d u = timesPow2(p2 - p1, -scale), v = timesPow2(p3 - p1, -scale);
  if (u.isZero(0.0) || v.isZero(0.0)) return false;
  const Vector3d e1 = u.stableNormalized(), w = v.stableNormalized();
  if (e1.cross(w).isZero(0.0)) return false;
  const Vector3d e2 = w.cross(e1).stableNormalized().cross(e1);
  // In the plane's (e1, e2) coordinates p1 is the origin, p2 is (2a, 0) and
  // p3 is (b, h); the centre (a, k) lies as far from p1 as from p3.
  const double a = u.dot(e1) / 2, b = v.dot(e1), h = v.dot(e2);
  const double k = ((b - a) * (b - a) + h * h - a * a) / (2 * h);
  if (!std::isfinite(k)) return false;
  centre = p1 + timesPow2(a * e1 + k * e2, scale);
  radius = (centre - p1).stableNorm();
  return true;
}

// The frame of the circle p1 -> p2 -> p3: origin at the centre, X towards p1,
// Z such that the points run counter-clockwise about it.
struct Circle {
  Vector3d centre;
  double radius = 0;
  Matrix3d frame;  // columns X, Y, Z

  bool build(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3) {
    if (!centreOf(p1, p2, p3, centre, radius)) return false;
    const Vector3d z = (p2 - p1).stableNormalized().cross((p3 - p2).stableNormalized()).stableNormalized();
    const Vector3d x = (p1 - centre) / radius;
    frame << x, z.cross(x), z;
    return true;
  }
  // Angle of a point about Z from p1, in [0, 2 pi).
  double angleOf(const Vector3d& p) const {
    const Vector3d local = frame.transpose() * (p - centre);
    const double a = std::atan2(local.y(), local.x());
    return a < 0 ? a + kTwoPi : a;
  }
  Vector3d pointAt(double phi) const {
    return centre + frame * Vector3d(radius * std::cos(phi), radius * std::sin(phi), 0);
  }
  // Orientation R1 turned about the circle's axis by phi.
  Vector3d follow(const Matrix3d& R1, double phi) const {
    return matrixRpy(Eigen::AngleAxisd(phi, frame.col(2)).toRotationMatrix() * R1);
  }
};

// A path of at most kMaxPathSamples entries, or none: a path that would be
// longer is refused whole, never cut.
class BoundedPath {
 public:
  // expected: the number of samples the caller's loop will take, from its span
  // and step (at most one too low). Beyond the limit by more than rounding
  // explains (or NaN) the path is refused before anything is allocated; add()
  // enforces the limit exactly.
  explicit BoundedPath(double expected)
      : ok_(expected <= static_cast<double>(kMaxPathSamples) + 1) {
    if (ok_) path_.reserve(static_cast<std::size_t>(expected) + 2);
  }
  // False, and the path refused, past the limit.
  bool add(Vec sample) {
    if (!ok_ || path_.size() >= kMaxPathSamples) {
      ok_ = false;
      return false;
    }
    path_.push_back(std::move(sample));
    return true;
  }
  bool ok() const { return ok_; }
  VectorList take() { return ok_ ? std::move(path_) : VectorList{}; }

 private:
  bool ok_;
  VectorList path_;
};

Vec concat(const Vector3d& position, const Vector3d& angles) {
  return {position[0], position[1], position[2], angles[0], angles[1], angles[2]};
}

Vector3d slerpRpy(const Vec& from, const Vec& to, double t) {
  return quaternionRpy(slerp(wxyz(poseQuaternion(from)), wxyz(poseQuaternion(to)), t));
}

}  // namespace

bool circleCenter(const std::vector<double>& p1, const std::vector<double>& p2,
                  const std::vector<double>& p3, std::vector<double>& center, double& radius) {
  if (p1.size() < 3 || p2.size() < 3 || p3.size() < 3 ||
      !allFinite(First3{p1}, First3{p2}, First3{p3}))
    return false;
  Vector3d c;
  double r;
  if (!centreOf(vec3(p1), vec3(p2), vec3(p3), c, r)) return false;
  center.assign(c.data(), c.data() + 3);
  radius = r;
  return true;
}

bool circleFourthPoint(const std::vector<double>& p1, const std::vector<double>& p2,
                       const std::vector<double>& p3, int mode, std::vector<double>& out) {
  Circle circle;
  if (!isPose(p1) || !isPose(p2) || !isPose(p3) || !allFinite(p1, p2, p3) ||
      !circle.build(vec3(p1), vec3(p2), vec3(p3)))
    return false;
  const double theta2 = circle.angleOf(vec3(p2)), theta3 = circle.angleOf(vec3(p3));
  // The middle of the rest of the circle, from p3 back to p1.
  const double phi = theta3 < theta2 ? theta3 / 2 : theta3 / 2 + kPi;
  const Vector3d position = circle.pointAt(phi);
  out.insert(out.end(), position.data(), position.data() + 3);
  Vector3d angles;
  if (mode == 0)
    angles = circle.follow(poseRotation(p1), phi);
  else if (mode == 1)
    angles = slerpRpy(p1, p3, 0.5);
  else
    return false;
  out.insert(out.end(), angles.data(), angles.data() + 3);
  return true;
}

bool calculateArcPoint(const std::vector<double>& p1, const std::vector<double>& p2,
                       const std::vector<double>& p3, int mode, double fraction, VectorList& list) {
  Circle circle;
  if (!isPose(p1) || !isPose(p2) || !isPose(p3) || !allFinite(p1, p2, p3) ||
      !(fraction >= 0 && fraction <= 1) || !circle.build(vec3(p1), vec3(p2), vec3(p3)))
    return false;
  const double theta2 = circle.angleOf(vec3(p2)), theta3 = circle.angleOf(vec3(p3));
  const double arc = kTwoPi * fraction;
  double end, via;
  if (theta3 >= theta2) {
    end = arc;
    via = theta2 < arc ? theta2 : arc / 2;
  } else {
    end = kTwoPi - arc;
    via = theta2 - kTwoPi >= -arc ? theta2 : kTwoPi - arc / 2;
  }
  list.clear();
  list.push_back(p1);
  const Matrix3d R1 = poseRotation(p1);
  if (via == theta2) {
    list.push_back(p2);
  } else if (mode == 0) {
    list.push_back(concat(circle.pointAt(via), circle.follow(R1, via)));
  } else if (mode == 1) {
    list.push_back(concat(circle.pointAt(via), slerpRpy(p1, p2, via / theta2)));
  } else {
    return false;
  }
  if (mode == 0) {
    list.push_back(concat(circle.pointAt(end), circle.follow(R1, end)));
  } else if (mode == 1) {
    // Past p3 the orientation returns towards p1's as the arc closes.
    double t = end / theta3;
    if (t > 1) t = (kTwoPi - end) / (kTwoPi - theta3);
    list.push_back(concat(circle.pointAt(end), slerpRpy(p1, p3, t)));
  } else {
    return false;
  }
  return true;
}

VectorList pathMovel(const std::vector<double>& start, double startDistance,
                     const std::vector<double>& end, double endDistance, double step) {
  if (!isPose(start) || !isPose(end) || !allFinite(start, end, startDistance, endDistance, step))
    return {};
  const Vector3d origin = vec3(start), d = vec3(end) - origin;
  const double length = d.stableNorm();
  const Eigen::Vector4d q0 = wxyz(poseQuaternion(start)), q1 = wxyz(poseQuaternion(end));
  const auto at = [&](double u) { return concat(origin + u * d, quaternionRpy(slerp(q0, q1, u))); };
  // A pure re-orientation: one pose at the start position with the end orientation.
  if (length == 0) return {at(1.0)};
  const double stop = length - endDistance;
  const bool samples = startDistance < stop;
  if (samples && !(step > 0)) return {};
  BoundedPath path(samples ? (stop - startDistance) / step + 1 : 1);
  if (!path.ok()) return {};
  for (long k = 0;; ++k) {
    const double s = startDistance + static_cast<double>(k) * step;
    if (!(s < stop)) break;
    if (!path.add(at(s / length))) return {};
  }
  path.add(at(stop / length));
  return path.take();
}

VectorList pathMovec(const std::vector<double>& start, double startDistance,
                     const std::vector<double>& via, const std::vector<double>& end,
                     double endDistance, double step) {
  if (!isPose(start) || !isPose(via) || !isPose(end) ||
      !allFinite(start, via, end, startDistance, endDistance, step))
    return {};
  const Vector3d u = vec3(via) - vec3(start), v = vec3(end) - vec3(start);
  const bool viaAtStart = u.stableNorm() < 1e-4, endAtStart = v.stableNorm() < 1e-4;
  if (viaAtStart && endAtStart) return {};
  const auto straight = [&] { return pathMovel(start, startDistance, end, endDistance, step); };
  if (viaAtStart || endAtStart) return straight();
  const Vector3d c = u.stableNormalized().cross(v.stableNormalized());
  Circle circle;
  if (c.isZero(0.0) || c.cwiseAbs().sum() < 1e-5 || !circle.build(vec3(start), vec3(via), vec3(end)))
    return straight();
  const double theta = circle.angleOf(vec3(end));
  if (!(theta > 0) || !(step > 0)) return {};
  const Eigen::Vector4d q0 = wxyz(poseQuaternion(start)), q1 = wxyz(poseQuaternion(end));
  BoundedPath path(theta / step);
  if (!path.ok()) return {};
  for (long k = 0;; ++k) {
    const double phi = static_cast<double>(k) * step;
    if (!path.add(concat(circle.pointAt(phi), quaternionRpy(slerp(q0, q1, phi / theta))))) return {};
    if (phi + step >= theta) break;
  }
  return path.take();
}

VectorList pathMoveSpiral(const std::vector<double>& start, const std::vector<double>& centre,
                          int plane, double angle, double spiral, double helix, double step) {
  if (!isPose(start) || !isPose(centre) || plane < 0 || plane > 2 ||
      !allFinite(start, centre, angle, spiral, helix, step))
    return {};
  const Vector3d p0 = vec3(start), c = vec3(centre);
  // A helper point beside the centre spans the spiral's plane with the start.
  static const int kAxes[3][2] = {{0, 1}, {1, 2}, {0, 2}};
  Vector3d m = c;
  m[kAxes[plane][0]] += 0.02;
  m[kAxes[plane][1]] += 0.02;
  if (collinear(p0, c, m)) m[plane] += 0.01;
  // The frame from unit vectors: X along u, Z along u x (m - c), Y = Z x X, so that no
  // product of lengths overflows or underflows.
  const Vector3d u = p0 - c, x = u.stableNormalized();
  const Vector3d n = x.cross((m - c).stableNormalized());
  if (u.isZero(0.0) || n.isZero(0.0)) return {};
  const Vector3d z = n.stableNormalized();
  Matrix3d R;
  R << x, z.cross(x), z;
  const double r0 = u.stableNorm(), growth = spiral / kTwoPi, rise = helix / kTwoPi;
  const auto point = [&](double a, double cosA, double sinA) {
    const double rho = r0 + growth * a;
    const Vector3d p = c + R * Vector3d(rho * cosA, rho * sinA, rise * a);
    return Vec{p[0], p[1], p[2]};
  };
  if (!(angle > 0)) return {point(angle, std::cos(-angle), std::sin(-angle))};
  if (!(step > 0)) return {};
  BoundedPath path(angle / step + 1);
  if (!path.ok()) return {};
  for (long k = 0;; ++k) {
    const double a = static_cast<double>(k) * step;
    if (!(a < angle)) break;
    if (!path.add(point(a, std::cos(a), std::sin(a)))) return {};
  }
  path.add(point(angle, std::cos(angle), std::sin(angle)));
  return path.take();
}

}  // namespace robot_math
}  // namespace zarn
