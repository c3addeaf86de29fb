// IO names, offline track lines and the local orientation arithmetic: no controller involved.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

#include "legacy/io_names.h"
#include "legacy/track_file.h"
#include "zarn/legacy/service_interface.h"

namespace {

using namespace kivo_robot_namespace;

// Each row gives an IO kind, a name, the expected return code and, when that code is 0, the
// expected address; 10002 marks a refused name. The addresses are not just the decimal digits of
// the name: "U_DI_13" reads as 11, "SI10" as 8 and "CI12" as 22. So the table, not the name, is
// the reference for each expected address.
TEST(LegacyIoNames, BoardNameToAddress) {
  const struct {
    int kind;
    const char* name;
    int code;
    int address;
  } cases[] = {
      {4, "U_DI_07", 0, 7},
      {4, "U_DI_13", 0, 11},
      {5, "U_DO_10", 0, 8},
      {4, "U_DI_7", 10002, 0},    // wrong length
      {5, "U_DO_1x", 10002, 0},   // a letter where the digits belong
      {6, "VI3", 0, 3},
      {7, "VO1", 0, 3},
      {7, "CO1", 0, 1},
      {7, "CO12", 10002, 0},
      {0, "SI05", 0, 5},
      {0, "SI10", 0, 8},
      {1, "SO13", 0, 11},
      {0, "CI00", 0, 16},
      {0, "CI01", 0, 17},
      {0, "CI12", 0, 22},
      {1, "CO03", 0, 19},
      {0, "LI03", 0, 27},
      {0, "F1", 0, 30},
      {0, "XI00", 10002, 0},  // first letter other than S, C, L, F
      {0, "", 10002, 0},
      {0, "SI0", 10002, 0},
      {0, "F12", 10002, 0},
      {0, "CI-1", 10002, 0},  // a sign never gives a negative address
      {2, "SI00", 10002, 0},  // kind without names
  };
  for (const auto& c : cases) {
    // The trace shows the kind and name of the row that failed, since every row goes through the
    // same two checks.
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.name);
    const auto a = io_names::boardAddress(c.kind, c.name);
    EXPECT_EQ(a.code, c.code);
    // The address is checked only for accepted names; a refused name's address is not part of what
    // this test expects.
    if (c.code == 0) {
      EXPECT_EQ(a.address, c.address);
    }
  }
}

// A tool name must match "T_DI/O_" with two digits in exact case. "T_DI/O_03" is accepted but
// "T_DI/O_07" is refused, so the number has an upper bound, not just a format. The status lookup
// refuses the same malformed forms.
TEST(LegacyIoNames, ToolNames) {
  EXPECT_EQ(io_names::toolAddress("T_DI/O_00").address, 0);
  EXPECT_EQ(io_names::toolAddress("T_DI/O_03").address, 3);
  for (const char* typo : {"T_DI/O_07", "T_DI/O_3", "T_DO_00", "t_di/o_00", ""})
    EXPECT_EQ(io_names::toolAddress(typo).code, 10002) << typo;
  EXPECT_EQ(io_names::toolStatusAddress("T_DI/O_02").address, 2);
  EXPECT_EQ(io_names::toolStatusAddress("T_DI/O_0x").code, 10002);
  EXPECT_EQ(io_names::toolStatusAddress("T_DI/O_2").code, 10002);
}

