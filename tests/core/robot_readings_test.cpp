// The simulated robot as the executable serves it, read both ways: each real-time value
// against the remote method that reports the same reading, at rest and in the middle of a
// move. The stream and the remote calls must show one robot, and the readings differ enough
// (actual from target, speeds from zero) that a value streaming another one's method fails.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "simulated_controller/default_robot.h"
#include "simulated_controller/motion_model.h"
#include "simulated_controller/rtde_channel.h"
#include "support/client_fixture.h"
#include "zarn/kivo_sdk/rtde_client.h"

namespace zarn::test::robot_readings_test {
namespace {

using common_interface::RobotState;
using kivo_sdk::InputParser;
using Joints = std::vector<double>;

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

// One frame of every listed value, read on a topic of its own from a fresh client: the
// stream as it is when this is called. Pops each pair's value, and R1_message's count.
json streamOnce(uint16_t port) {
  std::promise<json> first;  // before the client, which calls back
  std::atomic<bool> taken{false};
  kivo_sdk::RtdeClient rtde;
  rtde.setLogHandler([](int, const char*, int, const std::string&) {});
  if (rtde.connect("127.0.0.1", port) != 0 || rtde.login("", "") != 0) return {{"error", "no connection"}};
  std::vector<std::string> names;
  for (const auto& p : kPairs) names.push_back(p.value);
  for (const auto& [name, value] : kStreamOnly) names.push_back(name);
  const int topic = rtde.setTopic(false, names, 100.0, 0);
  if (topic < 0) return {{"error", "setTopic " + std::to_string(topic)}};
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
  if (frame.wait_for(10s) != std::future_status::ready) return {{"error", "no frame in 10 s"}};
  rtde.disconnect();
  return frame.get();
}

// One frame (streamOnce) against each value's own remote method, read at the same instant
// (`when` names it); returns the remote readings by name, none when no frame came.
std::map<std::string, json> expectStreamMatchesRemote(const char* when, uint16_t port, Remote& remote) {
  SCOPED_TRACE(when);
  const json streamed = streamOnce(port);
  if (streamed.contains("error")) {
    ADD_FAILURE() << streamed.dump();
    return {};
  }
  std::map<std::string, json> readings;
  for (const auto& pair : kPairs) {
    readings[pair.value] = pair.remote(remote);
    EXPECT_EQ(streamed[pair.value], readings[pair.value])
        << pair.value << " streams another reading than its remote method gives";
  }
  EXPECT_EQ(streamed["R1_message"], json(0));
  return readings;
}

TEST(RobotReadings, StreamAndRemoteCallsAgreeAtRestAndInMotion) {
  sim::SimulatedController sim;
  sim::RtdeChannel channel;
  const auto model = sim::serveDefaultRobot(sim, channel);
  auto rpc = connectAndLogin(sim);
  auto robot = rpc->getRobotInterface("robot1");
  Remote remote{*robot->getRobotState(), *robot->getIoControl(), *rpc->getRuntimeMachine()};

  // The table covers every value the channel offers, and nothing else.
  {
    kivo_sdk::RtdeClient rtde;
    rtde.setLogHandler([](int, const char*, int, const std::string&) {});
    ASSERT_EQ(rtde.connect("127.0.0.1", channel.port()), 0);
    std::set<std::string> offered, listed;
    for (const auto& [name, id] : rtde.getOutputMaps()) offered.insert(name);
    for (const auto& p : kPairs) listed.insert(p.value);
    for (const auto& [name, value] : kStreamOnly) listed.insert(name);
    for (const auto& name : offered)
      if (!listed.count(name)) ADD_FAILURE() << name << " is offered by the channel but has no pair here";
    for (const auto& name : listed)
      if (!offered.count(name)) ADD_FAILURE() << name << " has a pair here but the channel does not offer it";
  }

  // At rest: the arm stands still, and the actual readings stand off their targets.
  ASSERT_EQ(model->state().queued, 0u);
  auto rest = expectStreamMatchesRemote("at rest", channel.port(), remote);

  // In motion, held at one instant so that both ways read it: every joint and the tool turn,
  // and a digital output is on. The move speeds up all the way to half-way (it never reaches
  // its speed), so the arm, which trails the target, turns at other speeds than the target.
  model->holdClock(true);
  Joints goal = sim::MotionModel::startJoints();
  for (size_t j = 0; j < goal.size(); ++j) goal[j] += 0.05 * static_cast<double>(j + 1);
  ASSERT_EQ(robot->getMotionControl()->moveJoint(goal, 0.5, 3.0, 0.0, 0.0), 0);
  model->stepHeldClock(0.4);
  ASSERT_EQ(robot->getIoControl()->setStandardDigitalOutput(3, true), 0);
  ASSERT_FALSE(model->state().steady);
  auto motion = expectStreamMatchesRemote("in motion", channel.port(), remote);
  model->holdClock(false);
  if (rest.empty() || motion.empty()) return;

  // The readings tell the names apart: no two of them read alike both at rest and in
  // motion, so a name wired to another one's method cannot pass the comparisons above.
  for (const auto& a : kPairs)
    for (const auto& b : kPairs)
      if (std::string(a.value) < b.value && rest[a.value] == rest[b.value] && motion[a.value] == motion[b.value])
        ADD_FAILURE() << a.value << " and " << b.value << " read alike at rest and in motion: " << rest[a.value].dump();
}

// The arm's readings around one move, each read at a held instant: the target readings are
// the commanded path (at rest the commanded joints, speeds 0); the actual ones follow it with
// a servo error (trailing the target in motion, a small steady error at rest, speeds 0).
struct ArmReadings {
  Joints q, qd, targetQ, targetQd, pose, speed, targetPose, targetSpeed;
};

ArmReadings readArm(RobotState& s) {
  return {s.getJointPositions(), s.getJointSpeeds(), s.getJointTargetPositions(), s.getJointTargetSpeeds(),
          s.getTcpPose(),        s.getTcpSpeed(),   s.getTargetTcpPose(),       s.getTcpTargetSpeed()};
}

struct ArmInstants {
  Joints start, goal;            // commanded joints before and by the move
  Joints startPose, goalPose;    // the tool poses of those joints
  ArmReadings moving;            // 0.4 s into the 1.55 s move, speeding up
  ArmReadings rest, restLater;   // 10 s and 20 s after it was commanded
};

double gap(const Joints& a, const Joints& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return a.size() == b.size() && !a.empty() ? std::sqrt(sum) : 1e9;
}
double toolDistance(const Joints& a, const Joints& b) {
  return a.size() >= 3 && b.size() >= 3 ? std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) : 1e9;
}

const Joints kZeros(6, 0.0);

struct ArmCase {
  const char* name;
  std::function<bool(const ArmInstants&)> holds;
};

const ArmCase kArmCases[] = {
    // At rest after the move.
    {"at rest: the target joints are the commanded ones", [](const ArmInstants& a) { return a.rest.targetQ == a.goal; }},
    {"at rest: the target speeds are 0", [](const ArmInstants& a) { return a.rest.targetQd == kZeros; }},
    {"at rest: the actual speeds are 0", [](const ArmInstants& a) { return a.rest.qd == kZeros; }},
    {"at rest: the tool speeds are 0",
     [](const ArmInstants& a) { return a.rest.speed == kZeros && a.rest.targetSpeed == kZeros; }},
    {"at rest: the target tool pose is the commanded joints'",
     [](const ArmInstants& a) { return a.rest.targetPose == a.goalPose; }},
    {"at rest: every actual joint stands off its target, all within 1e-4 rad",
     [](const ArmInstants& a) {
       for (size_t j = 0; j < a.goal.size(); ++j)
         if (a.rest.q.size() != a.goal.size() || a.rest.q[j] == a.goal[j]) return false;
       return gap(a.rest.q, a.goal) < 1e-4;
     }},
    {"at rest: the actual tool pose stands off the target one, within 0.1 mm",
     [](const ArmInstants& a) {
       return a.rest.pose != a.rest.targetPose && toolDistance(a.rest.pose, a.rest.targetPose) < 1e-4;
     }},
    {"at rest: the error stays as it is", [](const ArmInstants& a) {
       return a.rest.q == a.restLater.q && a.rest.pose == a.restLater.pose;
     }},
    // In the middle of the move.
    {"moving: every target joint turns",
     [](const ArmInstants& a) {
       for (size_t j = 0; j < a.goal.size(); ++j)
         if (a.moving.targetQd.size() != a.goal.size() || a.moving.targetQd[j] == 0.0) return false;
       return true;
     }},
    {"moving: every actual joint turns, slower than its target (speeding up)",
     [](const ArmInstants& a) {
       for (size_t j = 0; j < a.goal.size(); ++j)
         if (a.moving.qd.size() != a.goal.size() || a.moving.qd[j] <= 0.0 || a.moving.qd[j] >= a.moving.targetQd[j])
           return false;
       return true;
     }},
    {"moving: every actual joint trails its target",
     [](const ArmInstants& a) {
       for (size_t j = 0; j < a.goal.size(); ++j)
         if (a.moving.q.size() != a.goal.size() ||
             !(std::fabs(a.moving.q[j] - a.start[j]) < std::fabs(a.moving.targetQ[j] - a.start[j])))
           return false;
       return true;
     }},
    {"moving: the actual tool trails the target one",
     [](const ArmInstants& a) {
       return toolDistance(a.moving.pose, a.startPose) < toolDistance(a.moving.targetPose, a.startPose);
     }},
    {"moving: the actual tool moves slower than the target one",
     [](const ArmInstants& a) {
       return a.moving.speed != kZeros && toolDistance(a.moving.speed, kZeros) < toolDistance(a.moving.targetSpeed, kZeros);
     }},
};

TEST(RobotReadings, TargetIsTheCommandedPathAndTheArmFollowsIt) {
  sim::SimulatedController sim;
  sim::RtdeChannel channel;
  const auto model = sim::serveDefaultRobot(sim, channel);
  auto rpc = connectAndLogin(sim);
  auto robot = rpc->getRobotInterface("robot1");
  auto& state = *robot->getRobotState();
  const auto fk = [&](const Joints& q) { return std::get<0>(robot->getRobotAlgorithm()->forwardKinematics(q)); };

  ArmInstants a;
  a.start = sim::MotionModel::startJoints();
  a.goal = a.start;
  for (size_t j = 0; j < a.goal.size(); ++j) a.goal[j] += 0.05 * static_cast<double>(j + 1);
  a.startPose = fk(a.start);
  a.goalPose = fk(a.goal);
  model->holdClock(true);
  // 0.3 rad on the last joint at 0.5 rad/s^2: speeding up for 0.77 s, then slowing down.
  ASSERT_EQ(robot->getMotionControl()->moveJoint(a.goal, 0.5, 3.0, 0.0, 0.0), 0);
  model->stepHeldClock(0.4);
  a.moving = readArm(state);
  model->stepHeldClock(9.6);
  ASSERT_EQ(robot->getMotionControl()->getExecId(), -1) << "the move has ended";
  a.rest = readArm(state);
  model->stepHeldClock(10.0);
  a.restLater = readArm(state);
  model->holdClock(false);

  for (const auto& c : kArmCases) EXPECT_TRUE(c.holds(a)) << c.name;
  // A program that waits for the target speeds to reach 0 after the move ends at once.
  EXPECT_EQ(state.getJointTargetSpeeds(), kZeros);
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
