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
  // The offsets from p1 divided by a power of two when beyond the plain range, so that the
  // squares below neither overflow nor underflow; the centre's offset is scaled back.
  const int scale = scalingExponent(
      std::max(Vector3d(p2 - p1).cwiseAbs().maxCoeff(), Vector3d(p3 - p1).cwiseAbs().maxCoeff()));
  const Vector3d u = timesPow2(p2 - p1, -scale), v = timesPow2(p3 - p1, -scale);
  if (u.isZero(0.0) || v.isZero(0.0)) return false;
  const Vector3d e1 = unit(u);
  if (e1.cross(unit(v)).isZero(0.0)) return false;
  const Vector3d e2 = unit(Vector3d(v.cross(u))).cross(e1);
  // In the plane's (e1, e2) coordinates p1 is the origin, p2 is (2a, 0) and
  // p3 is (b, h); the centre (a, k) lies as far from p1 as from p3.
  const double a = u.dot(e1) / 2, b = v.dot(e1), h = v.dot(e2);
  const double k = ((b - a) * (b - a) + h * h - a * a) / (2 * h);
  if (!std::isfinite(k)) return false;
  centre = p1 + timesPow2(a * e1, scale) + timesPow2(k * e2, scale);
  radius = length(Vector3d(centre - p1));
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
    const Vector3d z = unitCross(p2 - p1, p3 - p2);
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

// The number of k = 0, 1, 2, ... for which sampled(k) holds, for a test that holds up to
// some k and never after (a sample position grows with k, and rounding keeps that order);
// kMaxPathSamples + 1 for every count beyond the limit. At most about 21 tests, so that a
// path is counted exactly, and a path too long refused, before anything is built.
template <typename Sampled>
std::size_t countSamples(Sampled sampled) {
  if (sampled(kMaxPathSamples)) return kMaxPathSamples + 1;
  std::size_t low = 0, high = kMaxPathSamples;  // sampled(high) fails; the count is in [low, high]
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (sampled(middle))
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

// A path of a number of samples counted before: empty when that is beyond kMaxPathSamples.
class BoundedPath {
 public:
  explicit BoundedPath(std::size_t count) : ok_(count <= kMaxPathSamples) {
    if (ok_) path_.reserve(count);
  }
  bool ok() const { return ok_; }
  void add(Vec sample) { path_.push_back(std::move(sample)); }
  VectorList take() { return std::move(path_); }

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
  const double length = detail::length(d);
  const Eigen::Vector4d q0 = wxyz(poseQuaternion(start)), q1 = wxyz(poseQuaternion(end));
  const auto at = [&](double u) { return concat(origin + u * d, quaternionRpy(slerp(q0, q1, u))); };
  // A pure re-orientation: one pose at the start position with the end orientation.
  if (length == 0) return {at(1.0)};
  const double stop = length - endDistance;
  const bool samples = startDistance < stop;
  if (samples && !(step > 0)) return {};
  const auto distance = [&](std::size_t k) { return startDistance + static_cast<double>(k) * step; };
  const std::size_t count = samples ? countSamples([&](std::size_t k) { return distance(k) < stop; }) : 0;
  BoundedPath path(count + 1);
  if (!path.ok()) return {};
  for (std::size_t k = 0; k < count; ++k) path.add(at(distance(k) / length));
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
  const bool viaAtStart = length(u) < 1e-4, endAtStart = length(v) < 1e-4;
  if (viaAtStart && endAtStart) return {};
  const auto straight = [&] { return pathMovel(start, startDistance, end, endDistance, step); };
  if (viaAtStart || endAtStart) return straight();
  const Vector3d c = unit(u).cross(unit(v));
  Circle circle;
  if (c.isZero(0.0) || c.cwiseAbs().sum() < 1e-5 || !circle.build(vec3(start), vec3(via), vec3(end)))
    return straight();
  const double theta = circle.angleOf(vec3(end));
  if (!(theta > 0) || !(step > 0)) return {};
  const Eigen::Vector4d q0 = wxyz(poseQuaternion(start)), q1 = wxyz(poseQuaternion(end));
  // Sampling stops after the first angle phi with phi + step >= theta.
  const auto angle = [&](std::size_t k) { return static_cast<double>(k) * step; };
  const std::size_t count = countSamples([&](std::size_t k) { return angle(k) + step < theta; }) + 1;
  BoundedPath path(count);
  if (!path.ok()) return {};
  for (std::size_t k = 0; k < count; ++k) {
    const double phi = angle(k);
    path.add(concat(circle.pointAt(phi), quaternionRpy(slerp(q0, q1, phi / theta))));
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
  // X along u, Z along n = u x (m - c), Y along n x u; the factors scaled down first so that
  // no product of lengths overflows or underflows.
  const Vector3d u = p0 - c, s = scaledDown(u);
  const Vector3d n = s.cross(scaledDown(m - c));
  if (u.isZero(0.0) || n.isZero(0.0)) return {};
  Matrix3d R;
  R << unit(s), unit(Vector3d(n.cross(s))), unit(n);
  const double r0 = length(u), growth = spiral / kTwoPi, rise = helix / kTwoPi;
  const auto point = [&](double a, double cosA, double sinA) {
    const double rho = r0 + growth * a;
    const Vector3d p = c + R * Vector3d(rho * cosA, rho * sinA, rise * a);
    return Vec{p[0], p[1], p[2]};
  };
  if (!(angle > 0)) return {point(angle, std::cos(-angle), std::sin(-angle))};
  if (!(step > 0)) return {};
  const auto at = [&](std::size_t k) { return static_cast<double>(k) * step; };
  const std::size_t count = countSamples([&](std::size_t k) { return at(k) < angle; });
  BoundedPath path(count + 1);
  if (!path.ok()) return {};
  for (std::size_t k = 0; k < count; ++k) {
    const double a = at(k);
    path.add(point(a, std::cos(a), std::sin(a)));
  }
  path.add(point(angle, std::cos(angle), std::sin(angle)));
  return path.take();
}

}  // namespace robot_math
}  // namespace zarn