// The names of the lists read back to their own addresses.
TEST(LegacyIoNames, ListNamesReadBack) {
  // For kinds 0, 1, 4 and 5, the sixteen list names each read back to their own index. So
  // boardName and boardAddress must stay inverse to each other over 0..15.
  for (int kind : {0, 1, 4, 5}) {
    for (int n = 0; n < 16; ++n) {
      const std::string name = io_names::boardName(kind, n, false);
      EXPECT_EQ(io_names::boardAddress(kind, name).address, n) << name;
    }
  }
  // The static link names come after the sixteen list entries. Kind 0 has 14 of them, read back at
  // 16..29, and kind 1 has 12, read back at 16..27.
  for (int j = 0; j < 14; ++j) {
    const std::string name = io_names::staticLinkName(0, j);
    EXPECT_EQ(io_names::boardAddress(0, name).address, j + 16) << name;
  }
  for (int j = 0; j < 12; ++j) {
    const std::string name = io_names::staticLinkName(1, j);
    EXPECT_EQ(io_names::boardAddress(1, name).address, j + 16) << name;
  }
  // For kind 7 the flag picks the name family at the same index. Index 2 is "VO0" without it (VO1
  // read back as 3 above) and "CO2" with it.
  EXPECT_EQ(io_names::boardName(7, 2, false), "VO0");
  EXPECT_EQ(io_names::boardName(7, 2, true), "CO2");
}

// A line is a Waypoint only if it holds exactly six finite numbers. Single commas, semicolons,
// spaces or tabs separate them, with optional whitespace around each one and an optional trailing
// CR. A line of whitespace alone is Blank. Anything else is Invalid, including NaN, infinity,
// overflow, hex, a dangling sign and a trailing or doubled separator.
TEST(LegacyTrackFile, Lines) {
  using track_file::LineKind;
  const struct {
    const char* name;
    std::string line;
    LineKind kind;
    track_file::Joints joints;
  } cases[] = {
      {"commas", "0.1,0.2,0.3,0.4,0.5,0.6", LineKind::Waypoint, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}},
      {"comma and spaces", " 1 , 2 ,3, 4 ,5 , 6 ", LineKind::Waypoint, {1, 2, 3, 4, 5, 6}},
      {"spaces", "1.5 2.5 3.5\t4.5 5.5 6.5", LineKind::Waypoint, {1.5, 2.5, 3.5, 4.5, 5.5, 6.5}},
      {"signs and exponents", "-0.1 -0.2,-0.3;-0.4 -5e-1 +.6", LineKind::Waypoint, {-0.1, -0.2, -0.3, -0.4, -0.5, 0.6}},
      {"CR at the end", "1,2,3,4,5,6\r", LineKind::Waypoint, {1, 2, 3, 4, 5, 6}},
      {"empty", "", LineKind::Blank, {}},
      {"spaces only", "   \t ", LineKind::Blank, {}},
      {"CR only", "\r", LineKind::Blank, {}},
      {"two numbers", "0.1,0.2", LineKind::Invalid, {}},
      {"five numbers", "1 2 3 4 5", LineKind::Invalid, {}},
      {"seven numbers", "1,2,3,4,5,6,7", LineKind::Invalid, {}},
      {"twelve numbers", "0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0 1.1 1.2", LineKind::Invalid, {}},
      {"trailing garbage", "0.1 0.2 0.3 0.4 0.5 0.6 garbage here", LineKind::Invalid, {}},
      {"trailing separator", "1,2,3,4,5,6,", LineKind::Invalid, {}},
      {"two lines run together", "0.1 0.2 0.3 0.4 0.5 0.60.7 0.8 0.9 1.0 1.1 1.2", LineKind::Invalid, {}},
      {"letter as separator", "0.1x0.2x0.3x0.4x0.5x0.6", LineKind::Invalid, {}},
      {"slash as separator", "0.1/0.2/0.3/0.4/0.5/0.6", LineKind::Invalid, {}},
      {"two separators", "1,,2,3,4,5,6", LineKind::Invalid, {}},
      {"hexadecimal", "0x1 2 3 4 5 6", LineKind::Invalid, {}},
      {"sign alone", "1 2 3 4 5 +", LineKind::Invalid, {}},
      {"text", "a,b,c,d,e,f", LineKind::Invalid, {}},
      {"nan", "1,2,nan,4,5,6", LineKind::Invalid, {}},
      {"infinite", "1,2,3,inf,5,6", LineKind::Invalid, {}},
      {"overflow", "1,2,3,1e999,5,6", LineKind::Invalid, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Joints start at zero for every row, so values left over from an earlier row cannot satisfy
    // the comparison.
    track_file::Joints joints{};
    EXPECT_EQ(track_file::parseLine(c.line, joints), c.kind);
    if (c.kind == LineKind::Waypoint) {
      // Joint values are compared only for Waypoint rows; for Blank and Invalid rows only the kind
      // is checked.
      for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(joints[i], c.joints[i]);
    }
  }
}

