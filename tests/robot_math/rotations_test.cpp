// Rotation conventions, conversions and the small vector helpers.
#include <limits>
#include <random>

#include "robot_math/math_testing.h"

namespace {

// Used by the Sign table and by the NaN matrix given to MatrixToQuaternion.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Angles well away from the vertical pitch, where angles are unique.
const Vec kRegularAngles[] = {
    {0, 0, 0}, {0.1, 0.2, 0.3}, {-2.0, 1.2, 3.0}, {3.1, -1.5, -3.1}, {-0.7, 0.4, 1.9}};

TEST(RpyToMatrix, MatchesElementaryTurns) {
  for (const Vec& a : kRegularAngles) {
    SCOPED_TRACE(show(a));
    const Matrix3d ref = rpyRef(a[0], a[1], a[2]);
    EXPECT_TRUE(MatNear(rm::eulerToRotationMatrix(a[0], a[1], a[2]), ref, 1e-14));
    // Prefilled with 9 so that any entry eulerToRotation fails to write stays visibly wrong.
    double R[3][3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    rm::eulerToRotation(a.data(), R);
    Matrix3d rowMajor;
    // The C array is row-major, and Eigen's comma initializer fills row by row, so the two orders
    // match.
    rowMajor << R[0][0], R[0][1], R[0][2], R[1][0], R[1][1], R[1][2], R[2][0], R[2][1], R[2][2];
    EXPECT_TRUE(MatNear(rowMajor, ref, 1e-14));
    EXPECT_TRUE(MatNear(rm::to_matrix({1, 2, 3, a[0], a[1], a[2]}).linear(), ref, 1e-14));
  }
  double untouched[3][3] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
  // A null angle pointer leaves the output array as it was.
  rm::eulerToRotation(nullptr, untouched);
  EXPECT_EQ(untouched[1][1], 7);
}

TEST(RpyToMatrix, AnglesSurviveEveryRoundTrip) {
  for (const Vec& a : kRegularAngles) {
    SCOPED_TRACE(show(a));
    EXPECT_TRUE(VecNear(rm::RotationToEuler(rpyRef(a[0], a[1], a[2])), a, 1e-12));
    EXPECT_TRUE(VecNear(rm::quaternion_to_rpy(rm::rpy_to_quaternion(a)), a, 1e-12));
    const Vec pose{0.5, -1, 2, a[0], a[1], a[2]};
    EXPECT_TRUE(VecNear(rm::from_matrix(rm::to_matrix(pose)), pose, 1e-12));
    double R[3][3];
    rm::eulerToRotation(a.data(), R);
    Vec q;
    // MatrixToQuaternion reads a row-major pointer to nine doubles, returns 0 on success and
    // appends the quaternion to q.
    EXPECT_EQ(rm::MatrixToQuaternion(&R[0][0], q), 0);
    EXPECT_TRUE(VecNear(rm::quaternion_to_rpy(q), a, 1e-12));
  }
}

TEST(RpyExtraction, VerticalPitchPutsTheTurnIntoYaw) {
  struct Case { Vec in, out; };
  // At pitch +pi/2 only yaw minus roll is determined, so roll becomes 0 and yaw 0.2 - 0.3 = -0.1.
  // At -pi/2 it is yaw plus roll, 0.5. In the third case 2.5 - (-1.0) = 3.5 exceeds pi and wraps
  // to 3.5 - 2 * pi.
  const Case cases[] = {
      {{0.3, kPi / 2, 0.2}, {0, kPi / 2, -0.1}},
      {{0.3, -kPi / 2, 0.2}, {0, -kPi / 2, 0.5}},
      {{-1.0, kPi / 2, 2.5}, {0, kPi / 2, 3.5 - 2 * kPi}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.in));
    const Matrix3d R = rpyRef(c.in[0], c.in[1], c.in[2]);
    EXPECT_TRUE(VecNear(rm::RotationToEuler(R), c.out, 1e-9));
    // Through the quaternion the pitch may land a rounding step either side
    // of the limit: compare the rotations.
    const Vec back = rm::quaternion_to_rpy(rm::rpy_to_quaternion(c.in));
    EXPECT_TRUE(MatNear(rotOf(back, 0), R, 1e-9));
    EXPECT_TRUE(canonicalAngles(back, 0));
  }
}

TEST(Quaternions, KnownValuesAndWrongLengths) {
  const double h = std::sqrt(0.5);
  EXPECT_TRUE(VecNear(rm::rpy_to_quaternion({0, 0, 0}), {1, 0, 0, 0}, 0));
  // The order is (w, x, y, z): a quarter turn about Z puts sqrt(0.5) in w and z, and about X in w
  // and x.
  EXPECT_TRUE(VecNear(rm::rpy_to_quaternion({0, 0, kPi / 2}), {h, 0, 0, h}, 1e-15));
  EXPECT_TRUE(VecNear(rm::rpy_to_quaternion({kPi / 2, 0, 0}), {h, h, 0, 0}, 1e-15));
  for (const Vec& a : kRegularAngles) {
    const Vec q = rm::rpy_to_quaternion(a);
    // Nested hypot gives the quaternion's norm, which must be 1 within rounding.
    EXPECT_NEAR(std::hypot(std::hypot(q[0], q[1]), std::hypot(q[2], q[3])), 1.0, 1e-15);
    EXPECT_TRUE(MatNear(quatRot(q), rpyRef(a[0], a[1], a[2]), 1e-14));
  }
  // Wrong input lengths give zeros: four for rpy_to_quaternion and three for quaternion_to_rpy.
  EXPECT_TRUE(VecNear(rm::rpy_to_quaternion({0, 0, 0, 0, 0, 0}), {0, 0, 0, 0}, 0));
  EXPECT_TRUE(VecNear(rm::rpy_to_quaternion({}), {0, 0, 0, 0}, 0));
  EXPECT_TRUE(VecNear(rm::quaternion_to_rpy({1, 0, 0}), {0, 0, 0}, 0));
  // Not normalised first: a scaled quaternion is read as it stands, also one whose squares
  // overflow (its entries then keep only their quadratic parts) or underflow (the identity).
  EXPECT_TRUE(VecNear(rm::quaternion_to_rpy({2, 0, 0, 0}), {0, 0, 0}, 0));
  // This quaternion is already unit length: yaw = atan2(2 * 0.6 * 0.8, 1 - 2 * 0.8^2) =
  // atan2(0.96, -0.28).
  EXPECT_TRUE(VecNear(rm::quaternion_to_rpy({0.6, 0, 0, 0.8}), {0, 0, std::atan2(0.96, 1 - 1.28)}, 1e-15));
  // Scaled by 1e160, the expected value drops the 1 from the unit case and keeps only the
  // quadratic parts 0.96 and -1.28.
  EXPECT_TRUE(VecNear(rm::quaternion_to_rpy({0.6e160, 0, 0, 0.8e160}), {0, 0, std::atan2(0.96, -1.28)}, 1e-15));
  EXPECT_TRUE(VecNear(rm::quaternion_to_rpy({0.6e160, 0.1e160, 0, 0}), {std::atan2(0.12, -0.02), 0, 0}, 1e-15));
  EXPECT_TRUE(VecNear(rm::quaternion_to_rpy({0.6e-170, 0, 0, 0.8e-170}), {0, 0, 0}, 1e-15));
}

TEST(MatrixToQuaternion, EachLargestCandidateAndAppend) {
  const double h = std::sqrt(0.5);
  struct Case { const char* name; Matrix3d R; Vec q; };
  const Case cases[] = {
      {"90 about Z, w and z tie, w branch", Rz(kPi / 2), {h, 0, 0, h}},
      {"180 about X", Rx(kPi), {0, 1, 0, 0}},
      {"180 about Y", Ry(kPi), {0, 0, 1, 0}},
      {"180 about Z", Rz(kPi), {0, 0, 0, 1}},
      {"170 about (1,2,3)", Matrix3d(Eigen::AngleAxisd(3.0, Vector3d(1, 2, 3).normalized())), {}},
      {"-170 about (3,-1,2)", Matrix3d(Eigen::AngleAxisd(-3.0, Vector3d(3, -1, 2).normalized())), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Copied to row-major storage because MatrixToQuaternion reads its pointer row by row.
    const Eigen::Matrix<double, 3, 3, Eigen::RowMajor> rowMajor = c.R;
    // Starts with one sentinel entry to show that results are appended after existing contents.
    Vec q{42};
    EXPECT_EQ(rm::MatrixToQuaternion(rowMajor.data(), q), 0);
    ASSERT_EQ(q.size(), 5u);
    EXPECT_EQ(q[0], 42);  // appended, not cleared
    const Vec got(q.begin() + 1, q.end());
    if (!c.q.empty()) {
      EXPECT_TRUE(VecNear(got, c.q, 1e-15));
    }
    // For the general cases only the rotation is compared, since q and -q describe the same
    // rotation.
    EXPECT_TRUE(MatNear(quatRot(got), c.R, 1e-14));
  }
  Vec q;
  const double withNaN[9] = {1, 0, 0, 0, kNaN, 0, 0, 0, 1};
  // A matrix holding NaN and a null pointer both return 0, but neither appends anything to q.
  EXPECT_EQ(rm::MatrixToQuaternion(withNaN, q), 0);
  EXPECT_EQ(rm::MatrixToQuaternion(nullptr, q), 0);
  EXPECT_TRUE(q.empty());
}

TEST(Slerp, ShorterArcThresholdAndExtrapolation) {
  const Vec id{1, 0, 0, 0};
  const Vec z90 = rm::rpy_to_quaternion({0, 0, kPi / 2});
  const Vec q = rm::rpy_to_quaternion({0.3, -0.2, 1.0});
  const Vec minusQ{-q[0], -q[1], -q[2], -q[3]};
  // q and -q are the same rotation, so slerp follows the shorter arc and returns q itself for each
  // t.
  for (double t : {0.0, 0.3, 1.0}) EXPECT_TRUE(VecNear(rm::slerp_interp(q, minusQ, t), q, 1e-15));
  EXPECT_TRUE(MatNear(quatRot(rm::slerp_interp(id, z90, 0.5)), Rz(kPi / 4), 1e-15));
  // t beyond [0, 1] extrapolates: t = 2 turns twice the quarter turn to Rz(pi), and t = -1 turns
  // back to Rz(-pi/2).
  EXPECT_TRUE(MatNear(quatRot(rm::slerp_interp(id, z90, 2.0)), Rz(kPi), 1e-14));
  EXPECT_TRUE(MatNear(quatRot(rm::slerp_interp(id, z90, -1.0)), Rz(-kPi / 2), 1e-14));

  // Near-equal quaternions: above the single-precision 0.99995 the weights
  // are linear, below it the exact arc fraction is kept.
  const double t = 0.25;
  for (double d : {0.99996, 0.99994}) {
    SCOPED_TRACE(d);
    const double theta = std::acos(d);
    const Vec far{d, std::sqrt(1 - d * d), 0, 0};
    const Vec got = rm::slerp_interp(id, far, t);
    const double angle = 2 * std::atan2(got[1], got[0]);
    // Linear weights (1 - t, t) mix id and far; the angle is twice the quaternion's half angle, so
    // the exact answer is 2 * t * acos(d).
    const double linear = 2 * std::atan2(t * far[1], (1 - t) + t * far[0]);
    const double exact = 2 * t * theta;
    ASSERT_GT(std::abs(linear - exact), 1e-9);
    EXPECT_NEAR(angle, d > 0.99995 ? linear : exact, 1e-13);
  }
  // A 3-element input quaternion gives four zeros.
  EXPECT_TRUE(VecNear(rm::slerp_interp({1, 0, 0}, id, 0.5), {0, 0, 0, 0}, 0));
}

TEST(AxisAngleToEuler, Table) {
  struct Case { const char* name; Vec axis; double angle; Matrix3d R; };
  const Matrix3d I = Matrix3d::Identity();
  const Case cases[] = {
      {"quarter about Z", {0, 0, 1}, kPi / 2, Rz(kPi / 2)},
      {"axis normalised", {0, 0, 5}, kPi / 2, Rz(kPi / 2)},
      {"only 3 elements read", {1, 0, 0, 99}, 0.7, Rx(0.7)},
      {"negative angle: no turn", {0, 0, 1}, -0.5, I},
      {"below 1e-6: no turn", {0, 1, 0}, 5e-7, I},
      {"general axis", {1, 2, -2}, 2.0, Matrix3d(Eigen::AngleAxisd(2.0, Vector3d(1, 2, -2) / 3))},
      {"angle 0: rotation vector", {0, 0.3, 0}, 0.0, Ry(0.3)},
      {"angle 0, tiny vector", {1e-7, 0, 0}, 0.0, I},
      {"zero axis", {0, 0, 0}, 1.0, I},
      {"short axis", {0, 1}, 1.0, I},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec a = rm::axisAngleToEuler(c.axis, c.angle);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_TRUE(MatNear(rotOf(a, 0), c.R, 1e-14));
    if (c.R == I) {
      EXPECT_TRUE(VecNear(a, {0, 0, 0}, 0));
    }
  }
}

TEST(AffineConversions, PolarRotationAndWrongLength) {
  Eigen::Affine3d T = Eigen::Affine3d::Identity();
  T.linear() = Rz(0.4) * Vector3d(1, 2, 3).asDiagonal();  // rotation times a stretch
  T.translation() = Vector3d(1, 2, 3);
  // The stretch diag(1, 2, 3) is removed and only the rotation part Rz(0.4) is kept, as a polar
  // decomposition would.
  EXPECT_TRUE(VecNear(rm::from_matrix(T), {1, 2, 3, 0, 0, 0.4}, 1e-12));
  // A 5-element pose gives the identity transform, and an empty pose still has the homogeneous
  // bottom row (0, 0, 0, 1).
  EXPECT_TRUE(rm::to_matrix({1, 2, 3, 0, 0}).isApprox(Eigen::Affine3d::Identity()));
  EXPECT_TRUE(rm::to_matrix({}).matrix().row(3).isApprox(Eigen::RowVector4d(0, 0, 0, 1)));
}

TEST(VectorHelpers, Table) {
  const Vec a{1, 2, 3}, b{-2, 0.5, 4}, shortV{1, 2};
  // Worked example: (2*4 - 3*0.5, 3*(-2) - 1*4, 1*0.5 - 2*(-2)) = (6.5, -10, 4.5). The dot product
  // is -2 + 1 + 12 = 11.
  EXPECT_TRUE(VecNear(rm::cross(a, b), {6.5, -10, 4.5}, 1e-15));
  EXPECT_TRUE(VecNear(rm::cross_product(a, b), {6.5, -10, 4.5}, 1e-15));
  EXPECT_TRUE(VecNear(rm::cross({1, 0, 0, 7}, {0, 1, 0}), {0, 0, 1}, 0));
  EXPECT_TRUE(VecNear(rm::sub(a, b), {3, 1.5, -1}, 0));
  EXPECT_TRUE(VecNear(rm::div_num(a, 2), {0.5, 1, 1.5}, 0));
  EXPECT_EQ(rm::dot(a, b), 11);
  // Only the first three entries count: sqrt(4 + 9 + 36) = 7, ignoring the 100.
  EXPECT_NEAR(rm::norm({2, 3, 6, 100}), 7, 1e-15);
  // Short vectors give zero results, not reads past the end.
  EXPECT_TRUE(VecNear(rm::cross(a, shortV), {0, 0, 0}, 0));
  EXPECT_TRUE(VecNear(rm::cross_product(shortV, a), {0, 0, 0}, 0));
  EXPECT_TRUE(VecNear(rm::sub(shortV, a), {0, 0, 0}, 0));
  EXPECT_TRUE(VecNear(rm::div_num(shortV, 2), {0, 0, 0}, 0));
  EXPECT_EQ(rm::dot(a, shortV), 0);
  EXPECT_EQ(rm::norm(shortV), 0);
}

// Lengths on ordinary input are the plain sqrt(x^2 + y^2 + ...) to the bit: golden rows where
// a length computed with a division by the largest component differs, and seeded vectors
// with components in [-2, 2] and of magnitudes 1e-100 to 1e100 against the plain formula.
TEST(Lengths, PlainFormulaBits) {
  struct Golden { const char* name; double actual, expected; };
  const Golden golden[] = {
      {"norm", rm::norm({0.3, 0.4, 1.2}), 1.3},
      {"NORM", rm::NORM(-1.43, -1.78, 1.33, 1.6), 3.0890451599159245},
      {"pose_distance", rm::pose_distance({-0.41, -0.77, 1.33, 0.1, 0.2, 0.3}, {0.5, -0.25, 1, 0, 0, 0}),
       1.0988175462741756},
  };
  // Compared bit for bit, so any change in summation order or scaling shows up here.
  for (const auto& g : golden) EXPECT_EQ(g.actual, g.expected) << g.name;

  std::mt19937_64 random(47);
  std::uniform_real_distribution<double> unit(-2, 2), exponent(-100, 100);
  for (int i = 0; i < 4000; ++i) {
    const auto value = [&] {
      // The first 3000 draws lie in [-2, 2]; the rest are signed powers of ten from 1e-100 to
      // 1e100, so squares stay finite and nonzero.
      return i < 3000 ? unit(random) : std::copysign(std::pow(10.0, exponent(random)), unit(random));
    };
    const double a = value(), b = value(), c = value(), d = value();
    SCOPED_TRACE(show({a, b, c, d}));
    ASSERT_EQ(rm::norm({a, b, c}), std::sqrt(a * a + b * b + c * c));
    ASSERT_EQ(rm::NORM(a, b, c, d), std::sqrt(a * a + b * b + c * c + d * d));
    // The second pose puts d, c, a in the position slots, giving these differences, and its angles
    // 1, 2, 3 must be ignored.
    const double x = a - d, y = b - c, z = c - a;
    ASSERT_EQ(rm::pose_distance({a, b, c, 0, 0, 0}, {d, c, a, 1, 2, 3}), std::sqrt(x * x + y * y + z * z));
  }
}

TEST(Sign, Table) {
  // Both zeros give 1, while any negative value and NaN give -1.
  const std::pair<double, double> cases[] = {{0.0, 1}, {-0.0, 1}, {2.5, 1}, {-1e-300, -1}, {kNaN, -1}};
  for (const auto& c : cases) EXPECT_EQ(rm::SIGN(c.first), c.second) << c.first;
  // sqrt(1 + 4 + 4 + 16) = 5, an exact result.
  EXPECT_EQ(rm::NORM(1, 2, 2, 4), 5);
}

TEST(Collinear, Table) {
  struct Case { Vec p1, p2, p3; bool collinear; };
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {2, 0.0004, 0}, true},
      {{0, 0, 0}, {1, 0, 0}, {2, 0.002, 0}, false},
      {{0, 0, 0}, {0, 0, 1}, {0, 0.002, 3}, false},
      {{1, 1, 1}, {1, 1, 1}, {5, -3, 2}, true},
      {{0, 0, 0}, {1, 0, 0}, {2, 0}, false},
      // Long and short distances together: the cross product is (0, 0, 1e50), then 5e-4 and 2e-3.
      {{0, 0, 0}, {1e200, 0, 0}, {1e200, 1e-150, 0}, false},
      {{0, 0, 0}, {1e200, 0, 0}, {1e200, 5e-204, 0}, true},
      {{0, 0, 0}, {1e200, 0, 0}, {1e200, 2e-203, 0}, false},
      {{-1.5e308, 0, 0}, {1.5e308, 0, 0}, {0, 1e-320, 0}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rm::arePointsCollinear(c.p1, c.p2, c.p3), c.collinear) << show(c.p3);
}

TEST(AngleBetweenVectors, Table) {
  struct Case { Vector3d u, v; double angle, tol; };
  const Vector3d u(0.1, 0.2, 0.3), w(-0.9, -0.09, 20);
  const double tiny = std::numeric_limits<double>::denorm_min(), huge = std::numeric_limits<double>::max();
  const Case cases[] = {
      // One direction and opposite ones, off the axes: exactly 0 and pi.
      {u, u, 0, 0},
      {u, 2 * u, 0, 0},
      {w, 0.5 * w, 0, 0},
      {u, -u, kPi, 0},
      {w, -4 * w, kPi, 0},
      // Other factors: within a few epsilon of 0 and pi.
      {{640, -22, -322}, {3200, -110, -1610}, 0, 1.5e-15},
      {{640, -22, -322}, {-3200, 110, 1610}, kPi, 1.5e-15},
      {{0, 0, 0}, {1, 0, 0}, kPi / 2, 0},
      {{3, 0, 0}, {1, 1, 0}, kPi / 4, 1e-15},
      // Angles near 0 and pi keep their digits.
      {{1, 0, 0}, {1, 1e-9, 0}, 1e-9, 1e-24},
      {{1, 0, 0}, {-1, 1e-9, 0}, kPi - 1e-9, 1e-15},
      // The least subnormal components, and lengths beyond the largest double.
      {{tiny, 0, 0}, {tiny, tiny, 0}, kPi / 4, 1e-15},
      {{tiny, tiny, 0}, {2 * tiny, 2 * tiny, 0}, 0, 0},
      {{tiny, tiny, 0}, {-2 * tiny, -2 * tiny, 0}, kPi, 0},
      {{3 * tiny, tiny, 0}, {tiny, 3 * tiny, 0}, std::acos(0.6), 1e-15},
      {{huge, 0, 0}, {huge, huge, 0}, kPi / 4, 1e-15},
      {{huge, huge, huge}, {huge, huge, huge}, 0, 0},
      {{huge, -huge, huge}, {-huge, huge, -huge}, kPi, 0},
      {{huge, huge, huge}, {tiny, 0, 0}, std::acos(1 / std::sqrt(3.0)), 1e-15},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(rm::angleBetweenVectors(c.u, c.v), c.angle, c.tol) << c.u.transpose() << " / " << c.v.transpose();
  // Random vectors: one direction gives 0 and the opposite pi, every time, when the factor is
  // a power of two; within a few epsilon of them for other factors.
  std::mt19937_64 random(7);
  // random() >> 11 keeps 53 bits in [0, 2^53); times 2^-52 this lies in [0, 2), and subtracting 1
  // gives a uniform value in [-1, 1).
  const auto any = [&random] { return static_cast<double>(random() >> 11) * 0x1p-52 - 1; };
  for (int i = 0; i < 1000; ++i) {
    const Vector3d v(any(), any(), any());
    ASSERT_EQ(rm::angleBetweenVectors(v, v), 0) << v.transpose();
    ASSERT_EQ(rm::angleBetweenVectors(v, 2 * v), 0) << v.transpose();
    ASSERT_EQ(rm::angleBetweenVectors(v, -v), kPi) << v.transpose();
    // The factor s ranges over roughly e^-20 to e^20, so it is seldom a power of two and the
    // looser bounds apply.
    const double s = std::exp(20 * any());
    ASSERT_LE(rm::angleBetweenVectors(v, s * v), 1.5e-15) << v.transpose() << " times " << s;
    ASSERT_GE(rm::angleBetweenVectors(v, -s * v), kPi - 1.5e-15) << v.transpose() << " times " << -s;
  }
}

}  // namespace
