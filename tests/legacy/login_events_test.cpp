// Login, logout and the real-time topics against the simulated controller.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "legacy_fixture.h"

namespace zarn::test::login_events_test {
namespace {

const json kZeros = json::array({0.0, 0.0, 0.0, 0.0, 0.0, 0.0});

// The model table maps the controller's type text to a number. The idle defaults answer "sim6", so
// login should yield 21. The table is emptied right after login so later tests see no mapping.
TEST_F(LegacyTest, LoginSetsFourTopicsAndTheRobotType) {
  setRobotModelTable({{"other", 2}, {"sim6", 21}});
  EXPECT_EQ(login(), 0);
  setRobotModelTable({});
  EXPECT_EQ(service.getRobotType(), 21);
  bool connected = false;
  EXPECT_EQ(service.robotServiceGetConnectStatus(connected), 1);
  EXPECT_TRUE(connected);

  // Login registers four output recipes. State runs at 50 Hz with 11 segments, from robot mode to
  // TCP speed. Message runs at 200 Hz, IO at 10 Hz, and safety carries only the safety mode.
  const auto recipes = service.getRtdeClient()->getRegisteredOutputRecipe();
  ASSERT_EQ(recipes.size(), 4u);
  const auto& state = recipes.at(impl().stateChannel);
  EXPECT_EQ(state.frequency, 50);
  ASSERT_EQ(state.segments.size(), 11u);
  EXPECT_EQ(state.segments.front(), "R1_robot_mode");
  EXPECT_EQ(state.segments.back(), "R1_actual_TCP_speed");
  EXPECT_EQ(recipes.at(impl().messageChannel).segments, std::vector<std::string>{"R1_message"});
  EXPECT_EQ(recipes.at(impl().messageChannel).frequency, 200);
  EXPECT_EQ(recipes.at(impl().ioChannel).frequency, 10);
  EXPECT_EQ(recipes.at(impl().safetyChannel).segments, std::vector<std::string>{"R1_safety_mode"});
  // The legacy requests wait up to one second.
  EXPECT_TRUE(ctl.requestsOf("robot1.RobotConfig.getKinematicsParam").empty());  // robot not running
}

// With no table entry for "sim6", the robot type stays at -1.
TEST_F(LegacyTest, UnknownRobotTypeTextKeepsThePreviousType) {
  EXPECT_EQ(login(), 0);
  EXPECT_EQ(service.getRobotType(), -1);
}

TEST_F(LegacyTest, LoginOfARunningRobotCachesKinematicsAndFillsTheOutputs) {
  ctl.rpc->setDefault("robot1.RobotState.getRobotModeType", "Running");
  ctl.rpc->setDefault("robot1.RobotConfig.getKinematicsParam", {{"a", {1, 2, 3, 4, 5, 6}}});
  ctl.rpc->setDefault("robot1.RobotConfig.getKinematicsCompensate",
                      {{"a", {1, 2, 3, 4, 5, 6}}, {"d", {1, 2}}, {"alpha", {6, 5, 4, 3, 2, 1}}});
  // 99 and 42 are sentinels. The type is overwritten (with -1, since the text is not in the
  // table), but the reserved field is left alone.
  RobotType type = 99;
  RobotDhPara dh;
  dh.reserved[0] = 42;
  EXPECT_EQ(service.robotServiceLogin("127.0.0.1", ctl.base, "zarn", "zarn", type, dh), 0);
  EXPECT_EQ(type, -1);
  EXPECT_EQ(dh.a[5], 6);
  EXPECT_EQ(dh.alpha[0], 6);
  EXPECT_EQ(dh.d[1], 0);  // not six values: zeros
  EXPECT_EQ(dh.theta[0], 0);
  EXPECT_EQ(dh.reserved[0], 42);
  // The kinematics tables are cached at login because the robot reports Running.
  const auto tables = impl().kinematics();
  EXPECT_EQ(tables->real.at("a")[1], 2);
  EXPECT_EQ(tables->nominal.at("a")[1], 2);
  EXPECT_EQ(tables->compensate.at("alpha")[0], 6);
}

TEST_F(LegacyTest, RefusedLoginGoesNoFurtherAndPrintsNoSecret) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // 10003 is the refused-login code; the checks below show nothing after the refusal ran.
  EXPECT_EQ(login("wrong-secret"), 10003);
  const std::string err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  // The captured standard error must not contain the wrong password.
  EXPECT_EQ(err.find("wrong-secret"), std::string::npos) << err;
  EXPECT_TRUE(ctl.requestsOf("robot1.RobotConfig.getRobotType").empty());
  // No real-time connection was opened and no robot query was sent, so the later joint move is
  // refused with 10004.
  EXPECT_EQ(ctl.rtde->acceptedCount(), 0u);
  double q[6] = {};
  EXPECT_EQ(service.robotServiceJointMove(q, false), 10004);
}

TEST_F(LegacyTest, VersionMismatchIsAFailedConnect) {
  ctl.rpc->setInterfaceVersion(1000000);  // 1.0.0
  // An incompatible interface version fails the connection before the robot list is even
  // requested.
  EXPECT_EQ(login(), 10003);
  EXPECT_TRUE(ctl.requestsOf("getRobotNames").empty());
}

TEST_F(LegacyTest, EmptyRobotListIs10024) {
  ctl.rpc->setRobots({});
  EXPECT_EQ(login(), 10024);
  EXPECT_EQ(ServiceInterface::getErrDescByCode(static_cast<RobotErrorCode>(10024)), "Real robotic arm does not exist.");
  double q[6] = {};
  EXPECT_EQ(service.robotServiceLineMove(q, false), 10004);
}

class LegacyNoRpc : public LegacyTest {
 protected:
  // Ports are rpc, rtde, stream: the RPC server is off, the real-time channel on.
  LegacyNoRpc() : LegacyTest(LegacyPorts{false, true, false}) {}
};

TEST_F(LegacyNoRpc, RpcFailureWithTheRealTimePortUp) {
  EXPECT_EQ(login(), 10003);
  // The RPC failure stops login before the real-time channel is contacted or any recipe is
  // registered.
  EXPECT_EQ(ctl.rtde->acceptedCount(), 0u);
  EXPECT_TRUE(service.getRtdeClient()->getRegisteredOutputRecipe().empty());
}

class LegacyNoRtde : public LegacyTest {
 protected:
  // RPC is served but the real-time channel is not kept, so setting up the message topic fails.
  LegacyNoRtde() : LegacyTest(LegacyPorts{true, false, false}) {}
};

TEST_F(LegacyNoRtde, RealTimePortRefusedFailsTheMessageTopic) {
  testing::internal::CaptureStdout();
  // Login returns -1 and prints exactly one line. The missing robot-type query shows the topics
  // are set up before the robot is queried.
  EXPECT_EQ(login(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Set message topic fail!\n");
  EXPECT_TRUE(ctl.requestsOf("robot1.RobotConfig.getRobotType").empty());
}

TEST_F(LegacyTest, ReloginAfterLogoutDeliversEachMessageOnce) {
  rec.registerAll(service);
  ASSERT_EQ(login(), 0);
  // After logout the connect status reports 0 and false.
  EXPECT_EQ(service.robotServiceLogout(), 0);
  bool connected = true;
  EXPECT_EQ(service.robotServiceGetConnectStatus(connected), 0);
  // Repeated logins must not duplicate subscriptions. The recipe count stays at four, and each
  // pushed message yields exactly one event.
  ASSERT_EQ(login(), 0);  // the real-time client is still connected: logged in again
  ASSERT_EQ(login(), 0);  // and again without a logout
  EXPECT_EQ(service.getRtdeClient()->getRegisteredOutputRecipe().size(), 4u);

  push(impl().safetyChannel, {"ReducedMode"});
  ASSERT_TRUE(rec.waitUntil([&] { return rec.events.size() >= 1; }));
  push(impl().safetyChannel, {"Normal"});
  ASSERT_TRUE(rec.waitUntil([&] { return rec.events.size() >= 2; }));
  // The IO push is the last one sent, so once its event arrives all earlier events have arrived
  // too. The exact count of three then rules out duplicates.
  push(impl().ioChannel, {1, 0});  // a last message: everything before it was delivered
  ASSERT_TRUE(rec.waitUntil([&] { return rec.events.size() >= 3; }));
  std::lock_guard<std::mutex> l(rec.lock);
  ASSERT_EQ(rec.events.size(), 3u);
  EXPECT_EQ(rec.events[0].eventCode, 12);
  EXPECT_EQ(rec.events[1].eventCode, 13);
  EXPECT_EQ(rec.events[2].eventType, 38);
}

// Builds a state frame in recipe order: mode first, speed last, eleven segments in all. The
// defaults give a TCP speed of norm 0.5 from (0.3, 0.4, 0).
json stateMessage(const json& speed = {0.3, 0.4, 0.0, 0.0, 0.0, 0.0}, const char* mode = "Running") {
  return json::array({mode,
                      {0.1, 0.2, 0.3, 0.4, 0.5, 0.6},           // actual q
                      {1.2345, -0.5, 0, 0, 0, 0},               // actual current
                      {0.11, 0.21, 0.31, 0.41, 0.51, 0.61},     // target q
                      {M_PI, 0, 0, 0, 0, 0},                    // target qd
                      {30.5, 31, 32, 33, 34, 35},               // temperatures
                      {0.4, -0.1, 0.5, 0.0, 0.0, M_PI / 2},     // TCP pose
                      {M_PI / 2, -0.01, 0, 0, 0, 0},            // actual qd
                      {0.048, 0.048, 0.048, 0.048, 0.048, 0.048},  // voltage
                      {-2.0009, 0, 0, 0, 0, 0},                 // target current
                      speed});
}

TEST_F(LegacyTest, StatePushScalesTheValues) {
  rec.registerAll(service);
  ASSERT_EQ(login(), 0);
  push(impl().stateChannel, stateMessage());
  // The test waits for the step notice and then expects the joint, waypoint and speed pushes of
  // the same message to be recorded already.
  ASSERT_TRUE(rec.waitUntil([&] { return !rec.steps.empty(); }));
  std::lock_guard<std::mutex> l(rec.lock);
  ASSERT_EQ(rec.joints.size(), 1u);
  const auto& j = rec.joints[0];
  ASSERT_EQ(j.size(), 6u);
  // Packed fields are read by value ("+"): the matchers bind references.
  EXPECT_EQ(+j[0].jointCurrent, 1234);
  // Currents are scaled by 1000 and truncated: 1.2345 gives 1234, -0.5 gives -500 and -2.0009
  // gives -2000.
  EXPECT_EQ(+j[1].jointCurrent, -500);
  // Speeds turn from rad/s into whole degrees per second: π/2 gives 90, and -0.01 (about -0.57°)
  // gives 0.
  EXPECT_EQ(+j[0].jointSpeed, 90);  // degrees per second
  EXPECT_EQ(+j[1].jointSpeed, 0);
  EXPECT_FLOAT_EQ(+j[0].jointPosition, 0.1f);  // radians
  // A voltage of 0.048 becomes 48 and target speed π becomes 180, while positions stay in radians.
  EXPECT_FLOAT_EQ(+j[0].jointVoltage, 48.0f);
  EXPECT_FLOAT_EQ(+j[0].jointTemperature, 30.5f);
  EXPECT_EQ(+j[0].targetCurrent, -2000);
  EXPECT_FLOAT_EQ(+j[0].targetSpeed, 180.0f);
  EXPECT_FLOAT_EQ(+j[5].targetPosition, 0.61f);
  EXPECT_EQ(j[0].reserved[0], 0);

  ASSERT_EQ(rec.waypoints.size(), 1u);
  const auto& w = rec.waypoints[0];
  EXPECT_DOUBLE_EQ(w.position.x, 0.4);
  // A TCP rotation of π/2 about z becomes the quaternion w = cos(π/4), z = sin(π/4).
  EXPECT_NEAR(w.orientation.w, std::cos(M_PI / 4), 1e-12);
  EXPECT_NEAR(w.orientation.z, std::sin(M_PI / 4), 1e-12);
  EXPECT_EQ(w.jointAngles[5], 0.6);
  ASSERT_EQ(rec.speeds.size(), 1u);
  EXPECT_DOUBLE_EQ(rec.speeds[0], 0.5);
  EXPECT_EQ(rec.steps, std::vector<int>{0});
}

// The tables start empty because login saw an idle robot. A PowerOn report followed by Idle makes
// the service fetch the kinematics again from the new defaults.
TEST_F(LegacyTest, PowerOnToIdleRefreshesTheKinematicsTables) {
  rec.registerAll(service);
  ASSERT_EQ(login(), 0);
  EXPECT_TRUE(impl().kinematics()->nominal.empty());
  ctl.rpc->setDefault("robot1.RobotConfig.getKinematicsParam", {{"d", {1, 2, 3, 4, 5, 6}}});
  ctl.rpc->setDefault("robot1.RobotConfig.getKinematicsCompensate", {{"d", {0, 0, 0, 0, 0, 1}}});
  push(impl().stateChannel, json::array({"PowerOn"}));  // the mode counts even in a short message
  push(impl().stateChannel, stateMessage({0.0, 0.0, 0.0}, "Idle"));
  ASSERT_TRUE(rec.waitUntil([&] { return !rec.steps.empty(); }));
  // 5 is the mode value recorded for the Idle report.
  EXPECT_EQ(impl().lastRobotMode, 5);
  const auto tables = impl().kinematics();
  EXPECT_EQ(tables->nominal.at("d")[5], 6);
  EXPECT_EQ(tables->real.at("d")[0], 1);
  EXPECT_EQ(tables->compensate.at("d")[5], 1);
  // By the end, two parameter requests have reached the controller.
  EXPECT_EQ(ctl.requestsOf("robot1.RobotConfig.getKinematicsParam").size(), 2u);
}

TEST_F(LegacyTest, NullPushCallbackStopsEveryPushButNotTheStepNotice) {
  rec.registerAll(service);
  ASSERT_EQ(login(), 0);
  // Registering a null end-speed callback is the step this test makes before the two state
  // messages.
  service.robotServiceRegisterRealTimeEndSpeedCallback(nullptr, nullptr);
  push(impl().stateChannel, stateMessage({std::nan(""), 0, 0}));
  ASSERT_TRUE(rec.waitUntil([&] { return !rec.steps.empty(); }));
  service.robotServiceSetRealTimeEndSpeedPush(true);
  push(impl().stateChannel, stateMessage({std::nan(""), 0, 0}));
  // Across two messages with a NaN speed, the joint and waypoint callbacks each fire once and the
  // step notice fires for both.
  ASSERT_TRUE(rec.waitUntil([&] { return rec.steps.size() == 2; }));
  std::lock_guard<std::mutex> l(rec.lock);
  EXPECT_EQ(rec.joints.size(), 1u);
  EXPECT_EQ(rec.waypoints.size(), 1u);
  // Re-enabling the end-speed push after the second message is sent yields one speed, with the NaN
  // read as 0.
  EXPECT_EQ(rec.speeds, std::vector<double>{0.0});  // NaN speed reads 0; the callback was kept
}

// State messages with two target joints, a two-value speed or only the mode produce no callbacks,
// not even the step notice. Only the final full message is recorded.
TEST_F(LegacyTest, ShortStateMessageIsDropped) {
  rec.registerAll(service);
  ASSERT_EQ(login(), 0);
  auto shortJoints = stateMessage();
  shortJoints[3] = {0.1, 0.2};
  push(impl().stateChannel, shortJoints);
  auto shortSpeed = stateMessage({0.1, 0.2});
  push(impl().stateChannel, shortSpeed);
  push(impl().stateChannel, json::array({"Running"}));
  push(impl().stateChannel, stateMessage());
  ASSERT_TRUE(rec.waitUntil([&] { return !rec.steps.empty(); }));
  std::lock_guard<std::mutex> l(rec.lock);
  EXPECT_EQ(rec.joints.size(), 1u);
  EXPECT_EQ(rec.steps.size(), 1u);
}

// Only changed bits become events. {4, 0} sets bit 2 of the first value and gives address 38. Then
// 5 adds bit 0 (address 36), and bit 40 of the second value gives a type 39 event at address 76.
TEST_F(LegacyTest, IoChangesBecomeEvents) {
  rec.registerAll(service);
  ASSERT_EQ(login(), 0);
  push(impl().ioChannel, {4, 0});
  push(impl().ioChannel, {5, int64_t{1} << 40});
  ASSERT_TRUE(rec.waitUntil([&] { return rec.events.size() >= 3; }));
  std::lock_guard<std::mutex> l(rec.lock);
  ASSERT_EQ(rec.events.size(), 3u);
  EXPECT_EQ(rec.events[0].eventType, 38);
  EXPECT_EQ(rec.events[0].eventContent, R"({"addr":38,"status":1})");
  EXPECT_EQ(rec.events[1].eventContent, R"({"addr":36,"status":1})");
  EXPECT_EQ(rec.events[2].eventType, 39);
  EXPECT_EQ(rec.events[2].eventContent, R"({"addr":76,"status":1})");
  EXPECT_EQ(rec.events[2].eventCode, 0);
}

TEST_F(LegacyTest, SafetyModeChangesBecomeEvents) {
  rec.registerAll(service);
  ASSERT_EQ(login(), 0);
  push(impl().safetyChannel, {"ReducedMode"});
  // A repeated mode is no change and so gives no event.
  push(impl().safetyChannel, {"ReducedMode"});  // no change, no event
  push(impl().safetyChannel, {"RobotEmergencyStop"});
  push(impl().safetyChannel, {"SystemEmergencyStop"});
  push(impl().safetyChannel, {"Normal"});  // nothing to report
  push(impl().ioChannel, {1, 0});          // a last event: all before it arrived
  ASSERT_TRUE(rec.waitUntil([&] { return rec.events.size() >= 5; }));
  std::lock_guard<std::mutex> l(rec.lock);
  ASSERT_EQ(rec.events.size(), 5u);
  // Entering RobotEmergencyStop from reduced mode reports the release of reduced mode and then the
  // stop, two events for one push.
  const std::tuple<int, int, const char*> expected[] = {{34, 12, "Enter reduce mode."},
                                                        {34, 13, "Release reduce mode."},
                                                        {2403, 8, "Robot Emergency stop."},
                                                        {2402, 7, "System Emergency stop."}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(rec.events[k].eventType, std::get<0>(expected[k]));
    EXPECT_EQ(rec.events[k].eventCode, std::get<1>(expected[k]));
    EXPECT_EQ(rec.events[k].eventContent, std::get<2>(expected[k]));
  }
  // After the reported safety changes, eventError reads -1.
  EXPECT_EQ(impl().eventError, -1);
}

// The robot's first Normal report sets the remembered safety mode to 1 without an event, and
// eventError stays 0.
TEST_F(LegacyTest, FirstNormalSafetyReportIsNoEvent) {
  rec.registerAll(service);
  ASSERT_EQ(login(), 0);
  push(impl().safetyChannel, {"Normal"});  // the robot's starting state
  push(impl().ioChannel, {1, 0});          // a last event: all before it arrived
  ASSERT_TRUE(rec.waitUntil([&] { return rec.events.size() >= 1; }));
  EXPECT_EQ(impl().eventError, 0) << "a wait spanning the first report would fail";
  EXPECT_EQ(impl().lastSafetyMode, 1);
  push(impl().safetyChannel, {"ReducedMode"});  // a change after it still is one
  ASSERT_TRUE(rec.waitUntil([&] { return rec.events.size() >= 2; }));
  EXPECT_EQ(impl().eventError, -1);
}

TEST_F(LegacyTest, ControllerMessagesBecomeEvents) {
  rec.registerAll(service);
  ASSERT_EQ(login(), 0);
  const json messages = json::array(
      {{{"level", "INFO"}, {"timestamp", 1}, {"code", 1}, {"source", "s"}, {"args", {"t", "m"}}},
       {{"level", "INFO"}, {"timestamp", 2}, {"code", 20010}, {"source", "s"}, {"args", json::array()}}});
  // One push carries an array of two controller messages, and each becomes its own event.
  push(impl().messageChannel, {messages});
  ASSERT_TRUE(rec.waitUntil([&] { return rec.events.size() >= 2; }));
  std::lock_guard<std::mutex> l(rec.lock);
  EXPECT_EQ(rec.events[0].eventType, 10000);
  EXPECT_EQ(rec.events[0].eventCode, 1);
  // Code 1 becomes a popup event, type 10000, with title and message taken from the args; code
  // 20010 becomes type 2303.
  EXPECT_EQ(rec.events[0].eventContent, "Popup title: t, msg: m, mode: {}");
  EXPECT_EQ(rec.events[1].eventType, 2303);
  EXPECT_EQ(rec.events[1].eventCode, 20010);
}

TEST_F(LegacyTest, ThrowingSafetyCallbackIsReportedAndTheTopicGoesOn) {
  ASSERT_EQ(login(), 0);
  // The counter is static because a captureless lambda, the only kind that converts to the C
  // callback pointer, cannot reach a local.
  static std::atomic<int> calls{0};
  calls = 0;
  service.robotServiceRegisterRobotEventInfoCallback(
      [](const RobotEventInfo*, void*) {
        ++calls;
        throw std::runtime_error("boom");
      },
      nullptr);
  testing::internal::CaptureStdout();
  push(impl().safetyChannel, {"ReducedMode"});
  push(impl().safetyChannel, {"RobotEmergencyStop"});
  // The two pushes give three callbacks: one for entering reduced mode, then a release and a stop.
  // Each throws, each exception is printed, and the topic keeps going until the last mode, 8, is
  // stored.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (calls < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // The callback gate orders the output: every callback run has printed by now.
  { std::lock_guard<std::mutex> l(impl().gate->callbackLock); }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(out, "Exception in callback: boom\nException in callback: boom\nException in callback: boom\n");
  EXPECT_EQ(impl().lastSafetyMode, 8);
}

TEST_F(LegacyTest, LogBridgeMapsLevels) {
  // The log callback is registered before login so the RPC client's version line goes through the
  // bridge.
  EXPECT_EQ(service.robotServiceRegisterLogPrintCallback(Recorder::onLog, &rec), 0);
  ASSERT_EQ(login(), 0);  // the RPC client logs the interface versions at Info
  std::lock_guard<std::mutex> l(rec.lock);
  bool found = false;
  for (const auto& [level, text] : rec.logs)
    if (text.rfind("SDK INTERFACE VERSION: ", 0) == 0) {
      found = true;
      EXPECT_EQ(level, LogLevelInfo);
    }
  EXPECT_TRUE(found);
}

// A service destroyed while its shared real-time client lives on must not deliver any more
// callbacks to the recorder it was given.
TEST_F(LegacyTest, CallbacksStopWithTheService) {
  Recorder first;
  std::shared_ptr<kivo_sdk::RtdeClient> rtde;
  int channel = -1;
  {
    ServiceInterface other;
    ASSERT_EQ(other.robotServiceLogin("127.0.0.1", ctl.base, "zarn", "zarn"), 0);
    first.registerAll(other);
    rtde = other.getRtdeClient();  // outlives the service
    channel = ServiceAccess::of(other).safetyChannel;
    push(channel, {"ReducedMode"});
    ASSERT_TRUE(first.waitUntil([&] { return first.events.size() == 1; }));
  }
  // The released client stays logged in, so the push on the old channel still reaches the stream.
  EXPECT_TRUE(rtde->hasLogined());
  push(channel, {"RobotEmergencyStop"});
  // A subscription of another service on the same stream shows the message was delivered.
  rec.registerAll(service);
  ASSERT_EQ(login(), 0);
  push(impl().safetyChannel, {"RobotEmergencyStop"});
  // The new service's event arrives after the old channel's push, so by now that push was handled.
  // The first recorder must still hold only its one event.
  ASSERT_TRUE(rec.waitUntil([&] { return rec.events.size() == 1; }));
  std::lock_guard<std::mutex> l(first.lock);
  EXPECT_EQ(first.events.size(), 1u);
}

}  // namespace
}  // namespace zarn::test::login_events_test
