// Planes, boxes, plane fits, wrenches and mass properties.
#include <limits>
#include <random>

#include <Eigen/Eigenvalues>

#include "robot_math/math_testing.h"

namespace {

using Array3 = std::array<double, 3>;
using Array9 = std::array<double, 9>;

Matrix3d asMatrix(const Array9& a) { return Eigen::Map<const Matrix3d>(a.data()); }
Vec unit(const Vec& n) {
  const Vector3d u = posOf(n).normalized();
  return {u.x(), u.y(), u.z()};
}

TEST(Cubic, IdentityPlanesAndContainment) {
  const double pose[6] = {0, 0, 0, 0, 0, 0}, size[3] = {2, 4, 6};
  double planes[6][4];
  for (auto& row : planes)
    for (double& v : row) v = 99;  // overwritten, not accumulated
  rm::getCubic(pose, size, planes);
  const double expected[6][4] = {{-1, 0, 0, -1}, {0, -1, 0, -2}, {0, 0, -1, -3},
                                 {1, 0, 0, -1},  {0, 1, 0, -2},  {0, 0, 1, -3}};
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(planes[i][k], expected[i][k]) << i << "," << k;
  const double onFace[3] = {1, 0, 0}, beyond[3] = {1.0001, 0, 0};
  EXPECT_EQ(rm::isIncludeCubic(planes, onFace), 1);
  EXPECT_EQ(rm::isIncludeCubic(planes, beyond), -1);
  EXPECT_EQ(rm::isIncludeCubic(planes, nullptr), 0);
  EXPECT_EQ(rm::getPlaneDistance(planes[3], beyond), 1.0001 - 1);
  EXPECT_EQ(rm::getPlaneDistance(nullptr, beyond), 0);
}

TEST(Cubic, RotatedBoxContainsItsLocalBox) {
  const double pose[6] = {1, 2, 3, 0.3, -0.2, 0.5}, size[3] = {0.4, 0.6, 1.0};
  double planes[6][4];
  rm::getCubic(pose, size, planes);
  const Matrix3d R = rpyRef(pose[3], pose[4], pose[5]);
  struct Case { Vector3d local; int inside; };
  const Case cases[] = {
      {{0, 0, 0}, 1},       {{0.19, -0.29, 0.49}, 1}, {{-0.19, 0.29, -0.49}, 1},
      {{0.21, 0, 0}, -1},   {{0, -0.31, 0}, -1},      {{0, 0, 0.51}, -1},
      {{-0.21, 0.3, 0}, -1},
  };
  for (const auto& c : cases) {
    const Vector3d P = Vector3d(1, 2, 3) + R * c.local;
    EXPECT_EQ(rm::isIncludeCubic(planes, P.data()), c.inside) << c.local.transpose();
  }
}

TEST(PlaneFromPose, Table) {
  const Vec plane = rm::calculatePlaneFromPose(Vec(6, 0.0), 0.1);
  EXPECT_TRUE(VecNear(plane, {0, 0, -1, 0.1}, 1e-15));
  const double inner[3] = {0, 0, 0.2};
  EXPECT_NEAR(rm::getPlaneDistance(plane.data(), inner), -0.1, 1e-15);
  // Tilted pose: the plane holds every point offset along the pose's Z axis.
  const Vec p{1, 2, 3, 0.4, -0.3, 1.2};
  const Vec tilted = rm::calculatePlaneFromPose(p, 0.25);
  const Matrix3d R = rotOf(p);
  for (const Vector3d& local : {Vector3d(0, 0, 0.25), Vector3d(3, -2, 0.25)}) {
    const Vector3d P = posOf(p) + R * local;
    EXPECT_NEAR(rm::getPlaneDistance(tilted.data(), P.data()), 0, 1e-14);
  }
  EXPECT_TRUE(VecNear(rm::calculatePlaneFromPose({1, 2, 3}, 0.1), {0, 0, 0, 0}, 0));
}

TEST(PlaneFromDisplacement, PlaneAndItsPose) {
  EXPECT_TRUE(VecNear(rm::calculatePlaneFromReferenceDisplacement({0, 0, 1}, 0.2, 0.3, false), {0, 0, 1, 0.5}, 1e-15));
  EXPECT_TRUE(VecNear(rm::calculatePlaneFromReferenceDisplacement({0, 0, 1}, 0.2, 0.3, true), {0, 0, 1, -0.5}, 1e-15));
  EXPECT_TRUE(VecNear(rm::getPlanePose({0, 0, 2}, 0.2, 0.3, true), {0, 0, 0.5, 0, 0, 0}, 1e-15));
  EXPECT_TRUE(VecNear(rm::getPlanePose({0, 0, 1}, 0.2, 0.3, false), {0, 0, -0.5, 0, 0, 0}, 1e-15));
  // The pose lies on the plane built from the same arguments, Z along the normal,
  // also for a normal along X (the Y-based branch).
  for (const Vec& n : {Vec{1, 0, 0}, Vec{0.6, 0, 0.8}, Vec{-1, 2, 2}}) {
    for (bool flag : {false, true}) {
      SCOPED_TRACE(show(n));
      const Vec pose = rm::getPlanePose(n, 0.2, 0.3, flag);
      Vec plane = rm::calculatePlaneFromReferenceDisplacement(unit(n), 0.2, 0.3, flag);
      EXPECT_NEAR(rm::getPlaneDistance(plane.data(), pose.data()), 0, 1e-14);
      EXPECT_TRUE(MatNear(rotOf(pose).col(2), posOf(n).normalized(), 1e-14));
      EXPECT_NEAR(rotOf(pose).determinant(), 1, 1e-14);
    }
  }
  EXPECT_TRUE(VecNear(rm::getPlanePose({0, 0, 0}, 0.2, 0.3, true), Vec(6, 0.0), 0));
  EXPECT_TRUE(VecNear(rm::getPlanePose({0, 1}, 0.2, 0.3, true), Vec(6, 0.0), 0));
}

TEST(FitPlaneToPoints, NormalsAwayFromOrigin) {
  const rm::VectorList up{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  const rm::VectorList down{{0, 0, -1}, {1, 0, -1}, {0, 1, -1}, {1, 1, -1}};
  EXPECT_TRUE(MatNear(rm::fitPlaneToPoints(up), Vector3d(0, 0, 1), 1e-12));
  EXPECT_TRUE(MatNear(rm::fitPlaneToPoints(down), Vector3d(0, 0, -1), 1e-12));
  // A tilted plane through (1, 1, 1) with normal (1, 2, 2) / 3.
  const Vector3d n(1.0 / 3, 2.0 / 3, 2.0 / 3), u = Vector3d(2, -1, 0).normalized(), v = n.cross(u);
  rm::VectorList tilted;
  for (double a : {-1.0, 0.5, 2.0})
    for (double b : {-0.5, 1.0}) {
      const Vector3d p = Vector3d(1, 1, 1) + a * u + b * v;
      tilted.push_back({p.x(), p.y(), p.z()});
    }
  EXPECT_TRUE(MatNear(rm::fitPlaneToPoints(tilted), n, 1e-12));
  EXPECT_TRUE(rm::fitPlaneToPoints({}).isZero(0));
  EXPECT_TRUE(rm::fitPlaneToPoints({{0, 0, 1}, {1, 0}, {0, 1, 1}}).isZero(0));
}

TEST(DefinePlane, Table) {
  struct Case { const char* name; rm::VectorList points; Vec reference; bool ok; Vec plane; double tol = 1e-12; };
  const rm::VectorList three{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  const Case cases[] = {
      {"reference up", three, {0, 0, 1}, true, {0, 0, 1, -1}, 0},
      {"reference down", three, {0, 0, -1}, true, {0, 0, -1, 1}, 0},
      {"scattered about the origin", {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}}, {0, 0, 1}, false, {}},
      {"two points", {{0, 0, 1}, {1, 0, 1}}, {0, 0, 1}, false, {}},
      {"first point of 4", {{0, 0, 1, 0}, {1, 0, 1}, {0, 1, 1}}, {0, 0, 1}, false, {}},
      {"later point short", {{0, 0, 1}, {1, 0, 1}, {0, 1}}, {0, 0, 1}, false, {}},
      {"reference short", three, {0, 1}, false, {}},
      // Coordinates whose squares overflow or underflow: the fit stays finite, or refuses.
      {"one coordinate of 1e160", {{1e160, 0, 1}, {0, 1, 1}, {0, 0, 1}}, {0, 0, 1}, true, {0, 0, 1, -1}},
      {"plane z = 1e-200 through points of 1e160", {{1e160, 0, 1e-200}, {0, 1e160, 1e-200}, {0, 0, 1e-200}},
       {0, 0, 1}, true, {0, 0, 1e200, -1}},
      {"coordinates of 1e-170", {{1e-170, 0, 1}, {0, 1e-170, 1}, {0, 0, 1}, {1e-170, 1e-170, 1}}, {0, 0, -1}, true,
       {0, 0, -1, 1}},
      {"plane z = 1e-170 through points of 1e-170", {{1e-170, 0, 1e-170}, {0, 1e-170, 1e-170}, {0, 0, 1e-170}},
       {0, 0, 1}, true, {0, 0, 1e170, -1}},
      {"steep plane through the origin, points of 1e170",
       {{0.05, 0, 0}, {0, 0.05, 1e170}, {-0.05, 0, 0}, {0, -0.05, -1e170}}, {0, 0, 1}, false, {}},
      {"plane so near the origin that n overflows", {{1, 0, 1e-320}, {0, 1, 1e-320}, {0, 0, 1e-320}}, {0, 0, 1},
       false, {}},
      {"plane so far from the origin that n underflows", {{1e308, 0, 1e308}, {0, 1e308, 1e308}, {0, 0, 1e308}},
       {0, 0, 1}, false, {}},
      // n . P + 1 = 0 holds no plane through the origin: the points do not determine n.
      {"plane z = 0 through the origin", {{0.3, -0.2, 0}, {0.5, -0.2, 0}, {0.3, 0.2, 0}, {0.5, 0.2, 0}}, {0, 0, 1},
       false, {}},
      {"tilted plane z = x through the origin", {{1, 0, 1}, {0, 1, 0}, {1, 1, 1}, {2, -1, 2}}, {0, 0, 1}, false, {}},
      {"points on one line", {{1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}}, {0, 0, 1}, false, {}},
      // The best plane z = 1 misses every point by 0.8: n . P + 1 has a mean square of 0.64, and
      // its offset of 1 lies within 5 standard errors (0.8) of 0.
      {"saddle about z = 1", {{1, 1, 1.8}, {-1, 1, 0.2}, {-1, -1, 1.8}, {1, -1, 0.2}}, {0, 0, 1}, false, {}},
      // A measured plane 2 mm from the origin with 1 um of noise still fits: z = 0.002.
      {"noisy plane near the origin",
       {{0.3, -0.2, 0.002 + 1e-6}, {0.5, -0.2, 0.002 - 1e-6}, {0.3, 0.2, 0.002 - 1e-6}, {0.5, 0.2, 0.002 + 1e-6}},
       {0, 0, 1}, true, {0, 0, 500, -1}, 1e-5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vec plane{7, 7, 7, 7, 7};
    EXPECT_EQ(rm::definePlane(c.points, c.reference, plane), c.ok);
    if (c.ok) {
      // Relative to the plane's size: n is 1e200 long in one row.
      const double size = std::max(1.0, posOf(c.plane).cwiseAbs().maxCoeff());
      EXPECT_TRUE(VecNear(Vec(plane.begin(), plane.begin() + 4), c.plane, c.tol * size));
      EXPECT_EQ(plane[4], 7);
    } else {
      EXPECT_EQ(plane, Vec(5, 7.0));
    }
  }
  Vec empty;
  EXPECT_TRUE(rm::definePlane(three, {0, 0, 1}, empty));
  EXPECT_TRUE(VecNear(empty, {0, 0, 1, -1}, 1e-12));
}

// Point sets built on a known plane, with or without noise. A fit must be a plane that every
// point lies on within the points' own largest residual about their best plane (found here in
// long double) and rounding; a refusal leaves the plane untouched.
enum class FitExpected { Fit, Refuse, Either };
struct PlaneRow {
  std::string name;
  rm::VectorList points;
  FitExpected outcome;
  Vector3d normal = Vector3d::Zero();  // when set, a fit's normal lies within normalTol of it
  double normalTol = 0;
};

// Uniform in [-1, 1) from the raw generator: the same values with every standard library.
struct UniformNoise {
  std::mt19937_64 engine;
  explicit UniformNoise(unsigned seed) : engine(seed) {}
  double operator()() { return static_cast<double>(engine() >> 11) * 0x1p-52 - 1; }
};

Vec pointOf(const Vector3d& v) { return {v.x(), v.y(), v.z()}; }

// Points of the plane n . P = h on a k x k grid of the given width, centred where the plane
// meets the normal through `near`.
rm::VectorList gridOnPlane(Vector3d n, double h, const Vector3d& near, double width, int k) {
  n.normalize();
  const Vector3d e1 = n.unitOrthogonal(), e2 = n.cross(e1), centre = near + (h - n.dot(near)) * n;
  rm::VectorList points;
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j)
      points.push_back(pointOf(centre + width * ((i / (k - 1.0) - 0.5) * e1 + (j / (k - 1.0) - 0.5) * e2)));
  return points;
}

// `count` points over a square `width` wide around (centre, 0, h), z disturbed by up to `noise`.
rm::VectorList noisyTable(double h, double noise, unsigned seed, int count = 12, double width = 0.4, double centre = 0.5) {
  UniformNoise random(seed);
  rm::VectorList points;
  for (int i = 0; i < count; ++i) {
    const double x = centre + width / 2 * random(), y = width / 2 * random();
    points.push_back({x, y, h + noise * random()});
  }
  return points;
}

// The four corners of a 0.5 m table centred 1 m out along X, h from the base, each lifted by
// its value of `lift`.
rm::VectorList tableCorners(double h, const std::array<double, 4>& lift) {
  rm::VectorList points;
  for (int i = 0; i < 4; ++i) points.push_back({i < 2 ? 0.75 : 1.25, i % 2 ? 0.25 : -0.25, h + lift[i]});
  return points;
}
// Four lifts of up to `noise`, drawn from `seed`.
std::array<double, 4> randomLift(double noise, unsigned seed) {
  UniformNoise random(seed);
  std::array<double, 4> lift;
  for (double& z : lift) z = noise * random();
  return lift;
}

using Vector3l = Eigen::Matrix<long double, 3, 1>;
// The largest distance of the points from their best plane, in long double.
long double bestResidual(const rm::VectorList& points) {
  Vector3l c = Vector3l::Zero();
  for (const Vec& p : points) c += Vector3l(p[0], p[1], p[2]);
  c /= static_cast<long double>(points.size());
  Eigen::Matrix<long double, 3, 3> cov = Eigen::Matrix<long double, 3, 3>::Zero();
  for (const Vec& p : points) {
    const Vector3l d = Vector3l(p[0], p[1], p[2]) - c;
    cov += d * d.transpose();
  }
  const Vector3l u = Eigen::SelfAdjointEigenSolver<Eigen::Matrix<long double, 3, 3>>(cov).eigenvectors().col(0);
  long double worst = 0;
  for (const Vec& p : points) worst = std::max(worst, std::abs(u.dot(Vector3l(p[0], p[1], p[2]) - c)));
  return worst;
}

long double distanceFrom(const Vec& plane, const Vec& p) {
  const Vector3l n(plane[0], plane[1], plane[2]);
  return std::abs(n.dot(Vector3l(p[0], p[1], p[2])) + plane[3]) / n.norm();
}

// Every point lies on the plane within the points' largest residual about their best plane
// and rounding.
void expectHoldsItsPoints(const Vec& plane, const rm::VectorList& points) {
  double largest = 0;
  for (const Vec& p : points) largest = std::max(largest, posOf(p).cwiseAbs().maxCoeff());
  const long double allowed = bestResidual(points) + 16 * std::numeric_limits<double>::epsilon() * largest;
  for (const Vec& p : points) EXPECT_LE(distanceFrom(plane, p), allowed) << show(p);
}

std::vector<PlaneRow> planeRows() {
  std::vector<PlaneRow> rows;
  // A square 0.2 m wide around (0.5, 0, 0) in z = 0, turned 30 degrees about an oblique axis
  // and back: z holds rounding residue of about 1e-17 m.
  {
    const Matrix3d R = Eigen::AngleAxisd(kPi / 6, Vector3d(1, 1, 1).normalized()).toRotationMatrix();
    rm::VectorList points;
    for (const auto& q : {Vector3d(-0.1, -0.1, 0), Vector3d(0.1, -0.1, 0), Vector3d(0.1, 0.1, 0), Vector3d(-0.1, 0.1, 0),
                          Vector3d(0, -0.1, 0), Vector3d(0, 0.1, 0)})
      points.push_back(pointOf(R.transpose() * (R * (Vector3d(0.5, 0, 0) + q))));
    rows.push_back({"square in z = 0 with rounding residue", points, FitExpected::Either});
  }
  // Exact planes a hair from the origin: 4 or 20 points over 0.2 m at 0.5 m.
  for (double h : {1e-8, 1e-10, 1e-12, 1e-13})
    for (int k : {2, 5}) {
      rm::VectorList points = gridOnPlane(Vector3d::UnitZ(), h, Vector3d(0.5, 0, 0), 0.2, k);
      points.resize(std::min<std::size_t>(points.size(), 20));
      rows.push_back({"z = " + show({h}) + ", " + std::to_string(points.size()) + " points", points, FitExpected::Either});
    }
  rows.push_back({"normal 1e-3 rad from Z, 1e-8 from the origin",
                  gridOnPlane(Vector3d(1e-3, 0.5e-3, 1), 1e-8, Vector3d(0.5, 0, 0), 0.2, 2), FitExpected::Either});
  // A table at the base's own height, measured with noise: no plane n . P + 1 = 0.
  for (double noise : {1e-4, 1e-5, 1e-6, 1e-7})
    for (unsigned seed = 0; seed < 50; ++seed)
      rows.push_back({"noise " + show({noise}) + " about z = 0, seed " + std::to_string(seed), noisyTable(0, noise, seed),
                      FitExpected::Either});
  // Nine exact points on a 1 mm patch 1 m from the origin, the plane 2, 1 and 0.5 mm from it.
  const Vector3d oblique = Vector3d(0.72, -0.53, 0.45).normalized();
  for (double h : {2e-3, 1e-3, 0.5e-3})
    rows.push_back({"1 mm patch 1 m away, " + show({h}) + " from the origin",
                    gridOnPlane(oblique, h, oblique.unitOrthogonal(), 1e-3, 3), FitExpected::Fit, oblique, 1e-6});
  // Noisy planes clearly off the origin: 1 mm from it with 10 um of noise.
  for (unsigned seed = 0; seed < 10; ++seed)
    rows.push_back({"noise 1e-05 about z = 0.001, seed " + std::to_string(seed), noisyTable(1e-3, 1e-5, seed),
                    FitExpected::Fit, Vector3d::UnitZ(), 1e-3});
  // Tables probed at 25 points with 0.1 mm of noise. Over 0.6 m around (0.5, 0), 0.3 to 1 mm
  // below the base (8 to 30 standard errors of the offset), they are planes n . P + 1 = 0;
  // through the base they are not, there or over 0.2 m around (1, 0), where the plane's offset
  // is uncertain by several times the noise and only its standard error tells.
  for (const char* mm : {"0.3", "0.5", "1"})
    for (unsigned seed = 0; seed < 5; ++seed)
      rows.push_back({"25 points, noise 0.1 mm, " + std::string(mm) + " mm below, seed " + std::to_string(seed),
                      noisyTable(-1e-3 * std::stod(mm), 1e-4, seed, 25, 0.6), FitExpected::Fit, Vector3d::UnitZ(), 1e-3});
  for (unsigned seed = 0; seed < 10; ++seed) {
    rows.push_back({"25 points, noise 0.1 mm, through the base, seed " + std::to_string(seed),
                    noisyTable(0, 1e-4, seed, 25, 0.6), FitExpected::Refuse});
    rows.push_back({"25 points 1 m out, noise 0.1 mm, through the base, seed " + std::to_string(seed),
                    noisyTable(0, 1e-4, seed, 25, 0.2, 1.0), FitExpected::Refuse});
  }
  // The four probed corners of a table 10 or 20 mm below the base, flat to 0.1 mm: one residual
  // degree of freedom, and an offset more than 20 standard errors from 0 even when the corners
  // are twisted by the full 0.1 mm.
  for (int mm : {10, 20}) {
    const std::string below = ", " + std::to_string(mm) + " mm below";
    rows.push_back({"four corners twisted by 0.1 mm" + below, tableCorners(-1e-3 * mm, {1e-4, -1e-4, -1e-4, 1e-4}),
                    FitExpected::Fit, Vector3d::UnitZ(), 1e-3});
    for (unsigned seed = 0; seed < 10; ++seed)
      rows.push_back({"four corners, noise 0.1 mm" + below + ", seed " + std::to_string(seed),
                      tableCorners(-1e-3 * mm, randomLift(1e-4, seed)), FitExpected::Fit, Vector3d::UnitZ(), 1e-3});
  }
  // 100 points over 0.6 m around the base's own axis, with 0.1 mm of noise: the offset is known
  // to 6 um, so only the poor-fit test judges these tables (the points' RMS distance over the
  // offset above sqrt(0.5): refused 0.05 mm below the base, fitted 0.1 mm below).
  rows.push_back({"100 points about the axis, noise 0.1 mm, 0.05 mm below: a poor fit",
                  noisyTable(-0.05e-3, 1e-4, 1, 100, 0.6, 0), FitExpected::Refuse});
  rows.push_back({"100 points about the axis, noise 0.1 mm, 0.1 mm below",
                  noisyTable(-0.1e-3, 1e-4, 1, 100, 0.6, 0), FitExpected::Fit, Vector3d::UnitZ(), 1e-3});
  // A 1 mm patch 1 m away with 10 um of noise, 2 mm from the origin: the patch's tilt, uncertain
  // by about 5 mrad, moves the plane's offset by about 5 mm at a lever of 1 m.
  {
    rm::VectorList points = gridOnPlane(oblique, 2e-3, oblique.unitOrthogonal(), 1e-3, 3);
    UniformNoise random(3);
    for (Vec& p : points)
      for (int k = 0; k < 3; ++k) p[k] += 1e-5 * oblique[k] * random();
    rows.push_back({"noisy 1 mm patch 1 m away, 2 mm from the origin", points, FitExpected::Refuse});
  }
  // Points along a line at z = 1, spread 1 um across it and 1.5 um off their best plane
  // z = 1 + 0.5 um: any plane through the line fits them.
  {
    rm::VectorList points;
    for (int i = 0; i < 8; ++i) points.push_back({0.1 * (i + 1), i % 2 ? -1e-6 : 1e-6, i == 0 || i == 7 ? 1 + 2e-6 : 1});
    rows.push_back({"points about one line", points, FitExpected::Refuse});
  }
  // Exact planes through the origin, and a line.
  rows.push_back({"oblique plane through the origin", gridOnPlane(oblique, 0, oblique.unitOrthogonal(), 0.2, 3),
                  FitExpected::Refuse});
  // Three points leave no residual to judge by, only their rounding: on a 1 mm patch 1 m out it
  // tilts their plane by about 1e-13 rad, which moves its offset by about 1e-13 m.
  {
    rm::VectorList points = gridOnPlane(oblique, 0, oblique.unitOrthogonal(), 1e-3, 2);
    points.pop_back();
    rows.push_back({"three points of an oblique plane through the origin", points, FitExpected::Refuse});
  }
  rows.push_back({"points on one oblique line", {{0.1, 0.2, 0.3}, {0.2, 0.3, 0.5}, {0.4, 0.5, 0.9}, {0.7, 0.8, 1.5}},
                  FitExpected::Refuse});
  // Lines in a plane of one constant coordinate, whose normal, that coordinate's axis, holds no
  // rounding at all: the rounding across the line still tells a line.
  rows.push_back({"line in z = 1", {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}}, FitExpected::Refuse});
  for (int axis = 0; axis < 3; ++axis)
    for (int count : {3, 4, 25}) {
      rm::VectorList points;
      for (int i = 0; i < count; ++i) {
        Vec p(3, 0.1 * i);
        p[static_cast<std::size_t>(axis)] = 0.25;
        points.push_back(p);
      }
      rows.push_back({"line in " + std::string(1, "xyz"[axis]) + " = 0.25, " + std::to_string(count) + " points",
                      points, FitExpected::Refuse});
    }
  // Three points on one line as written in decimals, off it only by their rounding to doubles.
  rows.push_back({"three points on one line, rounded", {{0.251, -0.5, 0.498}, {0.247, -0.494, 0.492}, {0.249, -0.497, 0.495}},
                  FitExpected::Refuse});
  return rows;
}

TEST(DefinePlane, FitsOnlyPlanesItsPointsLieOn) {
  int fits = 0;
  for (const PlaneRow& row : planeRows()) {
    SCOPED_TRACE(row.name);
    Vec plane{7, 7, 7, 7};
    const bool ok = rm::definePlane(row.points, {0, 0, 1}, plane);
    if (row.outcome != FitExpected::Either) {
      EXPECT_EQ(ok, row.outcome == FitExpected::Fit);
    }
    if (!ok) {
      EXPECT_EQ(plane, Vec(4, 7.0));
      continue;
    }
    ++fits;
    expectHoldsItsPoints(plane, row.points);
    if (row.normalTol > 0) {
      EXPECT_LE(posOf(plane).normalized().cross(row.normal).norm(), row.normalTol) << show(plane);
    }
  }
  EXPECT_GT(fits, 0);
}

// Noisy tables through the base, 0.5 m wide and 1 m out with 0.1 mm of noise, over a seeded
// sample: the origin test refuses most of them, and more as points are added. Each one
// returned still holds its points.
TEST(DefinePlane, RefusesMostNoisyPlanesThroughTheOrigin) {
  struct Case { int count; double mostReturned; };
  const Case cases[] = {{4, 0.15}, {5, 0.06}, {6, 0.03}, {12, 0.02}};
  constexpr unsigned kSamples = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " points");
    unsigned returned = 0;
    for (unsigned seed = 0; seed < kSamples; ++seed) {
      const rm::VectorList points =
          c.count == 4 ? tableCorners(0, randomLift(1e-4, seed)) : noisyTable(0, 1e-4, seed, c.count, 0.5, 1.0);
      Vec plane(4);
      if (!rm::definePlane(points, {0, 0, 1}, plane)) continue;
      ++returned;
      expectHoldsItsPoints(plane, points);
    }
    EXPECT_LE(returned, c.mostReturned * kSamples);
  }
}

