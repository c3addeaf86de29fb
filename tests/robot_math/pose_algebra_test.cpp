// Pose composition, inversion, comparison, interpolation and re-orientation.
#include "robot_math/math_testing.h"

namespace {

// Builds the 4x4 homogeneous reference from rotOf and posOf with plain Eigen, so rm's pose
// operations are checked against ordinary matrix products and inverses rather than against each
// other.
Eigen::Matrix4d homRef(const Vec& p) {
  Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
  M.topLeftCorner<3, 3>() = rotOf(p);
  M.topRightCorner<3, 1>() = posOf(p);
  return M;
}

// Reads a homogeneous matrix back into a 6-element pose through rm::RotationToEuler, so every
// reference result passes through the same Euler extraction as the code under test.
Vec poseFromHom(const Eigen::Matrix4d& M) {
  const Vec rpy = rm::RotationToEuler(M.topLeftCorner<3, 3>());
  return poseOf(M.topRightCorner<3, 1>(), rpy);
}

const Vec kPoses[] = {
    {0, 0, 0, 0, 0, 0},
    {1, -2, 0.5, 0.1, 0.2, 0.3},
    {-0.3, 0.7, 1.1, -2.5, 1.3, 2.9},
    {0.2, 0.2, -0.4, 3.0, -0.9, -1.7},
};

TEST(PoseTrans, MatchesHomogeneousProducts) {
  for (const Vec& a : kPoses)
    for (const Vec& b : kPoses) {
      SCOPED_TRACE(show(a) + " * " + show(b));
      const Vec ab = rm::pose_trans(a, b);
      // Each pair of kPoses is checked against the product of the reference matrices, and
      // canonicalAngles must also accept the composed pose's angles.
      EXPECT_TRUE(PoseNear(ab, poseFromHom(homRef(a) * homRef(b)), 1e-12));
      EXPECT_TRUE(canonicalAngles(ab));
    }
  // Worked example: a sits at (1, 0, 0) turned pi/2 about Z, so b's offset (1, 0, 0) in a's frame
  // becomes (0, 1, 0) in the base frame, giving position (1, 1, 0) and yaw pi/2.
  EXPECT_TRUE(VecNear(rm::pose_trans({1, 0, 0, 0, 0, kPi / 2}, {1, 0, 0, 0, 0, 0}),
                      {1, 1, 0, 0, 0, kPi / 2}, 1e-15));
}

TEST(PoseInverse, RoundTrips) {
  for (const Vec& p : kPoses) {
    SCOPED_TRACE(show(p));
    const Vec inv = rm::pose_inverse(p);
    EXPECT_TRUE(PoseNear(inv, poseFromHom(homRef(p).inverse()), 1e-12));
    EXPECT_TRUE(VecNear(rm::pose_trans(p, inv), Vec(6, 0.0), 1e-12));
    EXPECT_TRUE(VecNear(rm::pose_trans(inv, p), Vec(6, 0.0), 1e-12));
    EXPECT_TRUE(VecNear(rm::pose_trans(p, Vec(6, 0.0)), p, 1e-12));
    EXPECT_TRUE(PoseNear(rm::pose_inverse(inv), p, 1e-12));
  }
}

TEST(PoseAddSub, ComponentPositionsAndRoundTrip) {
  // Unlike pose_trans, pose_add adds positions component-wise without turning b's offset: (1, 0,
  // 0) + (1, 0, 0) stays (2, 0, 0) even though a has yaw pi/2.
  EXPECT_TRUE(VecNear(rm::pose_add({1, 0, 0, 0, 0, kPi / 2}, {1, 0, 0, 0, 0, 0}),
                      {2, 0, 0, 0, 0, kPi / 2}, 1e-15));
  for (const Vec& a : kPoses)
    for (const Vec& b : kPoses) {
      SCOPED_TRACE(show(a) + " + " + show(b));
      const Vec sum = rm::pose_add(a, b);
      EXPECT_TRUE(VecNear(Vec(sum.begin(), sum.begin() + 3), {a[0] + b[0], a[1] + b[1], a[2] + b[2]}, 1e-15));
      // Rotations compose as rotOf(a) * rotOf(b), and pose_sub with the same b must recover a.
      EXPECT_TRUE(MatNear(rotOf(sum), rotOf(a) * rotOf(b), 1e-12));
      EXPECT_TRUE(PoseNear(rm::pose_sub(sum, b), a, 1e-12));
    }
  for (const Vec& p : kPoses) EXPECT_TRUE(VecNear(rm::pose_sub(p, p), Vec(6, 0.0), 1e-12));
}

TEST(PoseDistances, PositionAndTurn) {
  // Only positions count: the offset is (3, 4, 0), so the distance is 5 although the angles
  // differ.
  EXPECT_NEAR(rm::pose_distance({1, 2, 3, 0.5, 0, 0}, {4, 6, 3, 0, 2, 1}), 5, 1e-15);
  struct Case { Vec a, b; double angle; };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0.3}, {5, 5, 5, 0, 0, -0.3}, 0.6},
      {{0, 0, 0, 0, 0, 0}, {0, 0, 0, kPi, 0, 0}, kPi},
      {{0, 0, 0, 0, 0, 1.7}, {0, 0, 0, 0, 0, -1.7}, 2 * kPi - 3.4},  // never more than pi
      {{0, 0, 0, 0.1, 0.2, 0.3}, {0, 0, 0, 0.1, 0.2, 0.3}, 0},
  };
  // The third case differs by 3.4 rad in yaw, which exceeds pi, so the expected angle is the short
  // way round, 2 * pi - 3.4.
  for (const auto& c : cases) EXPECT_NEAR(rm::pose_angle_distance(c.a, c.b), c.angle, 1e-7) << show(c.b);
  // Independently: the angle of R1 * R2^T from its trace.
  for (const Vec& a : kPoses)
    for (const Vec& b : kPoses) {
      const double tr = (rotOf(a) * rotOf(b).transpose()).trace();
      // The rotation angle satisfies cos(angle) = (trace - 1) / 2; the clamp keeps rounding from
      // pushing acos outside [-1, 1].
      EXPECT_NEAR(rm::pose_angle_distance(a, b), std::acos(std::clamp((tr - 1) / 2, -1.0, 1.0)), 1e-7);
    }
}