TEST(LegacyConversions, MatrixToQuaternion) {
  ServiceInterface s;
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // A half turn about x negates y and z. Its quaternion has w 0 and x 1, with Ori ordered w, x, y,
  // z.
  const double turnX[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
  Ori q{};
  ASSERT_EQ(s.robotServiceOriMatrixToQuaternion(identity, q), 0);
  EXPECT_NEAR(q.w, 1, 1e-12);
  ASSERT_EQ(s.robotServiceOriMatrixToQuaternion(turnX, q), 0);
  EXPECT_NEAR(q.x, 1, 1e-12);
  EXPECT_NEAR(q.w, 0, 1e-12);

  // A NaN entry is refused and leaves the orientation as it was.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double broken[9] = {1, 0, 0, 0, nan, 0, 0, 0, 1};
  Ori kept{0.5, 0.5, 0.5, 0.5};
  // 10002 is the refusal code; the unchanged w and z show the output is written only after the
  // whole matrix is accepted.
  EXPECT_EQ(s.robotServiceOriMatrixToQuaternion(broken, kept), 10002);
  EXPECT_EQ(kept.w, 0.5);
  EXPECT_EQ(kept.z, 0.5);
}

TEST(LegacyConversions, CircleFourthPoint) {
  ServiceInterface s;
  std::vector<double> out{9.0};
  // The three points lie on the unit circle at 0°, 90° and 180°, and the expected fourth point is
  // (0, -1, 0), at 270°. It is appended after the 9.0 already in the vector, so it lands in
  // indices 1..3.
  ASSERT_TRUE(s.circleFourthPoint({1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, out));
  ASSERT_EQ(out.size(), 4u);  // appended, not replaced
  EXPECT_NEAR(out[1], 0, 1e-9);
  EXPECT_NEAR(out[2], -1, 1e-9);
  EXPECT_NEAR(out[3], 0, 1e-9);

  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    std::vector<double> p1, p2, p3;
  } degenerate[] = {
      {"one line", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
      {"first two equal", {1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {"first and last equal", {1, 0, 0}, {0, 1, 0}, {1, 0, 0}},
      {"last two equal", {1, 0, 0}, {0, 1, 0}, {0, 1, 0}},
      {"not finite", {1, 0, 0}, {0, inf, 0}, {-1, 0, 0}},
      {"too short", {1, 0}, {0, 1, 0}, {-1, 0, 0}},
  };
  // Collinear, coincident, non-finite or short inputs return false and leave the output vector
  // exactly as it was.
  for (const auto& c : degenerate) {
    SCOPED_TRACE(c.name);
    std::vector<double> kept{7.0};
    EXPECT_FALSE(s.circleFourthPoint(c.p1, c.p2, c.p3, kept));
    EXPECT_EQ(kept, std::vector<double>{7.0});
  }
}

TEST(LegacyConversions, PoseAlgebra) {
  ServiceInterface s;
  // b (a quarter turn about z) is applied first: a's x offset lands on y.
  const PositionAndQuaternion a{{1, 0, 0}, {1, 0, 0, 0}};
  const PositionAndQuaternion b{{0, 0, 0}, {std::sqrt(0.5), 0, 0, std::sqrt(0.5)}};
  PositionAndQuaternion out{};
  ASSERT_EQ(s.poseTrans(a, b, out), 0);
  EXPECT_NEAR(out.position.x, 0, 1e-9);
  EXPECT_NEAR(out.position.y, 1, 1e-9);

  PositionAndQuaternion inv{};
  // The inverse of a pure rotation is its conjugate: for the quarter turn about z, w stays √0.5
  // and z becomes -√0.5.
  ASSERT_EQ(s.poseInv(b, inv), 0);
  EXPECT_NEAR(inv.orientation.w, std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(inv.orientation.z, -std::sqrt(0.5), 1e-9);

  // The flange orientation of a tool orientation, and back.
  const Ori toolInFlange{std::sqrt(0.5), std::sqrt(0.5), 0, 0};
  const Ori tool{std::sqrt(0.5), 0, std::sqrt(0.5), 0};
  Ori flange{}, back{};
  ServiceInterface::toolOrientation2EndOrientation(toolInFlange, tool, flange);
  ServiceInterface::endOrientation2ToolOrientation(toolInFlange, flange, back);
  // q and -q are the same rotation, so the round-tripped orientation is compared to the original
  // only up to an overall sign.
  const double sign = back.w * tool.w < 0 ? -1 : 1;
  EXPECT_NEAR(sign * back.w, tool.w, 1e-9);
  EXPECT_NEAR(sign * back.y, tool.y, 1e-9);

  // The axis turned by the user frame: a quarter turn about z takes x to y.
  const double axis[3] = {1, 0, 0};
  double base[3];
  // {2, 0, 0, 2} has norm 2√2 and normalises to (√0.5, 0, 0, √0.5), the same quarter turn about z
  // used for b above.
  ASSERT_EQ(s.robotServiceGetRotateAxisUserToBase({2, 0, 0, 2}, axis, base), 0);  // normalised first
  EXPECT_NEAR(base[0], 0, 1e-12);
  EXPECT_NEAR(base[1], 1, 1e-12);
}

// Before a login there is no robot: the calls that need it report 10004 instead of crashing.
TEST(LegacyWithoutLogin, CallsNeedingTheRobotReport10004) {
  ServiceInterface s;
  const double q[6] = {0, 0, 0, 0, 0, 0};
  wayPoint_S w{};
  JointStatus status[6];
  double value = 0;
  std::vector<RobotIoDesc> ios;
  std::vector<wayPoint_S> points;
  ROBOT_SERVICE_STATE state = ServiceStateIdle;
  // Each lambda wraps one call that needs a logged-in robot, so the loop can apply the same 10004
  // check to all of them.
  const std::vector<std::function<int()>> calls = {
      [&] { return s.robotServiceOfflineTrackMoveStartup(false); },
      [&] { return s.robotServiceTeachStart(TeachJoint1, true); },
      [&] { return s.robotServiceRobotIk(q, Pos{0, 0, 0}, Ori{1, 0, 0, 0}, w); },
      [&] { return s.robotServiceGetRobotJointStatus(status, 6); },
      [&] { return s.rootServiceRobotControl(ControlFreeDriveOn); },
      [&] { return s.robotServiceGetBoardIOStatus(IoStandardDigitalInput, 0, value); },
      [&] { return s.robotServiceGetBoardIOConfig({IoStandardDigitalInput}, ios); },
      [&] { return s.robotServiceSetToolDOStatus(std::string("T_DI/O_00"), IoStatusOn); },
      [&] { return s.robotServiceGetTrackAtResolutionLength(2, 0.01, q, q, points); },
      [&] { return s.rootServiceRobotStartup(ToolDynamicsParam{}, 6, true, true, 1, state, false); },
  };
  for (size_t k = 0; k < calls.size(); ++k) {
    SCOPED_TRACE(k);
    // Standard output is captured and thrown away because these calls may print while refusing.
    testing::internal::CaptureStdout();
    EXPECT_EQ(calls[k](), 10004);
    testing::internal::GetCapturedStdout();
  }
  // A waypoint is put in the global list so the track move has something to hold the list lock
  // over.
  s.robotServiceAddGlobalWayPoint(w);
  EXPECT_EQ(s.robotServiceTrackMove(TrackLines, false), 10004);
  EXPECT_EQ(s.robotServiceTrackMove(TrackLines, false), 10004);  // the list lock was released
  // The failed IO config query leaves its output vector untouched.
  EXPECT_TRUE(ios.empty());
}

}  // namespace