TEST(Wrenches, BaseAndFrame) {
  struct Case { Vec pose, wrench, base, frame; };
  const Case cases[] = {
      {{1, 0, 0, 0, 0, 0}, {0, 0, 10, 0, 0, 0}, {0, 0, 10, 0, 0, 0}, {0, 0, 10, 0, -10, 0}},
      {{0, 0, 0, 0, 0, kPi / 2}, {1, 0, 0, 0, 2, 0}, {0, 1, 0, -2, 0, 0}, {0, 1, 0, -2, 0, 0}},
      {{0, 2, 0, kPi, 0, 0}, {0, 0, 5, 1, 0, 0}, {0, 0, -5, 1, 0, 0}, {0, 0, -5, -9, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.pose));
    EXPECT_TRUE(VecNear(rm::changeFTBase(c.pose, c.wrench), c.base, 1e-14));
    EXPECT_TRUE(VecNear(rm::changeFTFrame(c.pose, c.wrench), c.frame, 1e-14));
  }
  EXPECT_TRUE(VecNear(rm::changeFTBase({1, 0, 0}, Vec(6, 1.0)), Vec(6, 0.0), 0));
  EXPECT_TRUE(VecNear(rm::changeFTFrame(Vec(6, 0.0), {1, 2}), Vec(6, 0.0), 0));
}

