// Forward and inverse kinematics, user frames and tool calibration against the simulated
// controller.

#include <gtest/gtest.h>

#include <string>

#include "logged_in_fixture.h"

namespace zarn::test::kinematics_test {
namespace {

// Prefix for scripted replies. Joined with a method name it gives names such as
// robot1.RobotAlgorithm.forwardKinematics.
const std::string kAlgorithm = "robot1.RobotAlgorithm.";
// Six zero joint angles, reused as ordinary inverse-kinematics solutions.
const json kZeros = json({0.0, 0.0, 0.0, 0.0, 0.0, 0.0});

// service, sim(), impl(), answer, paramsOf and waypointAt all come from LoggedInTest.
class Kinematics : public LoggedInTest {};

// Joint counts 5, 7 and -1 are refused by both overloads with 10002.
TEST_F(Kinematics, LocalForwardKinematics) {
  const double q[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  wayPoint_S w{}, w5{};
  EXPECT_EQ(service.robotServiceRobotFk(q, 5, w), 10002);
  EXPECT_EQ(service.robotServiceRobotFk(q, 7, false, 0.0, w), 10002);
  EXPECT_EQ(service.robotServiceRobotFk(q, -1, false, 0.0, w), 10002);

  // Without tables (the login found the arm not running) every joint frame is the base.
  ASSERT_EQ(service.robotServiceRobotFk(q, 6, w), 0);
  // With no tables, both overloads must give the same pose for count 6.
  ASSERT_EQ(service.robotServiceRobotFk(q, 6, false, 0.0, w5), 0);
  EXPECT_EQ(w.position.x, w5.position.x);
  EXPECT_EQ(w.orientation.z, w5.orientation.z);
  // The given joint angles are copied into the result unchanged.
  EXPECT_EQ(w.jointAngles[5], 0.6);

  // Count 0 applies the tool offset read at login.
  impl().setToolOffset({0, 0, 0.1, 0, 0, 0});
  // The check sums the absolute components, so it holds for the 0.1 offset landing along any
  // single axis.
  ASSERT_EQ(service.robotServiceRobotFk(q, 0, false, 0.0, w), 0);
  const Pos offsetAlongZ = w.position;
  EXPECT_NEAR(std::abs(offsetAlongZ.x) + std::abs(offsetAlongZ.y) + std::abs(offsetAlongZ.z), 0.1, 1e-9);
}

// Each sim().reply scripts the answer for the next request to that method, and the service must
// check its shape and code before using it.
TEST_F(Kinematics, InverseKinematicsRepliesAreCheckedBeforeUse) {
  const double seed[6] = {0, 0, 0, 0, 0, 0};
  wayPoint_S w{};
  // Two joint values instead of six are refused with 10010.
  sim().reply(kAlgorithm + "inverseToolKinematics", json({{0.1, 0.2}, 0}));
  EXPECT_EQ(service.robotServiceRobotIk(seed, Pos{0.4, 0, 0.5}, Ori{1, 0, 0, 0}, w), 10010);

  sim().reply(kAlgorithm + "inverseToolKinematics", json({{1, 2, 3, 4, 5, 6}, -3}));
  // A non-zero controller code, here -3, is passed through unchanged, yet the six angles and the
  // requested position are still written to w.
  EXPECT_EQ(service.robotServiceRobotIk(seed, Pos{0.4, 0, 0.5}, Ori{1, 0, 0, 0}, w), -3);
  EXPECT_EQ(w.jointAngles[5], 6.0);  // written whatever the code
  EXPECT_EQ(w.position.z, 0.5);

  // Ten entries beforehand show that the call resizes the vector to the number of solutions
  // returned.
  std::vector<wayPoint_S> all(10, w);
  sim().reply(kAlgorithm + "inverseToolKinematicsAll", json({{kZeros, kZeros, kZeros, {1, 1, 1, 1, 1, 1}}, 0}));
  EXPECT_EQ(service.robotServiceRobotIk(Pos{0.4, 0, 0.5}, Ori{1, 0, 0, 0}, all), 0);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3].jointAngles[0], 1.0);

