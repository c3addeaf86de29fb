// What C callers get back: a move the controller refuses, of every kind, returns the refusal
// also when asked to wait; output records are written field by field as documented.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "c_api_support.h"
#include "legacy/c_registry.h"
#include "zarn/legacy/rs_api.h"

namespace zarn::test::c_api_results_test {
namespace {

// Remote method names that the tests below answer with fixed defaults.
constexpr const char* kFk = "robot1.RobotAlgorithm.forwardKinematics";
constexpr const char* kIk = "robot1.RobotAlgorithm.inverseKinematics";
// Six pose values, used as the forward kinematics answer's first element and as the TCP pose,
// Math.poseTrans and Math.poseAdd answers.
const json kPose = {0.4, 0.0, 0.5, 0.0, 0.0, 0.0};
// Distinct joint angles (0.1 to 0.6), so an angle read from the wrong joint shows up.
const json kJoints = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};

// The context `id` and the controller `ctl` used below come from CApiContextTest.
class CApiResults : public CApiContextTest {};

TEST_F(CApiResults, RefusedMoveOfEveryKindReturnsTheRefusalAlsoWhenWaiting) {
  // Everything a move asks before it moves is answered; every move itself is refused.
  ctl.rpc->setDefault(kFk, {kPose, 0});
  ctl.rpc->setDefault(kIk, {kJoints, 0});
  ctl.rpc->setDefault("robot1.RobotState.getTcpPose", kPose);
  ctl.rpc->setDefault("robot1.MotionControl.pathOffsetEnable", 0);
  ctl.rpc->setDefault("robot1.MotionControl.pathOffsetSet", 0);
  ctl.rpc->setDefault("robot1.MotionControl.pathOffsetDisable", 0);
  ctl.rpc->setDefault("Math.poseTrans", kPose);
  ctl.rpc->setDefault("Math.poseAdd", kPose);
  // Every move method answers 7, a nonzero refusal; the rows only check that the result is nonzero
  // and that waiting returns the same value.
  for (const char* move : {"moveJoint", "moveLine", "moveCircle", "moveSpline"})
    ctl.rpc->setDefault(std::string("robot1.MotionControl.") + move, 7);
  double q[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  // Three waypoints for the track moves, with q[0] at 0, 0.1 and 0.2; after the loop q stays {0.2,
  // 0.2, 0.3, 0.4, 0.5, 0.6} for every move.
  for (int k = 0; k < 3; ++k) {
    q[0] = 0.1 * k;
    ASSERT_EQ(rs_add_waypoint(id, q), 0);
  }
  MoveProfile_t profile{};
  // w = 1 with x, y and z zero is the identity rotation.
  profile.relativeMove.orientation.w = 1;
  const Pos position{0.4, 0.0, 0.5};
  const ToolInEndDesc tool{{0, 0, 0}, {1, 0, 0, 0}};
  CoordCalibrateByJointAngleAndTool frame{};
  const double axis[3] = {0, 0, 1};
  wayPoint_S target{};
  // target takes q after the loop, so its jointAngles[0] is 0.2.
  std::copy(q, q + 6, target.jointAngles);
  target.orientation.w = 1;
  MoveRelative relative{};
  relative.enable = true;
  relative.offset[2] = 0.01f;
  relative.orientation.w = 1;
  // The two relative moves have no C function, so their rows call the context's service directly.
  ServiceInterface& service = c_api::registry().find(id)->service;

  const struct {
    const char* move;
    std::function<int(bool)> run;
  } moves[] = {
      {"rs_move_joint", [&](bool wait) { return rs_move_joint(id, q, wait); }},
      {"rs_move_line", [&](bool wait) { return rs_move_line(id, q, wait); }},
      {"rs_move_joint_ex", [&](bool wait) { return rs_move_joint_ex(id, &profile, q, wait); }},
      {"rs_move_line_ex", [&](bool wait) { return rs_move_line_ex(id, &profile, q, wait); }},
      {"rs_move_joint_to", [&](bool wait) { return rs_move_joint_to(id, &position, &tool, wait); }},
      {"rs_move_line_to", [&](bool wait) { return rs_move_line_to(id, &position, &tool, wait); }},
      {"rs_move_rotate", [&](bool wait) { return rs_move_rotate(id, &frame, axis, 0.2, wait); }},
      {"rs_move_rotate_to_waypoint", [&](bool wait) { return rs_move_rotate_to_waypoint(id, &target, wait); }},
      {"rs_move_track lines", [&](bool wait) { return rs_move_track(id, 3, wait); }},
      {"rs_move_track joint spline", [&](bool wait) { return rs_move_track(id, 10, wait); }},
      {"rs_move_track arc", [&](bool wait) { return rs_move_track(id, 11, wait); }},
      {"rs_move_track circles", [&](bool wait) { return rs_move_track(id, 12, wait); }},
      {"robotMoveLineToTargetPositionByRelative",
       [&](bool wait) { return service.robotMoveLineToTargetPositionByRelative(frame, relative, wait); }},
      {"robotMoveJointToTargetPositionByRelative",
       [&](bool wait) { return service.robotMoveJointToTargetPositionByRelative(frame, relative, wait); }},
  };
  // Every move of the headers that can wait has a row: the C functions, and the service's
  // moves that no C function reaches.
  const auto waitingMoves = [](const char* header, const std::regex& declaration) {
    // An unreadable header gives empty text and no names, which the count check below then
    // catches.
    std::ifstream in(std::string(ZARN_SOURCE_DIR) + header);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    std::set<std::string> names;
    // Group 1 of each match is the function name; the set keeps each name once.
    for (std::sregex_iterator it(all.begin(), all.end(), declaration), end; it != end; ++it) names.insert((*it)[1]);
    return names;
  };
  // [^;]* also spans newlines, so a declaration split over several lines still matches, as long as
  // `bool wait` ends its parameter list.
  std::set<std::string> listed = waitingMoves("/include/zarn/legacy/rs_api.h",
                                              std::regex(R"(int (rs_move_\w+)\([^;]*bool wait\);)"));
  for (const auto& name : waitingMoves("/include/zarn/legacy/service_interface.h",
                                       std::regex(R"(int (robotMove\w+ByRelative)\([^;]*bool wait\);)")))
    listed.insert(name);
  // Adding a waiting move to either header changes this count and fails here until the move gets a
  // row.
  ASSERT_EQ(listed.size(), 11u);  // 9 C functions and the 2 relative moves
  for (const auto& name : listed) {
    bool covered = false;
    // A prefix match: the rs_move_track rows, named "rs_move_track lines" and so on, cover
    // rs_move_track.
    for (const auto& m : moves) covered = covered || std::string(m.move).rfind(name, 0) == 0;
    EXPECT_TRUE(covered) << name << " has no row";
  }
  // The refused moves print; capturing keeps that out of the test output, and the captured text is
  // dropped after the loop.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (const auto& m : moves) {
    SCOPED_TRACE(m.move);
    // The call without waiting gives the refusal code, and the waiting call must return the same
    // code.
    const int refused = m.run(false);
    EXPECT_NE(refused, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m.run(true), refused);
    // Nothing moves, so there is nothing to wait for (the arrival wait's bound is 120 s).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
}

// Fills a record with a byte that no written field takes.
template <typename T>
void fillSentinel(T& record) {
  // Every byte becomes 0x5a, so any byte the call does not write still reads 0x5a afterwards.
  std::memset(static_cast<void*>(&record), 0x5a, sizeof record);
}
template <typename T>
T sentinel() {
  // Left uninitialised on purpose, because fillSentinel sets every byte.
  T value;
  fillSentinel(value);
  return value;
}

TEST_F(CApiResults, DiagnosisWritesEveryFieldItHasAndNoOther) {
  ctl.rpc->setDefault("robot1.RobotState.getRobotCurrent", 1.5);
  ctl.rpc->setDefault("robot1.RobotState.getRobotVoltage", 48.25);
  ctl.rpc->setDefault("robot1.RobotState.getControlBoxTemperature", 41.9);
  ctl.rpc->setDefault("robot1.RobotManage.isFreedriveEnabled", true);
  ctl.rpc->setDefault("robot1.RobotState.getSafetyModeType", "RobotEmergencyStop");
  ctl.rpc->setDefault("robot1.RobotState.getRobotModeType", "Running");
  RobotDiagnosis d;
  fillSentinel(d);
  ASSERT_EQ(rs_get_diagnosis_info(id, &d), 0);
  // Unary + promotes a char-sized field to int, so gtest prints a failing value as a number rather
  // than a character.
  EXPECT_EQ(+d.reserved0, 0x5a);
  EXPECT_EQ(+d.robotCurrent, 1.5f);
  EXPECT_EQ(+d.robotVoltage, 48.25f);
  EXPECT_EQ(+d.armPowered, 1);
  // The controller reports 41.9; the field holds 41, a whole number.
  EXPECT_EQ(+d.controlBoxTemperature, 41);
  EXPECT_EQ(+d.reserved1[0], 0x5a);
  EXPECT_EQ(+d.reserved1[1], 0x5a);
  // Safety mode "RobotEmergencyStop" sets robotEmergencyStop only, and systemEmergencyStop stays
  // 0.
  EXPECT_EQ(+d.robotEmergencyStop, 1);
  EXPECT_EQ(+d.systemEmergencyStop, 0);
  EXPECT_EQ(+d.reserved2, 0x5a);
  EXPECT_EQ(+d.freedriveEnabled, 1);
  // Mode "Running" also shows as brakeReleased.
  EXPECT_EQ(+d.brakeReleased, 1);
  const RobotDiagnosis untouched = sentinel<RobotDiagnosis>();
  // endSpeed's bytes are compared with an untouched sentinel record, because the sentinel's float
  // value is compared more safely as bytes than with floating-point ==.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&d) + offsetof(RobotDiagnosis, endSpeed),
                        reinterpret_cast<const char*>(&untouched) + offsetof(RobotDiagnosis, endSpeed), sizeof(float)),
            0);  // the real-time end speed is apart
}