TEST(PoseEqual, RelativeTest) {
  struct Case { Vec a, b; double eps; bool equal; };
  // Positional tolerance scales with position size: 100 against 100.5 with eps 0.01 passes, while
  // 0 against 0.001 fails. Roll pi and -pi give the same rotation and count as equal, and a
  // 5-element pose is never equal.
  const Case cases[] = {
      {{100, 0, 0, 0, 0, 0}, {100.5, 0, 0, 0, 0, 0}, 0.01, true},
      {{0, 0, 0, 0, 0, 0}, {0.001, 0, 0, 0, 0, 0}, 0.01, false},
      {{0, 0, 1, kPi, 0, 0}, {0, 0, 1, -kPi, 0, 0}, 0.01, true},
      {{0, 0, 1, 0, 0, 0.5}, {0, 0, 1, 0, 0, 0.6}, 0.01, false},
      {{1, 2, 3, 0.1, 0.2, 0.3}, {1, 2, 3, 0.1, 0.2, 0.3}, 1e-12, true},
      {{1, 2, 3, 0, 0, 0}, {1, 2, 3, 0, 0}, 0.1, false},
      // Relative to the shorter position: |a - b| = 0.05 against eps * 1, not eps * 1.05.
      {{1, 0, 0, 0, 0, 0}, {1.05, 0, 0, 0, 0, 0}, 0.051, true},
      {{1, 0, 0, 0, 0, 0}, {1.05, 0, 0, 0, 0, 0}, 0.049, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rm::pose_equal(c.a, c.b, c.eps), c.equal) << show(c.a) << show(c.b) << c.eps;
    // Each case is run with the arguments swapped, so pose_equal must give the same answer in both
    // orders.
    EXPECT_EQ(rm::pose_equal(c.b, c.a, c.eps), c.equal) << show(c.b) << show(c.a) << c.eps;
  }
}

