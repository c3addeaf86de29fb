// The one-call startup, driven by robot modes the controller pushes on the state topic.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

#include "logged_in_fixture.h"

namespace zarn::test {
namespace {

class Startup : public LoggedInTest {
 protected:
  void SetUp() override {
    LoggedInTest::SetUp();
    for (const char* m : {"RobotConfig.setPayload", "RobotConfig.setCollisionLevel", "RobotConfig.setCollisionStopType",
                          "RobotManage.poweron", "RobotManage.startup"})
      answer(robot(m), 0);
    const json table = {{"a", {0, 0, 0, 0, 0, 0}}, {"d", {0.1, 0, 0, 0, 0, 0}}};
    answer(robot("RobotConfig.getKinematicsParam"), table);
    answer(robot("RobotConfig.getKinematicsCompensate"), table);
    pushMode("PowerOff");
  }

  // Pushes a robot mode on the state topic and waits until the service has seen it.
  void pushMode(const std::string& name) {
    static const std::map<std::string, int> kModes = {{"NoController", -1}, {"Disconnected", 0}, {"PowerOff", 3},
                                                      {"PowerOn", 4},       {"Idle", 5},         {"Running", 8},
                                                      {"Error", 10},        {"PowerOffing", 11}};
    push(impl().stateChannel, json::array({name}));
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (impl().lastRobotMode.load() != kModes.at(name) && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    ASSERT_EQ(impl().lastRobotMode.load(), kModes.at(name)) << name;
  }

  // The controller's mode changes at the given sleeps of the startup's waits.
  void modesAtSleeps(std::map<int, std::string> script) {
    impl().sleepFor = [this, script](std::chrono::milliseconds t) {
      ++sleeps;
      sleptMs += t.count();
      const auto it = script.find(sleeps);
      if (it != script.end()) pushMode(it->second);
    };
  }

  int startup(ROBOT_SERVICE_STATE& state) {
    ToolDynamicsParam tool{};
    tool.payload = 1.5;
    testing::internal::CaptureStdout();
    const int result = service.rootServiceRobotStartup(tool, 6, true, false, 3, state, false);
    printed = testing::internal::GetCapturedStdout();
    return result;
  }

  std::string printed;
};

TEST_F(Startup, PowersOnWaitsForIdleStartsAndReportsRunning) {
  modesAtSleeps({{1, "PowerOn"}, {2, "Idle"}, {4, "Running"}});
  sim().reply(robot("RobotState.getRobotModeType"), "Running");
  service.robotServiceSetGlobalBlendRadius(0.5f);
  ROBOT_SERVICE_STATE state = ServiceStatePowerOff;
  ASSERT_EQ(startup(state), 0);
  EXPECT_EQ(state, ServiceStateRunning);
  EXPECT_EQ(printed, "Robot mode is Running\n");
  EXPECT_EQ(sleeps, 4);
  EXPECT_EQ(sleptMs, 400);
  EXPECT_EQ(countOf(robot("RobotManage.startup")), 1u);
  EXPECT_EQ(paramsOf(robot("RobotConfig.setCollisionLevel")).back(), json({{"level", 6}}));
  EXPECT_EQ(paramsOf(robot("RobotConfig.setCollisionStopType")).back(), json({{"type", 2}}));
  EXPECT_EQ(paramsOf(robot("RobotConfig.setPayload")).back()["m"], 1.5);
  // The kinematics tables were read again, the profile reset and the flags stored.
  ASSERT_TRUE(impl().kinematics());
  EXPECT_EQ(impl().kinematics()->nominal.at("d")[0], 0.1);
  EXPECT_EQ(service.robotServiceGetGlobalBlendRadius(), 0.0f);
  EXPECT_EQ(impl().startupFlagA, 1);
  EXPECT_EQ(impl().startupFlagB, 0);
  EXPECT_EQ(impl().startupValue, 3);
}

TEST_F(Startup, ErrorEndsTheWaitAtOnce) {
  modesAtSleeps({{2, "Error"}});
  sim().reply(robot("RobotState.getRobotModeType"), "Error");
  service.robotServiceSetGlobalBlendRadius(0.5f);
  ROBOT_SERVICE_STATE state = ServiceStateIdle;
  EXPECT_EQ(startup(state), 10001);
  EXPECT_EQ(sleeps, 2);
  EXPECT_EQ(state, ServiceStateIdle);  // no report for Error
  EXPECT_EQ(printed, "Robot mode is error\n");
  EXPECT_EQ(countOf(robot("RobotManage.startup")), 0u);
  EXPECT_EQ(service.robotServiceGetGlobalBlendRadius(), 0.0f);
}

// Each failure mode ends the wait in which it fails at the poll that sees it: the wait for
// the arm (before the startup) and the wait for Running (after it).
TEST_F(Startup, EveryFailureModeEndsItsWaitAtOnce) {
  struct Case {
    const char* mode;
    bool afterStartup;
  };
  const Case cases[] = {{"NoController", false}, {"Disconnected", false}, {"Error", false},
                        {"NoController", true},  {"Disconnected", true},  {"PowerOff", true},
                        {"Error", true},         {"PowerOffing", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.afterStartup ? " after the startup" : " before the startup"));
    pushMode("PowerOff");
    sleeps = 0;
    const size_t startups = countOf(robot("RobotManage.startup"));
    if (c.afterStartup) {
      modesAtSleeps({{1, "Idle"}, {3, c.mode}});
    } else {
      modesAtSleeps({{2, c.mode}});
    }
    sim().reply(robot("RobotState.getRobotModeType"), "PowerOff");
    ROBOT_SERVICE_STATE state = ServiceStateIdle;
    EXPECT_EQ(startup(state), 10001);
    EXPECT_EQ(sleeps, c.afterStartup ? 3 : 2);
    EXPECT_EQ(countOf(robot("RobotManage.startup")) - startups, c.afterStartup ? 1u : 0u);
  }
}

// A second login starts a new wait for the state topic: a mode the first login's topic
// reported does not end the startup that follows.
TEST_F(Startup, ModeReportedBeforeASecondLoginDoesNotCount) {
  pushMode("Error");
  ASSERT_EQ(login(), 0);
  modesAtSleeps({{2, "Idle"}, {3, "Running"}});
  sim().reply(robot("RobotState.getRobotModeType"), "Running");
  ROBOT_SERVICE_STATE state = ServiceStateIdle;
  EXPECT_EQ(startup(state), 0);
  EXPECT_EQ(sleeps, 3);
  EXPECT_EQ(state, ServiceStateRunning);
}

TEST_F(Startup, ArmThatStaysOffRunsOutOfPolls) {
  sim().reply(robot("RobotState.getRobotModeType"), "PowerOff");
  ROBOT_SERVICE_STATE state = ServiceStateIdle;
  EXPECT_EQ(startup(state), 10001);
  EXPECT_EQ(sleeps, 200);
  EXPECT_EQ(state, ServiceStatePowerOff);
}

TEST_F(Startup, RefusedStartupOrNoController) {
  modesAtSleeps({{1, "Idle"}});
  sim().reply(robot("RobotManage.startup"), 5);
  sim().reply(robot("RobotState.getRobotModeType"), "NoController");
  ROBOT_SERVICE_STATE state = ServiceStateIdle;
  EXPECT_EQ(startup(state), 10001);
  EXPECT_EQ(state, ServiceStateNoController);
  EXPECT_EQ(printed, "Robot mode is NoController\n");

  // Running never reached after the startup: 100 further polls.
  sim().reply(robot("RobotState.getRobotModeType"), "Idle");
  const int before = sleeps;
  EXPECT_EQ(startup(state), 10001);
  EXPECT_EQ(sleeps - before, 100);
  EXPECT_EQ(state, ServiceStateIdle);
}

}  // namespace
}  // namespace zarn::test