TEST_F(CApiResults, JointStatusWritesEveryFieldOfEveryJoint) {
  // A distinct value per joint and field, so that no field is read from another.
  const auto list = [](double base) {
    // list(base) gives base + j for joint j, for example list(20) = {20, 21, …, 25}.
    json values = json::array();
    for (int j = 0; j < 6; ++j) values.push_back(base + j);
    return values;
  };
  const struct {
    const char* method;
    double base;
  } lists[] = {
      {"getJointCurrents", 10}, {"getJointSpeeds", 20},         {"getJointPositions", 0.5},
      {"getJointVoltages", 40}, {"getJointTemperatures", 50},   {"getJointTargetCurrents", 60},
      {"getJointTargetSpeeds", 70.5}, {"getJointTargetPositions", 1.25},
  };
  // Each of the eight state methods answers a list of its own, so a field filled from the wrong
  // list or the wrong joint fails.
  for (const auto& l : lists) ctl.rpc->setDefault(std::string("robot1.RobotState.") + l.method, list(l.base));
  JointStatus status[6];
  // The array is filled as one object of 6 × sizeof(JointStatus) bytes.
  fillSentinel(status);
  ASSERT_EQ(rs_get_joint_status(id, status), 0);
  for (int j = 0; j < 6; ++j) {
    SCOPED_TRACE("joint " + std::to_string(j));
    EXPECT_EQ(+status[j].jointCurrent, 10 + j);
    EXPECT_EQ(+status[j].jointSpeed, 20 + j);
    // Float fields are compared with the double values cast to float, which matches exactly when
    // the stored value is that cast.
    EXPECT_EQ(+status[j].jointPosition, static_cast<float>(0.5 + j));
    EXPECT_EQ(+status[j].jointVoltage, static_cast<float>(40 + j));
    EXPECT_EQ(+status[j].jointTemperature, static_cast<float>(50 + j));
    EXPECT_EQ(+status[j].targetCurrent, 60 + j);
    EXPECT_EQ(+status[j].targetSpeed, static_cast<float>(70.5 + j));
    EXPECT_EQ(+status[j].targetPosition, static_cast<float>(1.25 + j));
    EXPECT_EQ(+status[j].reserved[0], 0x5a);
    EXPECT_EQ(+status[j].reserved[1], 0x5a);
  }
}