TEST(MassProperties, CentreOfMass) {
  const auto c = rm::combineCenterOfMass(1, {1, 0, 0}, 3, {-1, 0, 0});
  EXPECT_EQ(c, (Array3{-0.5, 0, 0}));
  EXPECT_EQ(rm::combineCenterOfMass(0, {1, 2, 3}, 0, {4, 5, 6}), (Array3{0, 0, 0}));
  EXPECT_EQ(rm::combineCenterOfMass(2, {1, 2, 3}, -2, {4, 5, 6}), (Array3{0, 0, 0}));
  // Weighted coordinates whose sum overflows, beside ordinary and tiny ones.
  EXPECT_EQ(rm::combineCenterOfMass(1013.76, {1.5e308, 1, 1e-300}, 1013.76, {1.5e308, 3, 3e-300}),
            (Array3{1.5e308, 2, 2e-300}));
}

TEST(MassProperties, SkewMatrixStorageAndProduct) {
  const Array9 s = rm::skewSymmetricMatrixFromVector({1, 2, 3});
  EXPECT_EQ(s, (Array9{0, 3, -2, -3, 0, 1, 2, -1, 0}));
  const Vector3d u(-0.5, 4, 2);
  EXPECT_TRUE(MatNear(asMatrix(s) * u, Vector3d(1, 2, 3).cross(u), 1e-15));
}

