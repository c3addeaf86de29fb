// Feature frames, tool-centre-point calibration, surface tilt and forward
// kinematics.
#include <limits>
#include <random>

#include "robot_math/math_testing.h"

namespace {

// ---------------------------------------------------------------------------
// Feature frames

// Three points spanning the frame Q at p0: p1 along Q's X, p2 in its X-Y half plane.
rm::VectorList featurePoints(const Vector3d& p0, const Matrix3d& Q) {
  // p1 lies 2 along Q's first column and p2 0.5 along it plus 1.5 along the second, so p2 sits off
  // the p0–p1 line on the side of Q's second column.
  const Vector3d p1 = p0 + 2.0 * Q.col(0), p2 = p0 + 0.5 * Q.col(0) + 1.5 * Q.col(1);
  // The trailing three entries differ from point to point, yet the expected frame below is built
  // from positions only, so any use of them would fail the test.
  return {{p0.x(), p0.y(), p0.z(), 0.3, 0.2, 0.1},
          {p1.x(), p1.y(), p1.z(), 0, 0, 0},
          {p2.x(), p2.y(), p2.z(), 1, 2, 3}};
}

TEST(CalibrateFeature, ColumnOrdersAreRightHanded) {
  const Vector3d p0(1, 2, 3);
  const Matrix3d Q = rpyRef(0.4, -0.3, 1.2);
  const Vector3d X = Q.col(0), Y = Q.col(1), Z = Q.col(2);
  // Each case pairs a type with its expected rotation, built from Q's columns.
  struct Case { int type; Matrix3d R; };
  const auto cols = [](const Vector3d& a, const Vector3d& b, const Vector3d& c) {
    Matrix3d m;
    m << a, b, c;
    return m;
  };
  // Types 0 to 5 are the six orders of X, Y and Z. An odd order negates its last column to keep
  // the determinant +1, as in type 1's (X, Z, -Y). Types 7 and -1, outside that range, expect type
  // 0's frame.
  const Case cases[] = {
      {0, cols(X, Y, Z)},  {1, cols(X, Z, -Y)}, {2, cols(Y, Z, X)}, {3, cols(Y, X, -Z)},
      {4, cols(Z, X, Y)},  {5, cols(Z, Y, -X)}, {7, cols(X, Y, Z)}, {-1, cols(X, Y, Z)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Guards the table itself: every expected rotation must be proper before the calibration is
    // compared with it.
    ASSERT_NEAR(c.R.determinant(), 1, 1e-12);
    Vec frame;
    ASSERT_TRUE(rm::calibrate_feature(featurePoints(p0, Q), c.type, frame));
    // In every case the frame's origin is p0; only the rotation depends on the type.
    EXPECT_TRUE(PoseNear(frame, poseOf(p0, rm::RotationToEuler(c.R)), 1e-12));
  }
  Vec frame;
  // Points at the origin and one unit along base X and base Y give the identity frame, all six
  // values zero to 1e-15.
  ASSERT_TRUE(rm::calibrate_feature({{0, 0, 0, 1, 1, 1}, {1, 0, 0, 2, 2, 2}, {0, 1, 0, 3, 3, 3}}, 0, frame));
  EXPECT_TRUE(VecNear(frame, Vec(6, 0.0), 1e-15));
}

TEST(CalibrateFeature, MirroredOrdersDoNotJump) {
  // Nearby inputs give nearby frames for every type.
  const Matrix3d Q = rpyRef(0.1, 0.2, 0.3);
  for (int type = 0; type < 6; ++type) {
    SCOPED_TRACE(type);
    rm::VectorList a = featurePoints(Vector3d::Zero(), Q), b = a;
    // Moves p2's x by 1e-9; for every type the two rotations may then differ by no more than 1e-8.
    b[2][0] += 1e-9;
    Vec fa, fb;
    ASSERT_TRUE(rm::calibrate_feature(a, type, fa));
    ASSERT_TRUE(rm::calibrate_feature(b, type, fb));
    EXPECT_TRUE(MatNear(rotOf(fa), rotOf(fb), 1e-8));
  }
}

TEST(CalibrateFeature, Refusals) {
  struct Case { const char* name; rm::VectorList points; };
  // Coincident points, three points on one line, a count other than three, and a point of five
  // values must each be refused.
  const Case cases[] = {
      {"p0 equals p1", {{1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}}},
      {"p0 equals p2", {{1, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}}},
      {"in one line", {{0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0}, {3, 3, 3, 0, 0, 0}}},
      {"two points", {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}}},
      {"four points", {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}}},
      {"short pose", {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    // A sentinel: a refused call must leave the output exactly as it was passed in.
    Vec frame{7};
    EXPECT_FALSE(rm::calibrate_feature(c.points, 0, frame)) << c.name;
    EXPECT_EQ(frame, Vec{7}) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Tool-centre-point calibration

const Vector3d kTip(0.01, 0.02, 0.15);       // in the flange frame
// Every generated touch puts kTip, the tool point in the flange frame, on this base-frame point;
// the calibration must recover both.
const Vector3d kBase(0.5, -0.2, 0.3);        // where the tip touches, in the base frame

// Flange poses that all put kTip onto kBase.
rm::VectorList touchingPoses(const std::vector<Vec>& angles) {
  rm::VectorList poses;
  // The flange origin is kBase less the turned tip, so that R·kTip + t = kBase; for angles {0, 0,
  // 0}, t = (0.49, -0.22, 0.15).
  for (const Vec& a : angles) poses.push_back(poseOf(kBase - rpyRef(a[0], a[1], a[2]) * kTip, a));
  return poses;
}

// Builds the rigid transforms that calibrateTcp takes, with the rotation from rotOf and the
// translation from posOf.
std::vector<Eigen::Affine3d> transforms(const rm::VectorList& poses) {
  std::vector<Eigen::Affine3d> out;
  for (const Vec& p : poses) {
    Eigen::Affine3d T = Eigen::Affine3d::Identity();
    T.linear() = rotOf(p);
    T.translation() = posOf(p);
    out.push_back(T);
  }
  return out;
}

const std::vector<Vec> kFourAngles = {{0, 0, 0}, {0.4, 0, 0.1}, {0, 0.5, -0.3}, {-0.3, 0.2, 0.8}};

// Deterministic, varied orientations for larger sets; i = 0 gives {0, 0.4, 1.5·sin 1 ≈ 1.26}.
std::vector<Vec> manyAngles(int n) {
  std::vector<Vec> out;
  for (int i = 0; i < n; ++i)
    out.push_back({0.5 * std::sin(1.3 * i), 0.4 * std::cos(0.7 * i), 1.5 * std::sin(0.37 * i + 1)});
  return out;
}

TEST(CalibrateTcp, RecoversTipFromExactPoses) {
  for (const auto& angles : {kFourAngles, manyAngles(20)}) {
    SCOPED_TRACE(angles.size());
    // Both start guesses are zero, far from the answer, so convergence is tested from a cold
    // start.
    const auto r = rm::calibrateTcp(transforms(touchingPoses(angles)), Vector3d::Zero(), Vector3d::Zero());
    EXPECT_TRUE(r.converged);
    EXPECT_TRUE(MatNear(r.tool_point, kTip, 1e-7));
    EXPECT_TRUE(MatNear(r.base_point, kBase, 1e-7));
    EXPECT_LT(r.cost, 1e-14);
  }
}

// The cost is a squared length: every translation and both start points scaled by 2^k
// (exactly) multiply it by 4^k, at ordinary and at large or small sizes. Noisy poses, so that
// the cost is not zero.
TEST(CalibrateTcp, CostIsASquaredLength) {
  auto poses = transforms(touchingPoses(manyAngles(8)));
  // Offsets of up to 1e-3 break the common contact point, which leaves a positive least-squares
  // cost.
  for (std::size_t i = 0; i < poses.size(); ++i)
    poses[i].translation() += 1e-3 * Vector3d(std::sin(3.0 * i), std::cos(5.0 * i), std::sin(7.0 * i + 1));
  const Vector3d toolStart(0.02, 0.01, 0.1), baseStart(0.4, -0.1, 0.2);
  const auto unscaled = rm::calibrateTcp(poses, toolStart, baseStart);
  ASSERT_TRUE(unscaled.converged);
  ASSERT_GT(unscaled.cost, 1e-9);
  // Multiplying by 2^k is exact in binary floating point, so any departure from the 4^k rule comes
  // from the solver's own arithmetic; k = ±400 put translations near 1e±120, since 2^400 ≈
  // 2.6e120.
  for (int k : {1, 3, -2, 400, -400}) {
    SCOPED_TRACE(k);
    auto scaled = poses;
    for (auto& T : scaled) T.translation() = std::ldexp(1.0, k) * T.translation();
    const auto r = rm::calibrateTcp(scaled, std::ldexp(1.0, k) * toolStart, std::ldexp(1.0, k) * baseStart);
    EXPECT_TRUE(r.converged);
    // EXPECT_DOUBLE_EQ allows four units in the last place, so the cost must scale by 4^k almost
    // to the last bit.
    EXPECT_DOUBLE_EQ(r.cost, std::ldexp(unscaled.cost, 2 * k));
    // The tolerance of 1e-15 scales by the same power of two as the tip.
    EXPECT_TRUE(MatNear(r.tool_point, std::ldexp(1.0, k) * unscaled.tool_point, std::ldexp(1e-15, k)));
  }
}

TEST(CalibrateTcp, UnusableInputIsNotConvergence) {
  auto withNaN = transforms(touchingPoses(kFourAngles));
  // A NaN in one translation must stop the fit just as an empty list does.
  withNaN[1].translation().y() = std::nan("");
  const std::pair<const char*, std::vector<Eigen::Affine3d>> cases[] = {{"no poses", {}}, {"NaN pose", withNaN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const auto r = rm::calibrateTcp(c.second, Vector3d(1, 2, 3), Vector3d(4, 5, 6));
    EXPECT_FALSE(r.converged);
    // On failure the result reports zero cost and hands back the start points unchanged.
    EXPECT_EQ(r.cost, 0);
    EXPECT_EQ(r.tool_point, Vector3d(1, 2, 3));
    EXPECT_EQ(r.base_point, Vector3d(4, 5, 6));
  }
}

TEST(CalibrateTcp, PoseListForm) {
  Vec tool{9};
  // The pose-list form returns 1 on success and writes the three tip coordinates into tool.
  EXPECT_EQ(rm::calibrate_tcp(touchingPoses(kFourAngles), tool), 1);
  EXPECT_TRUE(VecNear(tool, {kTip.x(), kTip.y(), kTip.z()}, 1e-7));

  struct Case { const char* name; rm::VectorList poses; };
  rm::VectorList withShort = touchingPoses(kFourAngles);
  withShort[2].pop_back();
  // Four equal orientations give no turn between poses. With turns all about Z, Rz·e_z = e_z for
  // every pose, so the tip's component along Z stays unconstrained. Each of these sets must return
  // 0.
  const Case refused[] = {
      {"no poses", {}},
      {"a pose of 5 values", withShort},
      {"one rotation only", touchingPoses({{0.1, 0.2, 0.3}, {0.1, 0.2, 0.3}, {0.1, 0.2, 0.3}, {0.1, 0.2, 0.3}})},
      {"all turns about Z", touchingPoses({{0, 0, 0}, {0, 0, 0.5}, {0, 0, 1.0}, {0, 0, -0.7}})},
  };
  for (const auto& c : refused) {
    // A refusal must not write to the output.
    Vec untouched{9};
    EXPECT_EQ(rm::calibrate_tcp(c.poses, untouched), 0) << c.name;
    EXPECT_EQ(untouched, Vec{9}) << c.name;
  }
}

// Exact data at several spreads of turn: a pose set is refused, or its tool point lies within
// the stated accuracy. Sets spread by 1e-4 rad or more succeed.
TEST(CalibrateTcp, SuccessMeansTheStatedAccuracy) {
  // Turn directions, scaled below; the zero direction keeps one pose unturned.
  const std::vector<Vec> directions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0.5, 0}, {0.3, -1, 0.7}};
  int refused = 0;
  for (double turn : {0.5, 0.1, 1e-2, 1e-3, 1e-4, 3e-5, 1e-5, 1e-6}) {
    SCOPED_TRACE(turn);
    std::vector<Vec> angles;
    for (const Vec& d : directions) angles.push_back({turn * d[0], turn * d[1], turn * d[2]});
    const rm::VectorList poses = touchingPoses(angles);
    // The accuracy bound is relative: kTcpToolAccuracy times the largest of the tip's length and
    // any flange translation's length.
    double longest = kTip.norm();
    for (const Vec& p : poses) longest = std::max(longest, posOf(p).norm());
    Vec tool{9};
    const int ok = rm::calibrate_tcp(poses, tool);
    // Spreads of 1e-4 rad and more must be accepted; below that either outcome is allowed, but a
    // success must still meet the bound.
    if (turn >= 1e-4) {
      EXPECT_EQ(ok, 1);
    }
    if (ok == 1) {
      EXPECT_LE((posOf(tool) - kTip).norm(), rm::kTcpToolAccuracy * longest);
    } else {
      EXPECT_EQ(tool, Vec{9});
      ++refused;
    }
  }
  // Since the larger spreads must succeed, at least one of 3e-5, 1e-5 or 1e-6 must be refused for
  // this to hold.
  EXPECT_GT(refused, 0);  // the smallest spreads are below the condition limit
}

// The least-squares solver's own log lines would reach standard error past every log
// handler: values whose squares overflow or underflow, solved or refused, print nothing.
TEST(CalibrateTcp, SolverWritesNothingToStandardError) {
  struct Case { const char* name; rm::VectorList poses; Vector3d start; };
  rm::VectorList huge, mixed, tiny;
  for (int i = 0; i < 6; ++i) {
    const double a = 0.3 * i, b = -0.2 * i, c = 0.1 * i * i;
    huge.push_back({1e300, -1e300 * i, 1e300, a, b, c});
    // 1.7e308 squared overflows and 1e-300 squared underflows to zero, while 1e-310 in tiny is
    // already subnormal.
    mixed.push_back({1.7e308 * (i % 2 ? 1 : -1), 1e-300, -1.7e308, a, b, c});
    tiny.push_back({1e-300 * i, 1e-310, -1e-300, a, b, c});
  }
  const Case cases[] = {
      {"translations of 1e300", huge, Vector3d::Zero()},
      {"translations near the largest double, both signs", mixed, Vector3d::Zero()},
      {"translations of 1e-300", tiny, Vector3d::Zero()},
      {"starts of 1e300", touchingPoses(kFourAngles), Vector3d(1e300, -1e300, 1e300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    Vec tool;
    // The fourth case's large start points reach only calibrateTcp; calibrate_tcp takes no start.
    const int ok = rm::calibrate_tcp(c.poses, tool);
    std::vector<Eigen::Affine3d> flange;
    // rm::to_matrix turns each pose vector into the transform that calibrateTcp takes.
    for (const Vec& p : c.poses) flange.push_back(rm::to_matrix(p));
    const auto r = rm::calibrateTcp(flange, c.start, c.start);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Either form may refuse, but any answer it gives must be finite.
    EXPECT_TRUE(ok == 0 || posOf(tool).allFinite()) << show(tool);
    EXPECT_TRUE(!r.converged || (r.tool_point.allFinite() && r.base_point.allFinite()));
  }
}

// Five orientations turning about different axes, with which the plane touches are expected to fix
// all three tip coordinates.
const std::vector<Vec> kPlaneAngles = {{0, 0, 0}, {0.4, 0, 0.3}, {0, -0.5, 1.0}, {0.3, 0.3, -2.0}, {-0.4, 0.2, 2.5}};

// Flange poses whose tool tip touches the plane z = 0.1 at scattered spots.
rm::VectorList planeTouches(const Vector3d& tip, double offPlane,
                            const std::vector<Vec>& angles = kPlaneAngles) {
  rm::VectorList poses;
  for (std::size_t i = 0; i < angles.size(); ++i) {
    // Contact spots spread over the plane z = 0.1, for example (0.6, 0.1, 0.1) for i = 2; only the
    // first spot is lifted by offPlane.
    const Vector3d contact(0.3 * i, 0.5 - 0.2 * i, i == 0 ? 0.1 + offPlane : 0.1);
    const Vec& a = angles[i];
    // As in touchingPoses, the flange origin is the contact less the turned tip.
    poses.push_back(poseOf(contact - rpyRef(a[0], a[1], a[2]) * tip, a));
  }
  return poses;
}

TEST(CalibrateTcpBasePlane, RecoversTipAndReportsResiduals) {
  const rm::VectorList plane{{0, 0, 0.1}, {1, 0, 0.1}, {0, 1, 0.1}, {1, 1, 0.1}};
  const Vector3d tip(0.01, -0.02, 0.2);
  // stats starts with one entry to show that results are appended to it, not written over it.
  Vec tcp{1, 2, 3, 4}, stats{5};
  ASSERT_EQ(rm::calibrateTCPBasePlane(tcp, stats, plane, planeTouches(tip, 0)), 0);
  EXPECT_TRUE(VecNear(tcp, {tip.x(), tip.y(), tip.z()}, 1e-9));
  ASSERT_EQ(stats.size(), 4u);
  // The earlier 5 stays first; the three residual figures after it are zero for exact touches.
  EXPECT_EQ(stats[0], 5);
  EXPECT_TRUE(VecNear({stats[1], stats[2], stats[3]}, {0, 0, 0}, 1e-9));

  // One touch off the plane: mean <= RMS <= max, all above zero.
  stats.clear();
  // One touch 0.002 off the plane leaves a residual: the three figures are mean, RMS and maximum,
  // in that order, and all positive.
  ASSERT_EQ(rm::calibrateTCPBasePlane(tcp, stats, plane, planeTouches(tip, 0.002)), 0);
  ASSERT_EQ(stats.size(), 3u);
  EXPECT_GT(stats[0], 0);
  EXPECT_LE(stats[0], stats[1]);
  EXPECT_LE(stats[1], stats[2]);
}

const double kInfinity = std::numeric_limits<double>::infinity();

// Takes the list by value and returns a copy with one entry replaced.
rm::VectorList withValue(rm::VectorList list, std::size_t row, std::size_t index, double value) {
  list[row][index] = value;
  return list;
}

TEST(CalibrateTcpBasePlane, Codes) {
  const rm::VectorList plane{{0, 0, 0.1}, {1, 0, 0.1}, {0, 1, 0.1}};
  const Vector3d tip(0.01, -0.02, 0.2);
  const rm::VectorList poses = planeTouches(tip, 0);
  rm::VectorList shortPose = poses;
  shortPose[1].resize(5);
  struct Case { const char* name; rm::VectorList plane, poses; int code; };
  // Codes by cause: -1 fewer than three plane points, -2 fewer than four poses, -3 a pose of five
  // values, -4 plane points that fix no plane or are short, and -5 orientations or values that
  // leave the tool point undetermined.
  const Case cases[] = {
      {"2 plane points", {{0, 0, 0}, {1, 0, 0}}, poses, -1},
      {"3 poses", plane, {poses[0], poses[1], poses[2]}, -2},
      {"a pose of 5 values", plane, shortPose, -3},
      {"plane points in one line", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, poses, -4},
      {"a plane point of 2 values", {{0, 0, 0.1}, {1, 0}, {0, 1, 0.1}}, poses, -4},
      // Orientations that leave the tool point open.
      {"one orientation", plane, planeTouches(tip, 0, std::vector<Vec>(5, Vec{0.1, 0.2, 0.3})), -5},
      {"turns about the plane normal", plane, planeTouches(tip, 0, {{0, 0, 0}, {0, 0, 0.5}, {0, 0, 1.5}, {0, 0, -2}}), -5},
      {"turns about one axis in the plane", plane, planeTouches(tip, 0, {{0, 0, 0}, {0.3, 0, 0}, {-0.4, 0, 0}, {0.6, 0, 0}}), -5},
      {"tilts too small to tell", plane, planeTouches(tip, 0, {{0, 0, 0}, {1e-4, 0, 0}, {0, 1e-4, 0}, {-1e-4, -1e-4, 1}}), -5},
      {"a pose value NaN", plane, withValue(poses, 2, 4, std::nan("")), -5},
      {"a pose value infinite", plane, withValue(poses, 0, 0, -kInfinity), -5},
      {"a plane point NaN", withValue(plane, 1, 2, std::nan("")), poses, -5},
  };
  for (const auto& c : cases) {
    // Whatever the code, tcp keeps its sentinel and stats stays empty.
    Vec tcp{7}, stats;
    EXPECT_EQ(rm::calibrateTCPBasePlane(tcp, stats, c.plane, c.poses), c.code) << c.name;
    EXPECT_EQ(tcp, Vec{7}) << c.name;
    EXPECT_TRUE(stats.empty()) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Surface tilt from distance readings

TEST(UtlCalDeltaPose, FlatAndTilted) {
  // The expected height is (mean reading − second argument) × fourth argument: here (1 − 0.5) × 2
  // = 1, with no tilt.
  Vec delta{7};
  ASSERT_TRUE(rm::utlCalDeltaPose({1, 1, 1, 1}, 0.5, 0.05, 2, delta));
  EXPECT_TRUE(VecNear(delta, {0, 0, 1, 0, 0, 0}, 1e-12));

  // Readings of the surface z = 1 + gx x + gy y on a circle of radius 0.05:
  // the turn takes Z onto the surface normal, and about an axis in the X-Y plane.
  struct Case { double gx, gy; };
  for (const Case c : {Case{0.1, 0}, Case{0, -0.2}, Case{0.15, 0.05}}) {
    SCOPED_TRACE(c.gx);
    Vec readings;
    const int n = 8;
    for (int i = 0; i < n; ++i) {
      // Readings at angles 2πi/8 on the circle, at x = 0.05·cos a and y = 0.05·sin a, so their
      // mean stays 1.
      const double a = 2 * kPi * i / n;
      readings.push_back(1 + c.gx * 0.05 * std::cos(a) + c.gy * 0.05 * std::sin(a));
    }
    ASSERT_TRUE(rm::utlCalDeltaPose(readings, 1.0, 0.05, 1.0, delta));
    ASSERT_EQ(delta.size(), 6u);
    // The second argument equals the mean, so the height is zero.
    EXPECT_NEAR(delta[2], 0, 1e-12);
    // The surface z = 1 + gx·x + gy·y has the normal (-gx, -gy, 1).
    const Vector3d normal = Vector3d(-c.gx, -c.gy, 1).normalized();
    const Matrix3d R = rotOf(delta);
    EXPECT_TRUE(MatNear(R * Vector3d::UnitZ(), normal, 1e-9));
    const Vector3d axis = Eigen::AngleAxisd(R).axis();
    // An axis with no Z part means the turn is a pure tilt, with no spin about Z.
    EXPECT_NEAR(axis.z(), 0, 1e-9);
  }
  // Readings given as small offsets: a tilt of +-1 mm over a radius of 20 mm, mean 1e-10.
  Vec offsets;
  // A swing of 1e-3 over a radius of 0.02 is a slope of 0.05 along X, so the normal is (-0.05, 0,
  // 1).
  for (int i = 0; i < 8; ++i) offsets.push_back(1e-10 + 1e-3 * std::cos(2 * kPi * i / 8));
  ASSERT_TRUE(rm::utlCalDeltaPose(offsets, 0, 0.02, 1, delta));
  // A tolerance of 1e-18 on 1e-10 requires the small common offset to survive averaging among much
  // larger swings.
  EXPECT_NEAR(delta[2], 1e-10, 1e-18);
  EXPECT_TRUE(MatNear(rotOf(delta) * Vector3d::UnitZ(), Vector3d(-0.05, 0, 1).normalized(), 1e-12));
  Vec untouched{7};
  // Three readings are refused and leave delta untouched.
  EXPECT_FALSE(rm::utlCalDeltaPose({1, 1, 1}, 0.5, 0.05, 2, untouched));
  EXPECT_EQ(untouched, Vec{7});
}

// A displacement sensor's readings of a surface tilted 1 mrad, 36 points on a 50 mm circle
// with noise of about 1 um RMS (up to 2 um), given about 0 (a zero-referenced sensor) and
// shifted: the tilt does not depend on the readings' common offset. Where definePlane fits the
// points (readings 1 mm and more off 0) the tilt is its normal; the height is the mean less
// the reference.
TEST(UtlCalDeltaPose, TiltDoesNotDependOnTheReadingsOffset) {
  const double radius = 0.05, slope = 1e-3, towards = 0.7;
  // A fixed seed makes the noise the same on every run.
  std::mt19937_64 random(11);
  Vec surface;
  double mean = 0;
  for (int i = 0; i < 36; ++i) {
    // random() >> 11 keeps 53 bits, an integer below 2^53; times 2^-52 and less 1, it lies in [-1,
    // 1).
    const double a = 2 * kPi * i / 36, noise = static_cast<double>(random() >> 11) * 0x1p-52 - 1;
    // A plane that rises by slope·radius in the direction towards, plus noise of at most 2e-6.
    surface.push_back(slope * radius * std::cos(a - towards) + 2e-6 * noise);
    mean += surface.back() / 36;
  }
  // The gradient slope·(cos towards, sin towards) gives this normal.
  const Vector3d normal = Vector3d(-slope * std::cos(towards), -slope * std::sin(towards), 1).normalized();
  for (double offset : {0.0, 1e-6, -1e-6, 1e-3, 1.0}) {
    SCOPED_TRACE(offset);
    Vec readings = surface;
    rm::VectorList points;
    for (int i = 0; i < 36; ++i) {
      readings[i] += offset;
      points.push_back({radius * std::cos(2 * kPi * i / 36), radius * std::sin(2 * kPi * i / 36), readings[i]});
    }
    Vec delta{7};
    // The reference is offset − 0.25, so the expected height, mean + 0.25, is the same for every
    // offset.
    const bool ok = rm::utlCalDeltaPose(readings, offset - 0.25, radius, 1, delta);
    EXPECT_TRUE(ok);
    if (!ok || delta.size() != 6) continue;
    // The tolerance grows with the offset, because adding 1.0 to readings near 1e-6 rounds them at
    // about 1e-16.
    EXPECT_NEAR(delta[2], mean + 0.25, 1e-15 * (1 + offset));
    const Vector3d tilted = rotOf(delta) * Vector3d::UnitZ();
    // The noise moves the normal by about 5e-6 rad.
    EXPECT_LT(tilted.cross(normal).norm(), 3e-5);
    if (std::abs(offset) >= 1e-3) {
      Vec plane(4);
      // definePlane fills plane; its first three values, read by posOf, are compared as the
      // normal.
      ASSERT_TRUE(rm::definePlane(points, {0, 0, 1}, plane));
      EXPECT_TRUE(MatNear(tilted, posOf(plane).normalized(), 1e-12));
    }
  }
}

// Readings whose squares overflow or underflow: the true tilt and distance, or false.
TEST(UtlCalDeltaPose, ExtremeReadings) {
  struct Case { const char* name; Vec readings; double radius; bool ok; Vec delta; };
  // Opposite readings of {1e-170, 2e-170, 1e-170, 0} differ by 2e-170 across a diameter of 2e-170,
  // which is slope 1 and hence the π/4 turn; the squares of such values underflow.
  const Case cases[] = {
      // A surface whose normal lies 5e-172 off the X-Y plane, beside readings of 1e170: the
      // decomposition cannot resolve that, and the points count as one line.
      {"steep surface about 0", {0, 1e170, 0, -1e170}, 0.05, false, {}},
      {"steep surface about 1e170", {1e170, 2e170, 1e170, 0}, 0.05, false, {}},
      {"level surface at 3e307, sum beyond the largest double", Vec(8, 3e307), 0.05, true, {0, 0, 3e307, 0, 0, 0}},
      {"readings and radius of 1e-170, slope 1", {1e-170, 2e-170, 1e-170, 0}, 1e-170, true,
       {0, 0, 1e-170, kPi / 4, 0, 0}},
      {"level surface at 1e-170", {1e-170, 1e-170, 1e-170, 1e-170}, 0.05, true, {0, 0, 1e-170, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vec delta{7};
    // With a second argument of 0 and a fourth of 1, the expected height is the plain mean.
    EXPECT_EQ(rm::utlCalDeltaPose(c.readings, 0, c.radius, 1, delta), c.ok);
    if (!c.ok) {
      EXPECT_EQ(delta, Vec{7});
      continue;
    }
    ASSERT_EQ(delta.size(), 6u);
    // The height is checked relative to its own size, which ranges from 1e-170 to 3e307.
    EXPECT_NEAR(delta[2] / c.delta[2], 1, 1e-15);
    EXPECT_TRUE(VecNear({delta[0], delta[1], delta[3], delta[4], delta[5]},
                        {c.delta[0], c.delta[1], c.delta[3], c.delta[4], c.delta[5]}, 1e-12));
  }
}

// ---------------------------------------------------------------------------
// Forward kinematics

// RotX(alpha) * Trans(a, 0, d) * RotZ(theta), written out.
Eigen::Matrix4d dhRef(double alpha, double a, double d, double theta) {
  // Modified DH: the link twist and offset come before the joint's turn about its own Z.
  Eigen::Matrix4d rx = Eigen::Matrix4d::Identity(), tr = Eigen::Matrix4d::Identity(),
                  rz = Eigen::Matrix4d::Identity();
  rx.topLeftCorner<3, 3>() = Rx(alpha);
  tr(0, 3) = a;
  tr(2, 3) = d;
  rz.topLeftCorner<3, 3>() = Rz(theta);
  return rx * tr * rz;
}

Vec poseOfHom(const Eigen::Matrix4d& M) {
  return poseOf(M.topRightCorner<3, 1>(), rm::RotationToEuler(M.topLeftCorner<3, 3>()));
}

// Rows are alpha, a, d and theta; each column is one of the six joints.
const rm::VectorList kDh6 = {
    {0, -kPi / 2, 0, 0, kPi / 2, -kPi / 2},   // alpha
    {0, 0, 0.408, 0.376, 0, 0},                // a
    {0.122, 0.121, 0, 0, 0.102, 0.094},        // d
    {kPi, -kPi / 2, 0, -kPi / 2, 0, 0},        // theta
};

TEST(ForwardKinematics, OneJointAndPlanarArm) {
  Vec pose;
  // Because a is applied before the turn, q = π/2 only turns the frame: the position stays (0.5,
  // 0, 0.1) and the yaw becomes π/2. Index -1 asks for the tool frame.
  ASSERT_EQ(rm::forwardKinematics(pose, {kPi / 2}, Vec(6, 0.0), {{0}, {0.5}, {0.1}, {0}}, {}, -1), 0);
  EXPECT_TRUE(VecNear(pose, {0.5, 0, 0.1, 0, 0, kPi / 2}, 1e-15));

  // Two links of 0.4 and 0.3 in the plane, the second as the tool.
  const double q1 = 0.7, q2 = -1.2;
  // The 0.4 link sits in joint 2's a, which is applied after joint 1's turn; the tool's 0.3 along
  // X follows joint 2.
  ASSERT_EQ(rm::forwardKinematics(pose, {q1, q2}, {0.3, 0, 0, 0, 0, 0}, {{0, 0}, {0, 0.4}, {0, 0}, {0, 0}}, {}, -1), 0);
  EXPECT_TRUE(VecNear(pose, {0.4 * std::cos(q1) + 0.3 * std::cos(q1 + q2), 0.4 * std::sin(q1) + 0.3 * std::sin(q1 + q2),
                             0, 0, 0, q1 + q2}, 1e-15));
}

TEST(ForwardKinematics, SixJointChainMatchesMatrixProducts) {
  const Vec q{0.3, -0.5, 1.1, 0.2, -0.8, 2.0};
  const Vec tool{0.01, 0.02, 0.15, 0.1, -0.2, 0.3};
  const rm::VectorList comp = {{0.001, 0, -0.002, 0, 0, 0.001}, {0, 0.0005, 0, 0, 0, 0},
                               {0, 0, 0.001, 0, 0, 0}, {0.002, 0, 0, -0.001, 0, 0}};
  Eigen::Matrix4d T = Eigen::Matrix4d::Identity();
  for (int i = 0; i < 6; ++i) {
    // The compensation table is added entry by entry to the DH table, and the joint value is added
    // to theta.
    T = T * dhRef(kDh6[0][i] + comp[0][i], kDh6[1][i] + comp[1][i], kDh6[2][i] + comp[2][i],
                  kDh6[3][i] + comp[3][i] + q[i]);
    SCOPED_TRACE(i);
    Vec joint;
    // An index i from 0 to 5 asks for the frame after joint i, with no tool.
    ASSERT_EQ(rm::forwardKinematics(joint, q, tool, kDh6, comp, i), 0);  // no tool
    EXPECT_TRUE(PoseNear(joint, poseOfHom(T), 1e-12));
  }
  Eigen::Matrix4d toolT = Eigen::Matrix4d::Identity();
  toolT.topLeftCorner<3, 3>() = rotOf(tool);
  toolT.topRightCorner<3, 1>() = posOf(tool);
  Vec pose;
  ASSERT_EQ(rm::forwardKinematics(pose, q, tool, kDh6, comp, -1), 0);
  // With index -1 the tool transform follows the last joint.
  EXPECT_TRUE(PoseNear(pose, poseOfHom(T * toolT), 1e-12));
  EXPECT_TRUE(canonicalAngles(pose));
}

TEST(ForwardKinematics, Codes) {
  const rm::VectorList dh1 = {{0}, {0.5}, {0.1}, {0}};
  const Vec tool(6, 0.0);
  struct Case { const char* name; Vec q, tool; rm::VectorList dh, comp; int index, code; };
  // Codes: -4 an index outside -1 to one less than the joint count; -1 no joints or no table; -2 a
  // table or nonempty compensation not of four rows; -3 a row shorter than the joints, or a tool
  // of fewer than six values when the tool is read; -5 a non-finite value that is read. An empty
  // compensation means none.
  const Case cases[] = {
      {"index past the joints", {0}, tool, dh1, {}, 1, -4},
      {"index below -1", {0}, tool, dh1, {}, -2, -4},
      {"no joints", {}, tool, dh1, {}, -1, -1},
      {"empty table", {0}, tool, {}, {}, -1, -1},
      {"three rows", {0}, tool, {{0}, {0.5}, {0.1}}, {}, -1, -2},
      {"compensation of three rows", {0}, tool, dh1, {{0}, {0}, {0}}, -1, -2},
      {"row shorter than the joints", {0, 0}, tool, {{0, 0}, {0.5}, {0.1, 0}, {0, 0}}, {}, -1, -3},
      {"compensation row short", {0}, tool, dh1, {{0}, {}, {0}, {0}}, -1, -3},
      {"tool of 5 values", {0}, {0, 0, 0, 0, 0}, dh1, {}, -1, -3},
      {"tool unused at a joint index", {0}, {0, 0, 0, 0, 0}, dh1, {}, 0, 0},
      {"longer rows are fine", {0}, tool, {{0, 9}, {0.5, 9}, {0.1, 9}, {0, 9}}, {}, -1, 0},
      {"a joint value NaN", {std::nan("")}, tool, dh1, {}, -1, -5},
      {"a compensation value infinite", {0}, tool, dh1, {{0}, {0}, {kInfinity}, {0}}, -1, -5},
      {"NaN only where not read", {0, std::nan("")}, {0, 0, 0, std::nan(""), 0, 0},
       {{0, 0}, {0.5, 0}, {0.1, kInfinity}, {0, 0}}, {}, 0, 0},
  };
  for (const auto& c : cases) {
    Vec pose{7};
    EXPECT_EQ(rm::forwardKinematics(pose, c.q, c.tool, c.dh, c.comp, c.index), c.code) << c.name;
    // Any failure leaves the sentinel pose as it was.
    if (c.code != 0) {
      EXPECT_EQ(pose, Vec{7}) << c.name;
    }
  }
}

}  // namespace
