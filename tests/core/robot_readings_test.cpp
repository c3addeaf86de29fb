// The simulated robot as the executable serves it, read both ways: each real-time value
// against the remote method that reports the same reading. The stream and the remote calls
// must show one robot.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <set>

#include "simulated_controller/default_robot.h"
#include "simulated_controller/motion_model.h"
#include "simulated_controller/rtde_channel.h"
#include "support/client_fixture.h"
#include "zarn/kivo_sdk/rtde_client.h"

namespace zarn::test::robot_readings_test {
namespace {

using common_interface::RobotState;
using kivo_sdk::InputParser;

struct Remote {
  RobotState& state;
  common_interface::IoControl& io;
  common_interface::RuntimeMachine& runtime;
};

struct Pair {
  const char* value;                       // real-time output name
  std::function<json(InputParser&)> pop;   // the value as the stream gives it
  std::function<json(Remote&)> remote;     // the same reading through its remote method
};

std::function<json(InputParser&)> doubles() {
  return [](InputParser& p) { return json(p.popVectorDouble()); };
}

template <typename R>
std::function<json(Remote&)> state(R (RobotState::*m)()) {
  return [m](Remote& r) { return json((r.state.*m)()); };
}

// Every value the default robot streams, with the remote method that must agree with it.
const Pair kPairs[] = {
    {"R1_actual_q", doubles(), state(&RobotState::getJointPositions)},
    {"R1_target_q", doubles(), state(&RobotState::getJointTargetPositions)},
    {"R1_actual_qd", doubles(), state(&RobotState::getJointSpeeds)},
    {"R1_target_qd", doubles(), state(&RobotState::getJointTargetSpeeds)},
    {"R1_actual_current", doubles(), state(&RobotState::getJointCurrents)},
    {"R1_target_current", doubles(), state(&RobotState::getJointTargetCurrents)},
    {"R1_joint_temperatures", doubles(), state(&RobotState::getJointTemperatures)},
    {"R1_actual_joint_voltage", doubles(), state(&RobotState::getJointVoltages)},
    {"R1_actual_TCP_pose", doubles(), state(&RobotState::getTcpPose)},
    {"R1_actual_TCP_speed", doubles(), state(&RobotState::getTcpSpeed)},
    {"R1_robot_mode", [](InputParser& p) { return json(p.popRobotModeType()); }, state(&RobotState::getRobotModeType)},
    {"R1_safety_mode", [](InputParser& p) { return json(p.popSafetyModeType()); },
     state(&RobotState::getSafetyModeType)},
    {"R1_joint_state", [](InputParser& p) { return json(p.popVectorJointStateType()); },
     state(&RobotState::getJointState)},
    {"R1_runtime_state", [](InputParser& p) { return json(p.popRuntimeState()); },
     [](Remote& r) { return json(r.runtime.getRuntimeState()); }},
    {"R1_standard_digital_input_bits", [](InputParser& p) { return json(p.popInt64()); },
     [](Remote& r) { return json(r.io.getStandardDigitalInputs()); }},
    {"R1_standard_digital_output_bits", [](InputParser& p) { return json(p.popInt64()); },
     [](Remote& r) { return json(r.io.getStandardDigitalOutputs()); }},
};

// Streamed values that no remote method reports, with what the idle robot streams.
const std::map<std::string, json> kStreamOnly = {{"R1_message", json::array()}};

TEST(RobotReadings, StreamAndRemoteCallsAgree) {
  sim::SimulatedController sim;
  sim::RtdeChannel channel;
  const auto model = sim::serveDefaultRobot(sim, channel);
  auto rpc = connectAndLogin(sim);
  auto robot = rpc->getRobotInterface("robot1");
  Remote remote{*robot->getRobotState(), *robot->getIoControl(), *rpc->getRuntimeMachine()};

  std::promise<json> first;  // the values of the first frame; before the client, which calls back
  std::atomic<bool> taken{false};
  kivo_sdk::RtdeClient rtde;
  rtde.setLogHandler([](int, const char*, int, const std::string&) {});
  ASSERT_EQ(rtde.connect("127.0.0.1", channel.port()), 0);
  ASSERT_EQ(rtde.login("", ""), 0);

  // The table covers every value the channel offers, and nothing else.
  std::set<std::string> offered, listed;
  for (const auto& [name, id] : rtde.getOutputMaps()) offered.insert(name);
  for (const auto& p : kPairs) listed.insert(p.value);
  for (const auto& [name, value] : kStreamOnly) listed.insert(name);
  EXPECT_EQ(listed, offered) << "offered: " << json(offered).dump();

  std::vector<std::string> names;
  for (const auto& p : kPairs) names.push_back(p.value);
  for (const auto& [name, value] : kStreamOnly) names.push_back(name);
  const int topic = rtde.setTopic(false, names, 100.0, 0);
  ASSERT_GE(topic, 0);
  rtde.subscribe(topic, [&first, &taken](InputParser& p) {
    if (taken.exchange(true)) return;
    json values = json::object();
    try {
      for (const auto& pair : kPairs) values[pair.value] = pair.pop(p);
      values["R1_message"] = json(p.popRobotMsgVector().size());
    } catch (const std::exception& e) {
      values["error"] = e.what();
    }
    first.set_value(std::move(values));
  });
  auto frame = first.get_future();
  ASSERT_EQ(frame.wait_for(10s), std::future_status::ready);
  const json streamed = frame.get();
  ASSERT_FALSE(streamed.contains("error")) << streamed.dump();
  rtde.disconnect();

  // The arm stands still: both ways read the same instant.
  ASSERT_EQ(model->state().queued, 0u);
  for (const auto& pair : kPairs) {
    SCOPED_TRACE(pair.value);
    EXPECT_EQ(streamed[pair.value], pair.remote(remote));
  }
  EXPECT_EQ(streamed["R1_message"], json(0));
}

// A name the channel offers but the table lacks: streamed as null, which the client reads as
// its fallback (NaN), and logged once; never a plausible 0.0.
TEST(RobotReadings, ANameTheTableLacksIsLoggedNotZero) {
  sim::SimulatedController sim;
  sim::RtdeChannel::Options options;
  options.output = {{"R1_actual_q", 0}, {"R1_no_such_value", 1}};
  sim::RtdeChannel channel(options);
  sim::serveDefaultRobot(sim, channel);

  std::promise<std::pair<size_t, double>> first;
  std::atomic<bool> taken{false};
  kivo_sdk::RtdeClient rtde;
  rtde.setLogHandler([](int, const char*, int, const std::string&) {});
  ASSERT_EQ(rtde.connect("127.0.0.1", channel.port()), 0);
  ASSERT_EQ(rtde.login("", ""), 0);
  ::testing::internal::CaptureStderr();
  const int topic = rtde.setTopic(false, {"R1_actual_q", "R1_no_such_value"}, 100.0, 0);
  ASSERT_GE(topic, 0);
  rtde.subscribe(topic, [&first, &taken](InputParser& p) {
    if (taken.exchange(true)) return;
    const size_t joints = p.popVectorDouble().size();
    first.set_value({joints, p.popDouble()});
  });
  auto frame = first.get_future();
  const bool arrived = frame.wait_for(10s) == std::future_status::ready;
  rtde.disconnect();
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(arrived);
  const auto [joints, unknown] = frame.get();
  EXPECT_EQ(joints, 6u);
  EXPECT_TRUE(std::isnan(unknown)) << unknown;
  EXPECT_NE(log.find("no value for output \"R1_no_such_value\""), std::string::npos) << log;
}

}  // namespace
}  // namespace zarn::test::robot_readings_test