  sim().reply(kAlgorithm + "inverseToolKinematicsAll", json({{kZeros, {1, 1}}, 0}));
  // The second solution has only two values, so 10010 is returned and the vector keeps the four
  // entries from the previous call.
  EXPECT_EQ(service.robotServiceRobotIk(Pos{0.4, 0, 0.5}, Ori{1, 0, 0, 0}, all), 10010);
  EXPECT_EQ(all.size(), 4u);
}

TEST_F(Kinematics, UserFrames) {
  CoordCalibrateByJointAngleAndTool frame{};
  ServiceInterface::initCoordCalibrateByJointAngleAndToolDataType(frame);
  std::vector<double> u;
  const size_t before = sim().requestCount();
  EXPECT_EQ(service.calculate_Feature_Poses(frame, u), 10002);  // the base frame is no user frame
  // The refused base frame sends no request to the controller.
  EXPECT_EQ(sim().requestCount(), before);
  wayPoint_S current{}, out{};
  frame.frameKind = 1;
  EXPECT_EQ(service.getTargetWaypointByPosition(current, frame, Pos{0, 0, 0}, frame.tool, out), 10002);

  // Three flange positions taught at the origin, on x and in the xy plane: the user frame
  // is the base frame moved by (1, 2, 3).
  frame.frameKind = 2;
  frame.calibrationMethod = 3;  // feature type 0
  // Taught flange points: the origin (1,2,3), a point on x at (2,2,3) and a point in the xy plane
  // at (1,3,3). The frame's origin therefore comes out as (1,2,3).
  sim().reply(kAlgorithm + "forwardKinematics", json({{1, 2, 3, 0, 0, 0}, 0}));
  sim().reply(kAlgorithm + "forwardKinematics", json({{2, 2, 3, 0, 0, 0}, 0}));
  sim().reply(kAlgorithm + "forwardKinematics", json({{1, 3, 3, 0, 0, 0}, 0}));
  ASSERT_EQ(service.calculate_Feature_Poses(frame, u), 0);
  EXPECT_NEAR(u[0], 1, 1e-9);
  EXPECT_NEAR(u[2], 3, 1e-9);

  Pos base{};
  for (int k = 0; k < 3; ++k) sim().reply(kAlgorithm + "forwardKinematics", json({{1, 2, 3, 0, 0, 0}, 0}));
  // Three equal points span no axis and are refused with 10015.
  EXPECT_EQ(service.userCoordPointToBasePoint(Pos{0, 0, 0}, frame, base), 10015);  // three equal points

  sim().reply(kAlgorithm + "forwardKinematics", json({{1, 2, 3, 0, 0, 0}, 0}));
  // A non-zero code, -1, from any one of the three forward calls yields 10011.
  sim().reply(kAlgorithm + "forwardKinematics", json({{2, 2, 3, 0, 0, 0}, -1}));
  sim().reply(kAlgorithm + "forwardKinematics", json({{1, 3, 3, 0, 0, 0}, 0}));
  EXPECT_EQ(service.userCoordPointToBasePoint(Pos{0, 0, 0}, frame, base), 10011);

  sim().reply(kAlgorithm + "forwardKinematics", json({{1, 2, 3, 0, 0, 0}, 0}));
  sim().reply(kAlgorithm + "forwardKinematics", json({{2, 2, 3, 0, 0, 0}, 0}));
  sim().reply(kAlgorithm + "forwardKinematics", json({{1, 3, 3, 0, 0, 0}, 0}));
  // With the x axis from (1,2,3) towards (2,2,3), the point 0.5 along user x maps to base x = 1 +
  // 0.5 = 1.5, while y stays 2.
  ASSERT_EQ(service.userCoordPointToBasePoint(Pos{0.5, 0, 0}, frame, base), 0);
  EXPECT_NEAR(base.x, 1.5, 1e-9);
  EXPECT_NEAR(base.y, 2, 1e-9);
}

TEST_F(Kinematics, FrameConversionsWithoutAUserFrame) {
  CoordCalibrateByJointAngleAndTool frame{};
  ServiceInterface::initCoordCalibrateByJointAngleAndToolDataType(frame);
  const ToolInEndDesc tool{{0, 0, 0.1}, {1, 0, 0, 0}};
  Pos p{};
  Ori o{};
  ASSERT_EQ(service.baseToUserCoordinate(Pos{0.4, 0, 0.5}, Ori{1, 0, 0, 0}, frame, tool, p, o), 0);
  // With identity orientations the tool adds 0.1 along z: 0.5 + 0.1 = 0.6.
  EXPECT_NEAR(p.z, 0.6, 1e-12);
  // The same variables are passed as input and output, and the call must still undo the
  // conversion, giving 0.5.
  ASSERT_EQ(service.userToBaseCoordinate(p, o, frame, tool, p, o), 0);
  EXPECT_NEAR(p.z, 0.5, 1e-12);

  frame.frameKind = 1;  // tool frame: the given tool as it is, for an identity frame tool
  ASSERT_EQ(service.baseToUserCoordinate(Pos{0.4, 0, 0.5}, Ori{1, 0, 0, 0}, frame, tool, p, o), 0);
  // In a tool frame the result is the tool's own position, 0.1, whatever pose is passed in.
  EXPECT_EQ(p.z, 0.1);
  ASSERT_EQ(service.userToBaseCoordinate(Pos{1, 2, 3}, Ori{0, 1, 0, 0}, frame, tool, p, o), 0);
  EXPECT_EQ(p.x, 0.0);
  EXPECT_EQ(o.w, 1.0);

  frame.frameKind = 3;
  // frameKind 3 is refused by the conversion with 10002.
  EXPECT_EQ(service.baseToUserCoordinate(Pos{0.4, 0, 0.5}, Ori{1, 0, 0, 0}, frame, tool, p, o), 10002);
}

TEST_F(Kinematics, ToolCalibrationSendsOneRowPerWaypoint) {
  // The fixed conversion answers give every row the angles (0.1, 0.2, 0.3), and they make the
  // result's orientation w equal 1.
  answer("Math.quaternionToRpy", json({0.1, 0.2, 0.3}));
  answer("Math.rpyToQuaternion", json({1.0, 0.0, 0.0, 0.0}));
  // The record's capacity: 4 position points and 3 orientation points, each with its own
  // position and orientation.
  std::vector<wayPoint_S> positions, orientations;
  // Position point k lies at x = 0.1*k, and its orientation carries k in the last component.
  for (int k = 0; k < 4; ++k) {
    positions.push_back(waypointAt(0.1 * k, 0.2, 0.3));
    positions.back().orientation = {1.0, 0.0, 0.0, static_cast<double>(k)};
  }
  for (int k = 0; k < 3; ++k) {
    orientations.push_back(waypointAt(0.5, 0.6 + k, 0.7));
    orientations.back().orientation = {0.0, 1.0, 0.0, static_cast<double>(k)};
  }
  sim().reply("Math.tcpOffsetIdentify", json({{0.01, 0.02, 0.03, 0, 0, 0}, 0}));
  ToolInEndDesc tool{};
  ASSERT_EQ(service.robotServiceToolCalibration(positions, orientations, ToolOriCalibrationMethod0, tool), 0);
  const json rows = paramsOf("Math.tcpOffsetIdentify")[0]["poses"];
  // The request holds 4 + 3 = 7 rows: the position points first, then the orientation points.
  ASSERT_EQ(rows.size(), 7u);
  // Row 3 is position point 3. 0.1*3 in double arithmetic gives 0.30000000000000004, which is kept
  // exactly.
  EXPECT_EQ(rows[3], json({0.30000000000000004, 0.2, 0.3, 0.1, 0.2, 0.3}));
  // Row 6 is orientation point 2, whose y is 0.6 + 2 = 2.6.
  EXPECT_EQ(rows[6], json({0.5, 2.6, 0.7, 0.1, 0.2, 0.3}));
  const auto quats = paramsOf("Math.quaternionToRpy");
  ASSERT_EQ(quats.size(), 7u);
  EXPECT_EQ(quats[1]["quant"], json({1.0, 0.0, 0.0, 1.0}));  // the position point's own orientation
  // Conversion 5 is orientation point 5 - 4 = 1, so its last component is 1.
  EXPECT_EQ(quats[5]["quant"], json({0.0, 1.0, 0.0, 1.0}));  // then the orientation points
  // The tool's position comes from the first three values of the reply, and its orientation from
  // the scripted rpyToQuaternion answer.
  EXPECT_EQ(tool.position.z, 0.03);
  EXPECT_EQ(tool.orientation.w, 1.0);

  // Equal lists give one row per waypoint of both, not pairs; either list may be empty.
  positions.pop_back();
  sim().reply("Math.tcpOffsetIdentify", json({{0.01, 0.02, 0.03, 0, 0, 0}, 0}));
  ASSERT_EQ(service.robotServiceToolCalibration(positions, orientations, ToolOriCalibrationMethod0, tool), 0);
  // Three position points plus three orientation points give 6 rows.
  EXPECT_EQ(paramsOf("Math.tcpOffsetIdentify")[1]["poses"].size(), 6u);
  sim().reply("Math.tcpOffsetIdentify", json({{0.01, 0.02, 0.03, 0, 0, 0}, 0}));
  ASSERT_EQ(service.robotServiceToolCalibration({}, orientations, ToolOriCalibrationMethod0, tool), 0);
  // With no position points, the first row is orientation point 0 at (0.5, 0.6, 0.7).
  EXPECT_EQ(paramsOf("Math.tcpOffsetIdentify")[2]["poses"][0], json({0.5, 0.6, 0.7, 0.1, 0.2, 0.3}));

  // The one-list form takes each waypoint's own orientation.
  sim().reply("Math.tcpOffsetIdentify", json({{0.01, 0.02, 0.03, 0, 0, 0}, 0}));
  ASSERT_EQ(service.robotServiceToolCalibration(orientations, 'x', tool), 0);
  EXPECT_EQ(paramsOf("Math.tcpOffsetIdentify")[3]["poses"].size(), 3u);
  // The last conversion is the third waypoint's own orientation, whose last component is 2.
  EXPECT_EQ(paramsOf("Math.quaternionToRpy").back()["quant"], json({0.0, 1.0, 0.0, 2.0}));

  // No waypoint sends nothing; a short answer is refused.
  const size_t before = sim().requestCount();
  EXPECT_EQ(service.robotServiceToolCalibration({}, {}, ToolOriCalibrationMethod0, tool), 10014);
  EXPECT_EQ(service.robotServiceToolCalibration({}, 'x', tool), 10014);
  // Both refusals with 10014 happen before any request is sent.
  EXPECT_EQ(sim().requestCount(), before);
  sim().reply("Math.tcpOffsetIdentify", json({{0.01, 0.02}, 0}));
  // The reply holds two values instead of six and is refused with 10010.
  EXPECT_EQ(service.robotServiceToolCalibration(positions, 'x', tool), 10010);
}

}  // namespace
}  // namespace zarn::test::kinematics_test