TEST(InterpolatePose, ClampsAndSlerps) {
  const Vec a{0, 0, 0, 0, 0, 0}, b{2, 4, -2, 0, 0, 1.0};
  // t outside [0, 1] is clamped, and the endpoints come back exactly, so they are compared with
  // EXPECT_EQ.
  EXPECT_EQ(rm::interpolate_pose(a, b, -0.2), a);
  EXPECT_EQ(rm::interpolate_pose(a, b, 1.2), b);
  // Position is interpolated linearly and yaw moves proportionally: halfway from 0 to 1.0 gives
  // 0.5.
  EXPECT_TRUE(VecNear(rm::interpolate_pose(a, b, 0.5), {1, 2, -1, 0, 0, 0.5}, 1e-15));
  EXPECT_TRUE(VecNear(rm::interpolate_pose(a, b, 1.0), b, 1e-15));
  // The shorter way round: from 170 to -170 degrees passes 180.
  const Vec c = rm::interpolate_pose({0, 0, 0, 0, 0, 3.0}, {0, 0, 0, 0, 0, -3.0}, 0.5);
  EXPECT_TRUE(MatNear(rotOf(c), Rz(kPi), 1e-12));
  // A pose of the wrong length makes interpolate_pose return an empty vector.
  EXPECT_TRUE(rm::interpolate_pose(a, {1, 2, 3, 4, 5}, 0.5).empty());
}

TEST(HomogeneousMatrix, RowMajorAndRoundTrip) {
  const Vec p{1, -2, 0.5, 0.1, 0.2, 0.3};
  const Vec m = rm::poseToHomMatrix(p);
  ASSERT_EQ(m.size(), 16u);
  const Eigen::Matrix4d ref = homRef(p);
  // The 16 entries are row-major: entry i is row i / 4, column i % 4 of the reference.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], ref(i / 4, i % 4), 1e-15) << i;
  for (const Vec& q : kPoses) EXPECT_TRUE(VecNear(rm::homMatrixToPose(rm::poseToHomMatrix(q)), q, 1e-12));
  // Wrong lengths give zeros exactly: 15 entries give six zeros, and 3 entries give sixteen zeros,
  // not the identity matrix.
  EXPECT_TRUE(VecNear(rm::homMatrixToPose(Vec(15, 1.0)), Vec(6, 0.0), 0));
  EXPECT_TRUE(VecNear(rm::poseToHomMatrix({1, 2, 3}), Vec(16, 0.0), 0));
}