TEST_F(CApiResults, CurrentWaypointWritesEveryField) {
  // The pose comes from the local forward kinematics of the controller's joint angles.
  ctl.rpc->setDefault("robot1.RobotState.getJointPositions", kJoints);
  double q[6];
  for (int j = 0; j < 6; ++j) q[j] = kJoints[j].get<double>();
  wayPoint_S expected{};
  // The same angles go through rs_forward_kin, so the waypoint's pose can be compared exactly.
  ASSERT_EQ(rs_forward_kin(id, q, &expected), 0);
  wayPoint_S w;
  fillSentinel(w);
  ASSERT_EQ(rs_get_current_waypoint(id, &w), 0);
  EXPECT_EQ(w.position.x, expected.position.x);
  EXPECT_EQ(w.position.y, expected.position.y);
  EXPECT_EQ(w.position.z, expected.position.z);
  EXPECT_EQ(w.orientation.w, expected.orientation.w);
  EXPECT_EQ(w.orientation.x, expected.orientation.x);
  EXPECT_EQ(w.orientation.y, expected.orientation.y);
  EXPECT_EQ(w.orientation.z, expected.orientation.z);
  // The orientation must be a unit quaternion to within 1e-9.
  EXPECT_NEAR(w.orientation.w * w.orientation.w + w.orientation.x * w.orientation.x +
                  w.orientation.y * w.orientation.y + w.orientation.z * w.orientation.z,
              1.0, 1e-9);
  for (int j = 0; j < 6; ++j) EXPECT_EQ(w.jointAngles[j], q[j]) << j;
  // The eight reserved entries must keep the sentinel.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(w.reserved[k], 0x5a) << k;
}

}  // namespace
}  // namespace zarn::test::c_api_results_test
