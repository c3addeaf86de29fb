// Planes, boxes, plane fits, wrenches and mass properties.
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
      {"reference up", three, {0, 0, 1}, true, {0, 0, 1, -1}},
      {"reference down", three, {0, 0, -1}, true, {0, 0, -1, 1}},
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