TEST(PoseAxisAngle, Table) {
  struct Case { Vec a, b; int axis; double angle; };
  // Positions do not enter, as the (9, 9, 9) case shows; an axis index of 3 or -1, or a 5-element
  // pose, gives 0.
  const Case cases[] = {
      {{0, 0, 0, 0.4, 0, 0}, {0, 0, 0, 0, 0, 0}, 2, 0.4},
      {{0, 0, 0, 0.4, 0, 0}, {0, 0, 0, 0, 0, 0}, 0, 0},
      {{0, 0, 0, 0, 0, 1.0}, {9, 9, 9, 0, 0, 0}, 1, 1.0},
      {{0, 0, 0, 0.4, 0, 0}, {0, 0, 0, 0, 0, 0}, 3, 0},
      {{0, 0, 0, 0.4, 0, 0}, {0, 0, 0, 0, 0, 0}, -1, 0},
      {{0, 0, 0, 0.4, 0}, {0, 0, 0, 0, 0, 0}, 2, 0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(rm::pose_axis_angle(c.a, c.b, c.axis), c.angle, 1e-7) << c.axis << show(c.a);
  // A pose against itself: exactly 0 about every axis.
  for (const Vec& p : {Vec{0.1, 0.2, 0.3, 0.4, -0.5, 0.6}, Vec{1, -2, 3, 2.5, 1.2, -3}})
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(rm::pose_axis_angle(p, p, axis), 0) << axis << show(p);
}

TEST(ChangePoseWithXYRef, KeepsZAndAlignsX) {
  const Vec p{1, 2, 3, 0.3, -0.4, 1.0}, ref{0, 0, 0, -0.2, 0.1, 2.2};
  const Vec r = rm::changePoseWithXYRef(p, ref);
  EXPECT_TRUE(VecNear(Vec(r.begin(), r.begin() + 3), {1, 2, 3}, 0));
  const Matrix3d R = rotOf(r), P = rotOf(p), Ref = rotOf(ref);
  // The result keeps p's Z axis, its X axis is perpendicular to ref's Y axis, and it is still a
  // proper rotation with determinant 1.
  EXPECT_TRUE(MatNear(R.col(2), P.col(2), 1e-12));
  EXPECT_NEAR(R.col(0).dot(Ref.col(1)), 0, 1e-12);
  EXPECT_NEAR(R.determinant(), 1, 1e-12);
  // Already aligned: unchanged.
  EXPECT_TRUE(PoseNear(rm::changePoseWithXYRef({0, 0, 0, 0, 0, 0}, Vec(6, 0.0)), Vec(6, 0.0), 1e-15));
  // ref's Y along p's Z leaves no X to choose: p comes back, not NaN.
  const Vec up{1, 2, 3, 0, 0, 0.5};
  // Roll pi/2 turns ref's Y onto base Z, and up has yaw only, so its Z is also base Z; with no X
  // to choose, up is returned unchanged.
  EXPECT_EQ(rm::changePoseWithXYRef(up, {0, 0, 0, kPi / 2, 0, 0}), up);
  // A 3-element pose gives a zero pose of six entries.
  EXPECT_TRUE(VecNear(rm::changePoseWithXYRef({1, 2, 3}, ref), Vec(6, 0.0), 0));
}

TEST(AddDeltaPose, TurnsAboutBaseAxes) {
  EXPECT_TRUE(VecNear(rm::addDeltaPose(Vec(6, 0.0), {1, 2, 3, 0, 0, kPi / 2}), {1, 2, 3, 0, 0, kPi / 2}, 1e-15));
  const Vec r = rm::addDeltaPose({0, 0, 0, 0, 0, kPi / 2}, {0, 0, 0, 0.1, 0, 0});
  // The delta rotation is applied about the base axes, multiplying on the left: Rx(0.1) *
  // Rz(pi/2), not Rz(pi/2) * Rx(0.1).
  EXPECT_TRUE(MatNear(rotOf(r), Rx(0.1) * Rz(kPi / 2), 1e-14));
  const Vec p{0.5, 0, 1, 0.3, 0.2, -0.1};
  const Vector3d dr(0.2, -0.3, 0.4);
  const Vec q = rm::addDeltaPose(p, {0.1, 0.1, 0.1, dr.x(), dr.y(), dr.z()});
  EXPECT_TRUE(VecNear(Vec(q.begin(), q.begin() + 3), {0.6, 0.1, 1.1}, 1e-15));
  // The delta's angles are read as a rotation vector: angle is its norm and axis is its direction,
  // while positions simply add, giving (0.6, 0.1, 1.1).
  EXPECT_TRUE(MatNear(rotOf(q), Eigen::AngleAxisd(dr.norm(), dr.normalized()) * rotOf(p), 1e-14));
  EXPECT_TRUE(VecNear(rm::addDeltaPose(p, Vec(6, 0.0)), p, 1e-15));
  EXPECT_TRUE(VecNear(rm::addDeltaPose(p, {1, 2, 3}), Vec(6, 0.0), 0));
}

TEST(TransferRefFrame, Table) {
  struct Case { const char* name; Vec p; Vector3d dir; int type; Vec expected; };
  const Vec id(6, 0.0);
  // The table shows that type 2 turns about Z so that X points along the XY projection of dir; (0,
  // 3, 4) projects onto Y, giving yaw pi/2. Type 1 turns so that Y points along dir: Z gives roll
  // pi/2 and X gives yaw -pi/2.
  const Case cases[] = {
      {"type 2, dir along Z: unchanged", id, {0, 0, 1}, 2, id},
      {"type 2, diagonal dir", id, {1, 1, 0}, 2, {0, 0, 0, 0, 0, kPi / 4}},
      {"type 2, dir out of plane", {1, 2, 3, 0, 0, 0}, {0, 3, 4}, 2, {1, 2, 3, 0, 0, kPi / 2}},
      {"type 1, dir = Y: unchanged", id, {0, 2, 0}, 1, id},
      {"type 1, dir along Z", id, {0, 0, 1}, 1, {0, 0, 0, kPi / 2, 0, 0}},
      {"type 1, dir along old X", id, {1, 0, 0}, 1, {0, 0, 0, 0, 0, -kPi / 2}},
      {"zero dir: unchanged", {1, 2, 3, 0.1, 0.2, 0.3}, {0, 0, 0}, 1, {1, 2, 3, 0.1, 0.2, 0.3}},
      {"type 3: empty", id, {1, 0, 0}, 3, {}},
      {"short pose: empty", {0, 0, 0, 0, 0}, {1, 0, 0}, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec r = rm::transferRefFrame(c.p, c.dir.data(), c.type);
    if (c.expected.empty()) {
      EXPECT_TRUE(r.empty());
    } else {
      EXPECT_TRUE(PoseNear(r, c.expected, 1e-12));
    }
  }
  EXPECT_TRUE(rm::transferRefFrame(Vec(6, 0.0), nullptr, 1).empty());
}

}  // namespace