// Inertia of point masses about c, written out: sum m (|r|^2 I - r r^T).
Matrix3d pointMassInertia(double m, const Vector3d& at, const Vector3d& c) {
  const Vector3d r = at - c;
  return m * (r.squaredNorm() * Matrix3d::Identity() - r * r.transpose());
}

TEST(MassProperties, CombinedInertia) {
  const Array9 zero{};
  EXPECT_TRUE(MatNear(asMatrix(rm::combineInertiaTensor(1, {1, 0, 0}, zero, 1, {-1, 0, 0}, zero, 2, {0, 0, 0})),
                      Vector3d(0, 2, 2).asDiagonal().toDenseMatrix(), 1e-15));

  const Array3 c1{0.2, -0.1, 0.4}, c2{-0.3, 0.5, 0.1};
  const Array9 I1{0.1, 0.01, 0.0, 0.01, 0.2, 0.02, 0.0, 0.02, 0.3};
  const Array9 I2{0.05, 0, 0, 0, 0.06, 0, 0, 0, 0.07};
  const double m1 = 2, m2 = 3;
  const Array3 c = rm::combineCenterOfMass(m1, c1, m2, c2);
  const Vector3d cv(c[0], c[1], c[2]);
  const Matrix3d expected = asMatrix(I1) + asMatrix(I2) +
                            pointMassInertia(m1, Vector3d(c1[0], c1[1], c1[2]), cv) +
                            pointMassInertia(m2, Vector3d(c2[0], c2[1], c2[2]), cv);
  EXPECT_TRUE(MatNear(asMatrix(rm::combineInertiaTensor(m1, c1, I1, m2, c2, I2, m1 + m2, c)), expected, 1e-14));

  // A massless body's tensor is ignored; a total mass of 0 gives zeros.
  EXPECT_TRUE(MatNear(asMatrix(rm::combineInertiaTensor(m1, c1, I1, 0, c2, I2, m1, c1)), asMatrix(I1), 1e-15));
  EXPECT_EQ(rm::combineInertiaTensor(m1, c1, I1, m2, c2, I2, 0, c), zero);
}

TEST(JointStiffRatio, PiecewiseLinear) {
  const auto r = rm::calJointStiffRatio({0, 0.25, 1, 1.5, -0.1, 0.1, 0.55, 0.675});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(VecNear(r[0], {0.01, 0.075, 1, 0, 0, 0.05, 0.2, 0.4}, 1e-15));
  EXPECT_EQ(r[0], r[1]);
  EXPECT_TRUE(rm::calJointStiffRatio({})[0].empty());
}

}  // namespace
