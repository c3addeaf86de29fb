// Robot state queries, control commands and tool parameters against the simulated controller.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "logged_in_fixture.h"

namespace zarn::test {
namespace {

// Adds nothing to the logged-in fixture. Each test scripts the simulated controller with
// sim().reply, which queues one reply per call and is consumed in order, or with answer for a
// standing reply. It then reads back what the service sent through paramsOf and countOf.
class StateControl : public LoggedInTest {};

// Each command returns the controller's refusal (the first one where it makes two calls).
TEST_F(StateControl, CommandsReturnTheControllersRefusal) {
  // Each case gives the controller's replies for one service call and the result that call must
  // return. In the two-call cases the first nonzero reply is the one expected back.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, json>> replies;  // in call order
    std::function<int(ServiceInterface&)> call;
    int result;
  } cases[] = {
      {"collision class, level refused",
       {{"robot1.RobotConfig.setCollisionLevel", 5}, {"robot1.RobotConfig.setCollisionStopType", 0}},
       [](ServiceInterface& s) { return s.robotServiceSetRobotCollisionClass(3, CollisionStopType2); }, 5},
      {"collision class, stop type refused",
       {{"robot1.RobotConfig.setCollisionLevel", 0}, {"robot1.RobotConfig.setCollisionStopType", 6}},
       [](ServiceInterface& s) { return s.robotServiceSetRobotCollisionClass(3, CollisionStopType1); }, 6},
      {"collision level only",
       {{"robot1.RobotConfig.setCollisionLevel", 2}},
       [](ServiceInterface& s) { return s.robotServiceSetRobotCollisionClass(40); }, 2},
      {"work mode", {{"robot1.RobotManage.setSim", 9}},
       [](ServiceInterface& s) { return s.robotServiceSetRobotWorkMode(WorkModeSimulation); }, 9},
      {"speed percent", {{"robot1.MotionControl.setSpeedFraction", 4}},
       [](ServiceInterface& s) { return s.robotServiceScriptRunSetSpeedLimitPercent(50); }, 4},
      {"safety, confirm refused",
       {{"robot1.RobotConfig.confirmSafetyParameters", 11}, {"robot1.RobotManage.setOperationalMode", 0}},
       [](ServiceInterface& s) { return s.robotServiceSetRobotSafetyConfig(RobotSafetyConfig{}); }, 11},
      {"safety, mode refused",
       {{"robot1.RobotConfig.confirmSafetyParameters", 0}, {"robot1.RobotManage.setOperationalMode", 12}},
       [](ServiceInterface& s) { return s.robotServiceSetRobotSafetyConfig(RobotSafetyConfig{}); }, 12},
      {"release brake", {{"robot1.RobotManage.releaseRobotBrake", 1}},
       [](ServiceInterface& s) { return s.rootServiceRobotControl(ControlReleaseBrake); }, 1},
      {"force control on", {{"robot1.ForceControl.fcEnable", 3}},
       [](ServiceInterface& s) { return s.rootServiceRobotControl(ControlForceControlOn); }, 3},
      {"free drive", {{"robot1.RobotManage.freedrive", 8}},
       [](ServiceInterface& s) { return s.rootServiceRobotControl(ControlFreeDriveOn); }, 8},
      {"power off", {{"robot1.RobotManage.poweroff", 2}},
       [](ServiceInterface& s) { return s.rootServiceRobotControl(ControlPowerOff); }, 2},
      {"collision stop type", {{"robot1.RobotConfig.setCollisionStopType", 5}},
       [](ServiceInterface& s) { return s.rootServiceRobotControl(ControlCollisionStopType0); }, 5},
      {"fast stop refused, brake still locked",
       {{"robot1.MotionControl.stopJoint", 4}, {"robot1.RobotManage.lockRobotBrake", 0}},
       [](ServiceInterface& s) { return s.rootServiceRobotControl(ControlFastStopAndBrake); }, 4},
      {"program stop", {{"RuntimeMachine.stop", 7}},
       [](ServiceInterface& s) { return s.robotServiceSetRobotOrpeStop(1); }, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All replies of a case are queued before the call, so a case with two methods scripts both
    // requests the call is expected to make.
    for (const auto& [method, reply] : c.replies) sim().reply(method, reply);
    EXPECT_EQ(c.call(service), c.result);
    // Every scripted reply must have been consumed. So in the two-call cases the second request is
    // still sent after the first one is refused.
    expectAllScriptsUsed(sim());
  }
  // Stop-type requests in order: type 2 from CollisionStopType2 in the first case, type 1 from
  // CollisionStopType1 in the second, and type 0 from the ControlCollisionStopType0 command. The
  // level-only call with 40 adds none.
  EXPECT_EQ(paramsOf("robot1.RobotConfig.setCollisionStopType")[0], json({{"type", 2}}));
  EXPECT_EQ(paramsOf("robot1.RobotConfig.setCollisionStopType")[1], json({{"type", 1}}));
  EXPECT_EQ(paramsOf("robot1.RobotConfig.setCollisionStopType")[2], json({{"type", 0}}));
  // A speed limit percent of 50 is sent as a fraction of 0.5.
  EXPECT_EQ(paramsOf("robot1.MotionControl.setSpeedFraction")[0], json({{"fraction", 0.5}}));
  // The zero-initialised safety config has operationalMode 0, which is sent as "Disabled".
  EXPECT_EQ(paramsOf("robot1.RobotManage.setOperationalMode")[0], json({{"mode", "Disabled"}}));

  // Commands without a controller side.
  const size_t before = sim().requestCount();
  // None of these five calls reaches the controller, as the unchanged request count shows. Command
  // 3 and work mode 2 return 0, command 99 and pause 3 return -1, and level 32 with a stop type is
  // refused with 10001 before anything is sent.
  EXPECT_EQ(service.rootServiceRobotControl(static_cast<RobotControlCommand>(3)), 0);
  EXPECT_EQ(service.rootServiceRobotControl(static_cast<RobotControlCommand>(99)), -1);
  EXPECT_EQ(service.robotServiceSetRobotOrpePause(3), -1);
  EXPECT_EQ(service.robotServiceSetRobotWorkMode(static_cast<RobotWorkMode>(2)), 0);
  EXPECT_EQ(service.robotServiceSetRobotCollisionClass(32, CollisionStopType1), 10001);
  EXPECT_EQ(sim().requestCount(), before);
}

TEST_F(StateControl, SafetyConfigFillsTheFirstParameterSet) {
  RobotSafetyConfig config{};
  // Levels 10, 20, ... 60 make each joint's value in qdmax easy to tell apart.
  for (int i = 0; i < 6; ++i) config.levels[i] = static_cast<uint16_t>(10 * (i + 1));
  config.valueA = 1500;
  config.valueB = 150;
  config.limits[0] = 25;
  config.limits[1] = 300;
  config.operationalMode = 2;
  sim().reply("robot1.RobotConfig.confirmSafetyParameters", 0);
  sim().reply("robot1.RobotManage.setOperationalMode", 0);
  ASSERT_EQ(service.robotServiceSetRobotSafetyConfig(config), 0);
  // The config lands in the first entry of parameters.params, with every value sent as a double.
  const json p = paramsOf("robot1.RobotConfig.confirmSafetyParameters")[0]["parameters"]["params"][0];
  EXPECT_EQ(p["qdmax"], json({10.0, 20.0, 30.0, 40.0, 50.0, 60.0}));
  EXPECT_EQ(p["tcp_speed"], 1500.0);
  EXPECT_EQ(p["tcp_force"], 150.0);
  EXPECT_EQ(p["momentum"], 25.0);
  EXPECT_EQ(p["power"], 300.0);
  // operationalMode 2 is sent as "Manual", where the default 0 above gave "Disabled".
  EXPECT_EQ(paramsOf("robot1.RobotManage.setOperationalMode")[0], json({{"mode", "Manual"}}));
}

TEST_F(StateControl, RegulateSpeedNeedsAPositiveLimit) {
  const auto setLimit = [&](double limit) {
    RegulateSpeedModeParamConfig_t config{};
    // The limit is a raw double at byte offset 16 of the opaque data buffer. memcpy writes its
    // bytes without needing that address to be aligned for a double.
    std::memcpy(config.data + 16, &limit, sizeof limit);
    service.robotServiceSetRegulateSpeedModeParam(config);
  };
  answer("robot1.RobotState.getJointSpeeds", json({0.5, 0, 0, 0, 0, 0}));
  // Zero, negative and NaN limits are refused with 10002. So is 0.25, which is below the 0.5 joint
  // speed the controller reports.
  for (double bad : {0.0, -1.0, 0.25, std::numeric_limits<double>::quiet_NaN()}) {
    setLimit(bad);
    EXPECT_EQ(service.robotServiceEnableRegulateSpeedMode(true), 10002) << bad;
  }
  // No refused limit sends a speed fraction.
  EXPECT_EQ(countOf("robot1.MotionControl.setSpeedFraction"), 0u);
  setLimit(2.0);
  sim().reply("robot1.MotionControl.setSpeedFraction", 0);
  EXPECT_EQ(service.robotServiceEnableRegulateSpeedMode(true), 0);
  // With limit 2.0 and a reported joint speed of 0.5, the fraction sent is 0.25, equal to 0.5 /
  // 2.0.
  EXPECT_EQ(paramsOf("robot1.MotionControl.setSpeedFraction")[0], json({{"fraction", 0.25}}));
  EXPECT_EQ(service.robotServiceEnableRegulateSpeedMode(false), 0);
}

TEST_F(StateControl, JointQueriesFillOnlyTheJointsTheControllerReports) {
  // Three values for a six-joint request: only joints 0 to 2 may be written.
  const json three = json({1.9, -2.9, 3.5});
  for (const char* m : {"getJointCurrents", "getJointSpeeds", "getJointPositions", "getJointVoltages",
                        "getJointTemperatures", "getJointTargetCurrents", "getJointTargetSpeeds",
                        "getJointTargetPositions"})
    answer(std::string("robot1.RobotState.") + m, three);
  JointStatus status[6];
  // Filling with 0x5a makes any field the service leaves alone read back as a repeated 0x5a
  // pattern.
  std::memset(status, 0x5a, sizeof status);
  ASSERT_EQ(service.robotServiceGetRobotJointStatus(status, 6), 0);
  EXPECT_EQ(+status[0].jointCurrent, 1);
  // -2.9 becomes -2, not -3.
  EXPECT_EQ(+status[1].jointCurrent, -2);  // toward zero
  EXPECT_FLOAT_EQ(+status[2].jointPosition, 3.5f);
  EXPECT_EQ(+status[3].jointCurrent, 0x5a5a5a5a);  // not reported: untouched
  // The reserved bytes of a reported joint keep the fill, so only the named fields are written.
  EXPECT_EQ(status[0].reserved[0], 0x5a);
  // A null output array is refused with -1.
  EXPECT_EQ(service.robotServiceGetRobotJointStatus(nullptr, 6), -1);

  // Joint 0 to 2 currents test wrapping, negatives and a value far beyond any integer range.
  answer("robot1.RobotState.getJointCurrents", json({70000.7, -3, 1e300, 0, 0, 0}));
  answer("robot1.RobotState.getJointTemperatures", json({30, 31, 32, 33, 34, 35}));
  answer("robot1.RobotState.getJointServoMode", json({"Position", "Position", "Position", "Position", "Position", "Position"}));
  for (const char* m : {"getJointTargetCurrents", "getJointTargetSpeeds", "getJointTargetPositions"})
    answer(std::string("robot1.RobotState.") + m, json({-1e12, 2.5, 0, 0, 0, 0}));
  for (const char* m : {"getJointMaxSpeeds", "getJointMaxAccelerations", "getJointMinPositions", "getJointMaxPositions"})
    answer(std::string("robot1.RobotConfig.") + m, json({3.2, 3.2, 3.2, 3.2}));
  JointCommonData data[6];
  std::memset(data, 0x5a, sizeof data);
  // Returns 30000 even though four joints were written. A configuration list shorter than the
  // requested joint count ends the fill at the first joint it lacks, and nothing already written
  // is undone.
  EXPECT_EQ(service.robotServiceGetJointCommonData(data, 6), 30000);
  // 70000.7 truncates to 70000 and keeps 70000 − 65536 = 4464.
  EXPECT_EQ(+data[0].jointCurrent, 70000 % 65536);  // low 16 bits
  EXPECT_EQ(+data[1].jointCurrent, 0);               // negative gives 0
  EXPECT_EQ(+data[2].jointCurrent, 0);               // 1e300: its low 16 bits are zero
  // -1e12 is outside int32_t and is clamped to its minimum rather than converted as is.
  EXPECT_EQ(+data[0].targetCurrent, std::numeric_limits<int32_t>::min());  // saturated, not undefined
  // 2.5 truncates to 2, and 3.2 gives the maxSpeed of 3 below.
  EXPECT_EQ(+data[1].targetSpeed, 2);
  EXPECT_EQ(+data[3].maxSpeed, 3);
  EXPECT_EQ(+data[4].jointCurrent, 0x5a5a);  // the configuration lists hold four joints
  // Ten reads per joint, for the four joints and the fifth that ended the fill.
  EXPECT_EQ(countOf("robot1.RobotConfig.getJointMaxPositions"), 5u);
}

TEST_F(StateControl, ShortRepliesAreRefused) {
  // Only two joint positions where six are needed.
  answer("robot1.RobotState.getJointPositions", json({0.1, 0.2}));
  JointParam joints{};
  // A short joint list is refused with 10010 rather than partly filled.
  EXPECT_EQ(service.robotServiceGetJointAngleInfo(joints), 10010);
  wayPoint_S w{};
  testing::internal::CaptureStdout();
  // The waypoint query reads the same short joint list but reports it as 10006 and prints its own
  // message.
  EXPECT_EQ(service.robotServiceGetCurrentWaypointInfo(w), 10006);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "get joint angle error!\n");
  // The minimum limits are short while the maximum limits are complete, and that alone refuses the
  // range with 10010.
  sim().reply("robot1.RobotConfig.getJointMinPositions", json({0, 0, 0}));
  sim().reply("robot1.RobotConfig.getJointMaxPositions", json({1, 1, 1, 1, 1, 1}));
  JointRangeOfMotion range{};
  EXPECT_EQ(service.robotServiceGetJointPositionLimit(range), 10010);
  // Five force values where six are needed is also refused with 10010.
  sim().reply("robot1.RobotState.getTcpForceSensors", json({1, 2, 3, 4, 5}));
  ForceSensorData force{};
  EXPECT_EQ(service.robotServerGetToolForceSensorData(force), 10010);
}

TEST_F(StateControl, DiagnosisAndDeviceInformation) {
  answer("robot1.RobotState.getRobotCurrent", 1.5);
  answer("robot1.RobotState.getRobotVoltage", 48.0);
  // A negative control-box temperature comes back as 0.
  answer("robot1.RobotState.getControlBoxTemperature", -4.0);
  answer("robot1.RobotManage.isFreedriveEnabled", true);
  answer("robot1.RobotState.getSafetyModeType", "SystemEmergencyStop");
  // The mode is queued for a single read; "BackDrive" sets both armPowered and brakeReleased
  // below.
  sim().reply("robot1.RobotState.getRobotModeType", "BackDrive");
  RobotDiagnosis d{};
  ASSERT_EQ(service.robotServiceGetRobotDiagnosisInfo(d), 0);
  EXPECT_FLOAT_EQ(+d.robotCurrent, 1.5f);
  EXPECT_EQ(+d.controlBoxTemperature, 0);
  // The safety mode "SystemEmergencyStop" sets only the system emergency flag, not the robot one.
  EXPECT_EQ(d.systemEmergencyStop, 1);
  EXPECT_EQ(d.robotEmergencyStop, 0);
  EXPECT_EQ(d.armPowered, 1);
  EXPECT_EQ(d.brakeReleased, 1);
  EXPECT_EQ(d.freedriveEnabled, 1);

  answer("robot1.RobotConfig.getRobotSubType", "A");
  answer("robot1.RobotState.getJointFirmwareVersions", json({101, 102}));
  answer("robot1.RobotState.getJointHardwareVersions", json({201, 202, 203, 204, 205, 206}));
  answer("robot1.RobotState.getToolFirmwareVersion", 7);
  answer("robot1.RobotState.getToolHardwareVersion", 8);
  RobotDevInfo info{};
  // robotKind is preset to 9 to show the call overwrites it with 0.
  info.robotKind = 9;
  ASSERT_EQ(service.robotServiceGetRobotDevInfoService(info), 0);
  EXPECT_EQ(info.robotKind, 0);
  EXPECT_STREQ(info.robotType, "sim6");
  // Two firmware versions are given, so index 1 holds "102" and index 2 stays empty. Numbers
  // become decimal strings.
  EXPECT_STREQ(info.jointFirmwareVersion[1], "102");
  EXPECT_STREQ(info.jointFirmwareVersion[2], "");
  EXPECT_STREQ(info.jointHardwareVersion[5], "206");
  EXPECT_STREQ(info.toolHardwareVersion, "8");

  sim().reply("SystemInfo.getControlSoftwareVersionCode", 26001);
  std::string version = "old";
  // The numeric version code replaces the string's old contents with its decimal text.
  ASSERT_EQ(service.robotServiceGetServerVersionInfo(version), 0);
  EXPECT_EQ(version, "26001");

  sim().reply("RuntimeMachine.getStatus", "Stepping");
  RobotState state = RuntimeStopped;
  // The runtime status "Stepping" is reported as RuntimeRunning.
  ASSERT_EQ(service.robotServiceGetRobotCurrentState(state), 0);
  EXPECT_EQ(state, RuntimeRunning);
}

TEST_F(StateControl, ToolKinematicsWaitsForTheController) {
  answer("robot1.RobotConfig.setTcpOffset", 0);
  // The first status names a different call, so the wait sleeps once and polls again. The second
  // names setTcpOffset as FINISHED and ends the wait.
  sim().reply("RuntimeMachine.getExecutionStatus", json({"moveLine", "RUNNING"}));
  sim().reply("RuntimeMachine.getExecutionStatus", json({"setTcpOffset", "FINISHED"}));
  ToolInEndDesc tool{{0.1, 0, 0.2}, {1, 0, 0, 0}};
  const int before = sleeps;
  EXPECT_EQ(service.robotServiceSetToolKinematicsParam(tool), 0);
  EXPECT_EQ(sleeps - before, 1);
  // The orientation {1, 0, 0, 0} is sent as three zero angles after the position.
  EXPECT_EQ(paramsOf("robot1.RobotConfig.setTcpOffset")[0], json({{"offset", {0.1, 0.0, 0.2, 0.0, 0.0, 0.0}}}));

  // A standing RUNNING status for setTcpOffset never finishes the wait.
  answer("RuntimeMachine.getExecutionStatus", json({"setTcpOffset", "RUNNING"}));
  EXPECT_EQ(service.robotServiceSetToolKinematicsParam(tool), -1);
  // Seven further sleeps (8 − 1), after which the wait gives up and the call returns -1.
  EXPECT_EQ(sleeps - before, 8);
  ToolInEndDesc stored{};
  service.robotServiceGetToolKinematicsParam(stored);
  // The tool read back still has z = 0.2.
  EXPECT_EQ(stored.position.z, 0.2);
}

}  // namespace
}  // namespace zarn::test
