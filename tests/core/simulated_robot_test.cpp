// The simulated controller as a program is developed against: every interface method
// answered with a well-formed default, and a robot that moves over time, seen the same way
// over RPC, the kinematics answers and the real-time stream.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "simulated_controller/method_catalogue.h"
#include "simulated_controller/motion_model.h"
#include "simulated_controller/realtime_values.h"
#include "simulated_controller/rtde_channel.h"
#include "simulated_controller/script_model.h"
#include "support/client_fixture.h"
#include "zarn/kivo_sdk/rtde_client.h"
#include "zarn/robot_math.h"

namespace zarn::test {
namespace {

using Joints = std::vector<double>;

double distance(const Joints& a, const Joints& b) {
  double sum = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return a.size() == b.size() ? std::sqrt(sum) : 1e9;
}

// ---------------------------------------------------------------------------------------
// Default answers

TEST(MethodCatalogue, CoversEveryInterfaceAndOnlyItsMethods) {
  const auto methods = sim::catalogueMethods();
  std::set<std::string> interfaces;
  for (const auto& m : methods) interfaces.insert(m.substr(0, m.find('.')));
  EXPECT_EQ(interfaces.size(), 15u) << json(interfaces).dump();
  EXPECT_GT(methods.size(), 600u);

  const std::vector<std::string> robots = {"robot1"}, axes = {"axis1"};
  struct Case {
    const char* method;
    bool answered;
  };
  const Case cases[] = {
      {"robot1.MotionControl.moveJoint", true},
      {"RuntimeMachine.getStatus", true},
      {"axis1.SyncMove.syncMoveOff", true},
      {"axis1.Trace.textmsg", true},
      {"robot1.MotionControl.noSuchMethod", false},
      {"robot2.MotionControl.moveJoint", false},   // unknown robot
      {"axis1.MotionControl.moveJoint", false},    // axes have SyncMove and Trace only
      {"MotionControl.moveJoint", false},          // robot interface without a robot
      {"robot1.RuntimeMachine.getStatus", false},  // controller-wide with a robot
      {"getStatus", false},
      {"", false},
      {".", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(sim::defaultAnswer(c.method, robots, axes).has_value(), c.answered);
  }
}

// Every method through the client: the default must convert to its result type. One method
// of each result form per interface.
TEST_F(ClientTest, UnscriptedMethodsOfEveryInterfaceAnswerWellFormedDefaults) {
  auto robot = rpc->getRobotInterface("robot1");
  EXPECT_EQ(robot->getMotionControl()->moveSpiral({}, 0, 0, 0, 0), 0);
  EXPECT_EQ(std::get<0>(robot->getMotionControl()->getWorkObjectHold()), "");
  EXPECT_EQ(robot->getForceControl()->isFcEnabled(), false);
  EXPECT_EQ(std::get<1>(robot->getForceControl()->getDynamicModel()).size(), 6u);
  EXPECT_EQ(robot->getSyncMove()->syncMoveOff("g"), 0);
  EXPECT_TRUE(robot->getTrace()->peek(1, 0).empty());
  EXPECT_TRUE(robot->getRobotConfig()->getKinematicsCompensate(20.0).empty());
  EXPECT_EQ(robot->getRobotConfig()->getSafeguardStopType(), common_interface::SafeguedStopType::None);
  EXPECT_EQ(robot->getRobotState()->getJointVoltages().size(), 6u);
  EXPECT_EQ(robot->getRobotManage()->getRobotControlMode(), common_interface::RobotControlModeType::Unknown);
  EXPECT_EQ(std::get<1>(robot->getRobotAlgorithm()->getRobotConfiguration({})), 0);
  EXPECT_EQ(robot->getIoControl()->getStandardDigitalOutputRunstate(0),
            common_interface::StandardOutputRunState::None);
  EXPECT_EQ(rpc->getRegisterControl()->getInt32("k", 0), 0);
  EXPECT_EQ(rpc->getRuntimeMachine()->getStatus(), common_interface::RuntimeState::Stopped);
  EXPECT_EQ(std::get<2>(rpc->getRuntimeMachine()->getExecutionStatus1()), 0);
  EXPECT_EQ(rpc->getSystemInfo()->getControlSystemTime(), 0u);
  EXPECT_EQ(rpc->getMath()->poseAdd({}, {}).size(), 6u);
  EXPECT_EQ(rpc->getSerial()->serialOpen("d", 0, 1.0f, 0, "s"), 0);
  EXPECT_EQ(rpc->getSocket()->socketOpen("a", 0, "s"), 0);
}

TEST_F(ClientTest, ScriptedAnswersWinOverModelAndDefaults) {
  auto model = sim::installMotionModel(sim);
  sim.reply("robot1.MotionControl.getExecId", 77);
  sim.reply("robot1.RobotState.getJointPositions", json::array({1, 2, 3}));
  sim.replyError("robot1.MotionControl.getQueueSize", -32601, "Method not found");
  auto robot = rpc->getRobotInterface("robot1");
  EXPECT_EQ(robot->getMotionControl()->getExecId(), 77);
  EXPECT_EQ(robot->getRobotState()->getJointPositions(), Joints({1, 2, 3}));
  EXPECT_NE(std::string(kivoFailure([&] { robot->getMotionControl()->getQueueSize(); }).what()).find("Method not found"),
            std::string::npos);
  // Once the scripts are used up, the model answers again.
  EXPECT_EQ(robot->getMotionControl()->getExecId(), -1);
  EXPECT_LT(distance(robot->getRobotState()->getJointPositions(), sim::MotionModel::startJoints()), 1e-4);
}

// ---------------------------------------------------------------------------------------
// Motion model

class MotionTest : public ClientTest {
 protected:
  // Polls until `condition` holds, at most `bound`.
  template <typename F>
  bool eventually(F condition, std::chrono::milliseconds bound = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  Joints fk(const Joints& q) { return std::get<0>(robot->getRobotAlgorithm()->forwardKinematics(q)); }

  std::shared_ptr<sim::MotionModel> model = sim::installMotionModel(sim);
  common_interface::RobotInterfacePtr robot = rpc->getRobotInterface("robot1");
  std::shared_ptr<common_interface::MotionControl> motion = robot->getMotionControl();
  std::shared_ptr<common_interface::RobotState> state = robot->getRobotState();
};

// The target is the commanded path: it arrives exactly; the arm follows within a small error.
TEST_F(MotionTest, JointMoveRunsOverTimeWithAnExecutionIdAndArrivesExactly) {
  const Joints target = {0.3, -0.2, 1.6, 0.4, 1.5, 0.2};
  EXPECT_TRUE(state->isSteady());
  EXPECT_EQ(motion->getExecId(), -1);

  // Acceleration 0: constant speed from the start.
  ASSERT_EQ(motion->moveJoint(target, 0.0, 1.0, 0.0, 0.0), 0);
  const int id = motion->getExecId();
  EXPECT_GT(id, 0);
  EXPECT_FALSE(state->isSteady());
  // Bounded speed: 0.3 rad at 1 rad/s takes 0.3 s, so the arm is still on its way.
  const Joints moving = state->getJointPositions();
  EXPECT_GT(distance(moving, target), 0.01);
  EXPECT_GT(std::fabs(state->getJointTargetSpeeds()[0]), 0.1);

  ASSERT_TRUE(eventually([&] { return motion->getExecId() == -1; }));
  EXPECT_EQ(state->getJointTargetPositions(), target);
  EXPECT_LT(distance(state->getJointPositions(), target), 1e-4);
  EXPECT_TRUE(state->isSteady());
  EXPECT_EQ(state->getJointSpeeds(), Joints(6, 0.0));
  EXPECT_EQ(state->getJointTargetSpeeds(), Joints(6, 0.0));
  EXPECT_NEAR(motion->getDuration(id), 0.3, 1e-9);
  EXPECT_EQ(state->getRobotModeType(), common_interface::RobotModeType::Running);
}

// A positive acceleration ramps the speed up at the start and down at the end: a move that
// reaches full speed takes v/a longer than at constant speed; a short one never reaches it.
TEST_F(MotionTest, AccelerationShapesJointLineAndCircleMoves) {
  const Joints start = state->getJointTargetPositions(), pose = state->getTargetTcpPose();
  Joints out = start, ahead = pose, via = pose;
  out[0] += 0.3;
  ahead[0] += 0.05;
  via[0] += 0.025, via[1] += 0.025;
  struct Case {
    const char* name;
    std::function<int(double a)> there, back;  // the same path length both ways
    double v, a;
  };
  const Case cases[] = {
      {"joint", [&](double a) { return motion->moveJoint(out, a, 1.0, 0, 0); },
       [&](double a) { return motion->moveJoint(start, a, 1.0, 0, 0); }, 1.0, 10.0},
      {"line", [&](double a) { return motion->moveLine(ahead, a, 0.1, 0, 0); },
       [&](double a) { return motion->moveLine(pose, a, 0.1, 0, 0); }, 0.1, 10.0},
      {"circle", [&](double a) { return motion->moveCircle(via, ahead, a, 0.1, 0, 0); },
       [&](double a) { return motion->moveCircle(via, pose, a, 0.1, 0, 0); }, 0.1, 10.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.there(0.0), 0);
    const int constant = motion->getExecId();
    ASSERT_EQ(c.back(c.a), 0);
    EXPECT_NEAR(motion->getDuration(constant + 1) - motion->getDuration(constant), c.v / c.a, 1e-6);
    ASSERT_EQ(motion->stopJoint(1.0), 0);
    ASSERT_EQ(motion->moveJoint(start, 0.0, 3.0, 0, 0), 0);
    ASSERT_TRUE(eventually([&] { return state->isSteady(); }));
  }

  // 0.3 rad at 1 rad/s with 1 rad/s^2: accelerating to half-way and braking takes 2 sqrt(0.3) s.
  ASSERT_EQ(motion->moveJoint(out, 1.0, 1.0, 0, 0), 0);
  EXPECT_NEAR(motion->getDuration(motion->getExecId()), 2 * std::sqrt(0.3), 1e-9);
  ASSERT_EQ(motion->stopJoint(1.0), 0);

  // The speed starts near 0, reaches the cruise speed and ends at 0.
  ASSERT_EQ(motion->moveJoint(start, 0.0, 3.0, 0, 0), 0);
  ASSERT_TRUE(eventually([&] { return state->isSteady(); }));
  ASSERT_EQ(motion->moveJoint(out, 2.5, 0.5, 0, 0), 0);  // ramps of 0.2 s, 0.8 s in all
  EXPECT_LT(std::fabs(state->getJointSpeeds()[0]), 0.25);
  double fastest = 0.0;
  ASSERT_TRUE(eventually([&] {
    fastest = std::max(fastest, std::fabs(state->getJointSpeeds()[0]));
    return state->isSteady();
  }));
  EXPECT_NEAR(fastest, 0.5, 0.01);
  EXPECT_LT(distance(state->getJointTargetPositions(), out), 1e-12);

  // A line move that only turns the tool, and a joint move that stays where it is but lasts
  // a given time, arrive as well.
  Joints turned = state->getTargetTcpPose();
  turned[5] += 0.1;
  ASSERT_EQ(motion->moveJoint(out, 1.0, 1.0, 0, 0.05), 0);
  ASSERT_EQ(motion->moveLine(turned, 1.0, 0.1, 0, 0), 0);
  ASSERT_TRUE(eventually([&] {
    const Joints p = state->getTargetTcpPose();
    EXPECT_LT(std::hypot(p[0] - turned[0], p[1] - turned[1], p[2] - turned[2]), 1e-6);  // NaN fails too
    return state->isSteady();
  }));
  EXPECT_LT(distance(state->getTargetTcpPose(), turned), 1e-6);
}

TEST_F(MotionTest, QueuedMovesGetIdsThatAdvance) {
  const Joints a = {0.1, -0.26, 1.74, 0.43, 1.57, 0.0}, b = {0.2, -0.26, 1.74, 0.43, 1.57, 0.0};
  ASSERT_EQ(motion->moveJoint(a, 1, 1, 0, 0), 0);
  ASSERT_EQ(motion->moveJoint(b, 1, 1, 0, 0), 0);
  const int first = motion->getExecId();
  EXPECT_EQ(motion->getQueueSize(), 2);
  ASSERT_TRUE(eventually([&] { return motion->getExecId() != first; }));
  EXPECT_EQ(motion->getExecId(), first + 1);
  ASSERT_TRUE(eventually([&] { return motion->getExecId() == -1; }));
  EXPECT_LT(distance(state->getJointTargetPositions(), b), 1e-12);
}

TEST_F(MotionTest, StateKinematicsAndParametersDescribeOneArm) {
  const Joints q = state->getJointPositions();
  const Joints pose = state->getTcpPose();
  EXPECT_LT(distance(fk(q), pose), 1e-12);
  // Local forward kinematics from the controller's parameters gives the same pose.
  const auto p = robot->getRobotConfig()->getKinematicsParam(true);
  Joints local;
  ASSERT_EQ(robot_math::forwardKinematics(local, q, Joints(6, 0.0), {p.at("alpha"), p.at("a"), p.at("d"), p.at("theta")},
                                          {}, -1),
            0);
  EXPECT_LT(distance(local, pose), 1e-12);
  EXPECT_GT(pose[2], 0.1);  // the tool is above the base
  // The targets belong to the same arm: the target pose is that of the target joints, which
  // stand off the arm's own.
  const Joints target = state->getJointTargetPositions();
  EXPECT_GT(distance(target, q), 1e-5);
  EXPECT_LT(distance(fk(target), state->getTargetTcpPose()), 1e-12);
  EXPECT_EQ(state->getTcpTargetPose(), state->getTargetTcpPose());

  // Inverse kinematics near a joint position finds that position again.
  const Joints other = {0.4, -0.5, 1.2, 0.1, 1.3, -0.3};
  const auto [solution, code] = robot->getRobotAlgorithm()->inverseKinematics(q, fk(other));
  EXPECT_EQ(code, 0);
  EXPECT_LT(distance(solution, other), 1e-6);
  EXPECT_LT(std::get<1>(robot->getRobotAlgorithm()->inverseKinematics(q, {5, 5, 5, 0, 0, 0})), 0);

  // A TCP offset moves the tool pose.
  ASSERT_EQ(robot->getRobotConfig()->setTcpOffset({0, 0, 0.1, 0, 0, 0}), 0);
  EXPECT_NEAR(distance(state->getTcpPose(), pose), 0.1, 1e-9);
  EXPECT_LT(distance(fk(q), state->getTcpPose()), 1e-12);
}

TEST_F(MotionTest, LinearMoveKeepsTheToolOnTheLine) {
  const Joints start = state->getTargetTcpPose();
  Joints target = start;
  target[0] -= 0.1;
  target[2] += 0.05;
  ASSERT_EQ(motion->moveLine(target, 1.0, 0.5, 0.0, 0.0), 0);
  const Eigen::Vector3d a(start[0], start[1], start[2]), b(target[0], target[1], target[2]);
  int samples = 0;
  ASSERT_TRUE(eventually([&] {
    const Joints p = state->getTcpPose();
    const Eigen::Vector3d x(p[0], p[1], p[2]);
    EXPECT_LT((x - a).cross(b - a).norm() / (b - a).norm(), 1e-3);  // distance from the line
    ++samples;
    return motion->getExecId() == -1;
  }));
  EXPECT_GT(samples, 2);
  EXPECT_LT(distance(state->getTargetTcpPose(), target), 1e-6);
  // Waiting by joints, as the older service does: inverse kinematics near where the arm is
  // gives the joints it stopped at.
  const Joints q = state->getJointPositions();
  EXPECT_LT(distance(std::get<0>(robot->getRobotAlgorithm()->inverseKinematics(q, target)), q), 1e-4);
}

TEST_F(MotionTest, CircularMovePassesTheViaPoint) {
  const Joints start = state->getTargetTcpPose();
  Joints via = start, end = start;
  via[0] += 0.05, via[1] += 0.05;
  end[0] += 0.1;
  ASSERT_EQ(motion->moveCircle(via, end, 1.0, 0.5, 0.0, 0.0), 0);
  double closest = 1e9;
  ASSERT_TRUE(eventually([&] {
    const Joints p = state->getTcpPose();
    closest = std::min(closest, std::hypot(p[0] - via[0], p[1] - via[1], p[2] - via[2]));
    return motion->getExecId() == -1;
  }));
  EXPECT_LT(closest, 0.01);
  EXPECT_LT(distance(state->getTargetTcpPose(), end), 1e-6);
}

TEST_F(MotionTest, StopsServoAndSpeedCommands) {
  // A stop ends the move where the arm is.
  ASSERT_EQ(motion->moveJoint({1.0, -0.26, 1.74, 0.43, 1.57, 0.0}, 1, 0.5, 0, 0), 0);
  ASSERT_EQ(motion->stopJoint(1.0), 0);
  EXPECT_EQ(motion->getExecId(), -1);
  const Joints stopped = state->getJointPositions();
  EXPECT_LT(stopped[0], 0.5);
  EXPECT_EQ(state->getJointPositions(), stopped);

  // A servo target replaces what was queued.
  ASSERT_EQ(motion->moveJoint({-1.0, -0.26, 1.74, 0.43, 1.57, 0.0}, 1, 0.5, 0, 0), 0);
  const Joints servo = {0.05, -0.26, 1.74, 0.43, 1.57, 0.0};
  ASSERT_EQ(motion->servoJoint(servo, 1, 1, 0.02, 0.1, 300), 0);
  ASSERT_TRUE(eventually([&] { return state->isSteady(); }));
  EXPECT_LT(distance(state->getJointTargetPositions(), servo), 1e-12);

  // A joint speed for a given time.
  ASSERT_EQ(motion->speedJoint({0.5, 0, 0, 0, 0, 0}, 1.0, 0.2), 0);
  ASSERT_TRUE(eventually([&] { return state->isSteady(); }));
  EXPECT_NEAR(state->getJointTargetPositions()[0], 0.05 + 0.1, 1e-9);
}

// A spline's points are queued as they come; an empty list of points ends the spline.
TEST_F(MotionTest, SplinePointsRunAndAnEmptyListEndsTheSpline) {
  model->holdClock(true);
  const Joints p1 = {0.2, -0.2, 1.7, 0.43, 1.57, 0.1}, p2 = {0.4, -0.1, 1.6, 0.43, 1.57, 0.2};
  ASSERT_EQ(motion->moveSpline(p1, 1, 1, 0), 0);
  ASSERT_EQ(motion->moveSpline(p2, 1, 1, 0), 0);
  EXPECT_EQ(motion->moveSpline({}, 1, 1, 0), 0);
  EXPECT_EQ(motion->moveSpline({}, 1, 0, 0), -30);  // its pace is checked as a point's
  EXPECT_EQ(motion->getQueueSize(), 2);
  model->stepHeldClock(60.0);
  EXPECT_EQ(state->getJointTargetPositions(), p2);
  EXPECT_EQ(motion->getExecId(), -1);
}

TEST_F(MotionTest, MovesThatCannotRunAreRefused) {
  EXPECT_EQ(motion->moveJoint({0, 0, 0}, 1, 1, 0, 0), -5);
  EXPECT_EQ(motion->moveJoint({0, 0, 0, 0, 0, 100}, 1, 1, 0, 0), -5);
  EXPECT_EQ(motion->moveLine({5, 5, 5, 0, 0, 0}, 1, 1, 0, 0), -23);  // out of reach
  const Joints target = {0.3, -0.2, 1.6, 0.4, 1.5, 0.2};
  EXPECT_EQ(motion->moveJoint(target, 1, -1, 0, 0), -30);  // bad speed
  EXPECT_EQ(motion->moveJoint(target, 1, 1e300, 0, 0), -30);
  EXPECT_EQ(motion->moveJoint(target, -1, 1, 0, 0), -31);  // bad acceleration
  EXPECT_EQ(motion->moveJoint(target, 1, 1, 0, -0.5), -5);  // bad time
  EXPECT_EQ(motion->getExecId(), -1);
  EXPECT_TRUE(state->isSteady());
}

// The limits RobotConfig reports are the ones the arm keeps, for every joint: a target at a
// position limit is taken and one just beyond is refused; a speed or acceleration just above
// its limit runs at the limit, so the move takes exactly as long as at the limit.
TEST_F(MotionTest, ReportedLimitsAreTheOnesTheArmKeeps) {
  const auto config = robot->getRobotConfig();
  const Joints maxQ = config->getLimitJointMaxPositions(), minQ = config->getLimitJointMinPositions();
  const Joints maxV = config->getLimitJointMaxSpeeds(), maxA = config->getLimitJointMaxAccelerations();
  const double maxTcpV = config->getLimitTcpMaxSpeed();
  ASSERT_EQ(maxQ.size(), 6u);
  ASSERT_EQ(minQ.size(), 6u);
  ASSERT_EQ(maxV.size(), 6u);
  ASSERT_EQ(maxA.size(), 6u);
  const double above = 1.001;  // just beyond a speed or acceleration limit

  // Out and back by `d` on one joint at a time, queued from the arm's start: each move's
  // duration follows from its path alone. The model numbers its moves 1, 2, ...
  const Joints start = state->getJointTargetPositions();
  const double d = 0.5;
  int id = 0;
  for (int j = 0; j < 6; ++j) {
    SCOPED_TRACE("joint " + std::to_string(j));
    ASSERT_GT(maxV[j], 0.0);
    ASSERT_GT(maxA[j], maxV[j] * maxV[j] / d);  // the ramps leave a stretch at full speed
    Joints out = start;
    out[j] += d;
    struct Case {
      const char* name;
      const Joints& target;
      double a, v;
      double duration;
    };
    const Case cases[] = {
        {"speed at the limit", out, 0.0, maxV[j], d / maxV[j]},
        {"speed beyond", start, 0.0, maxV[j] * above, d / maxV[j]},
        {"acceleration at the limit", out, maxA[j], maxV[j], d / maxV[j] + maxV[j] / maxA[j]},
        {"acceleration beyond", start, maxA[j] * above, maxV[j] * above, d / maxV[j] + maxV[j] / maxA[j]},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_EQ(motion->moveJoint(c.target, c.a, c.v, 0, 0), 0);
      EXPECT_NEAR(motion->getDuration(++id), c.duration, 1e-9);
    }
  }
  // The tool's speed along a line, out and back from where the joint moves end.
  const Joints pose = fk(start);
  Joints ahead = pose;
  ahead[0] += 0.1;
  for (const auto& [target, v] : {std::pair<Joints, double>{ahead, maxTcpV}, {pose, maxTcpV * above}}) {
    SCOPED_TRACE(v);
    ASSERT_EQ(motion->moveLine(target, 0.0, v, 0, 0), 0);
    EXPECT_NEAR(motion->getDuration(++id), 0.1 / maxTcpV, 1e-9);
  }

  ASSERT_EQ(motion->stopJoint(1.0), 0);
  const Joints here = state->getJointTargetPositions();
  for (int j = 0; j < 6; ++j) {
    SCOPED_TRACE("joint " + std::to_string(j));
    struct Case {
      const char* name;
      double q;
      int code;
    };
    const Case cases[] = {
        {"at the maximum", maxQ[j], 0},
        {"beyond the maximum", maxQ[j] + 1e-6, -5},
        {"at the minimum", minQ[j], 0},
        {"beyond the minimum", minQ[j] - 1e-6, -5},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      Joints target = here;
      target[j] = c.q;
      EXPECT_EQ(motion->moveJoint(target, 0.0, maxV[j], 0, 0), c.code);
    }
  }
  ASSERT_EQ(motion->stopJoint(1.0), 0);
}

// Speeds, accelerations and times that are negative, null, not numbers or out of range are
// refused by every kind of motion command, and nothing starts.
TEST(MotionModel, RefusesBadSpeedsAccelerationsAndTimes) {
  sim::MotionModel model;
  const Joints q = {0.3, -0.2, 1.6, 0.4, 1.5, 0.2};
  const Joints pose = {0.4, 0.1, 0.4, 3.1, 0.0, 1.5}, via = {0.42, 0.12, 0.4, 3.1, 0.0, 1.5};
  const json joint = {{"q", q}, {"a", 1.0}, {"v", 1.0}, {"blend_radius", 0.0}, {"duration", 0.0}};
  const json line = {{"pose", pose}, {"a", 1.0}, {"v", 0.1}, {"blend_radius", 0.0}, {"duration", 0.0}};
  const json circle = {{"via_pose", via}, {"end_pose", pose}, {"a", 1.0}, {"v", 0.1}, {"blend_radius", 0.0}, {"duration", 0.0}};
  const json circle2 = {{"pose_via", via}, {"pose_to", pose}, {"a", 1.0}, {"v", 0.1}, {"duration", 0.0}};
  const json servo = {{"q", q}, {"a", 0.0}, {"v", 0.0}, {"t", 0.1}, {"lookahead_time", 0.1}, {"gain", 300.0}};
  const json speed = {{"qd", Joints(6, 0.1)}, {"a", 1.0}, {"t", 0.5}};
  const json speedLine = {{"xd", Joints(6, 0.0)}, {"a", 1.0}, {"t", 0.5}};
  const json track = {{"q", q}, {"t", 0.1}, {"smooth_scale", 0.5}, {"delay_sacle", 1.0}};
  const auto with = [](json params, const char* key, json value) {
    params[key] = std::move(value);
    return params;
  };
  const auto without = [](json params, const char* key) {
    params.erase(key);
    return params;
  };
  struct Case {
    const char* method;
    json params;
    int code;
  };
  const Case cases[] = {
      {"moveJoint", with(joint, "v", -1.0), -30},
      {"moveJoint", with(joint, "v", nullptr), -30},
      {"moveJoint", with(joint, "v", 1e300), -30},
      {"moveJoint", with(joint, "v", "fast"), -30},
      {"moveJoint", with(joint, "v", 0.0), -30},  // a queued move's speed cannot be zero
      {"moveJoint", without(joint, "v"), -30},
      {"moveLine", with(line, "v", 0.0), -30},
      {"moveCircle", with(circle, "v", 0.0), -30},
      {"moveCircle2", {{"param", with(circle2, "v", 0.0)}}, -30},
      {"moveJoint", with(joint, "a", -0.1), -31},
      {"moveJoint", with(joint, "a", nullptr), -31},
      {"moveJoint", with(joint, "a", 1e300), -31},
      {"moveJoint", with(joint, "duration", -1.0), -5},
      {"moveJoint", with(joint, "duration", nullptr), -5},
      {"moveJoint", with(joint, "duration", 1e9), -5},
      {"moveLine", with(line, "v", -0.1), -30},
      {"moveLine", with(line, "a", nullptr), -31},
      {"moveLine", with(line, "duration", -1.0), -5},
      {"moveCircle", with(circle, "v", nullptr), -30},
      {"moveCircle", with(circle, "a", 1e300), -31},
      {"moveCircle2", {{"param", with(circle2, "a", -1.0)}}, -31},
      {"servoJoint", with(servo, "t", -0.1), -5},
      {"servoJoint", with(servo, "v", -1.0), -30},
      {"servoCartesian", with(with(servo, "pose", pose), "a", nullptr), -31},
      {"speedJoint", with(speed, "a", -1.0), -31},
      {"speedJoint", with(speed, "t", nullptr), -5},
      {"speedLine", with(speedLine, "t", -1.0), -5},
      {"trackJoint", with(track, "t", -1.0), -5},
      {"moveJoint", with(joint, "blend_radius", -0.01), -5},
      {"moveJoint", with(joint, "blend_radius", nullptr), -5},
      {"moveLine", with(line, "blend_radius", -1.0), -5},
      {"moveCircle", with(circle, "blend_radius", "wide"), -5},
      {"moveCircle2", {{"param", with(circle2, "blend_radius", nullptr)}}, -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.params.dump());
    EXPECT_EQ(model.answer(std::string("robot1.MotionControl.") + c.method, c.params), json(c.code));
    EXPECT_EQ(model.state().queued, 0u);
  }
  // A speed above the arm's limit but in range moves at the limit; a blend radius is taken.
  EXPECT_EQ(model.answer("robot1.MotionControl.moveJoint", with(joint, "v", 5.0)), json(0));
  EXPECT_EQ(model.answer("robot1.MotionControl.moveJoint", with(joint, "blend_radius", 0.02)), json(0));
  EXPECT_EQ(model.state().queued, 2u);
  // A servo command runs at the arm's limit, so its speed of zero is taken.
  EXPECT_EQ(model.answer("robot1.MotionControl.servoJoint", servo), json(0));
}

// The speed fraction: a valid one is reported and slows the moves commanded after it; one that
// is null, not a number or out of range is refused and changes nothing.
TEST(MotionModel, SpeedFractionIsRefusedOrApplied) {
  sim::MotionModel model;
  const auto set = [&](json params) { return model.answer("robot1.MotionControl.setSpeedFraction", params); };
  const auto fraction = [&] { return model.answer("robot1.MotionControl.getSpeedFraction", json::object()); };
  // The joint moves 0.3 rad at 1 rad/s at constant speed: 0.3 s at full speed.
  const json move = {{"q", Joints{0.3, -0.26, 1.74, 0.43, 1.57, 0.0}}, {"a", 0.0}, {"v", 1.0},
                     {"blend_radius", 0.0}, {"duration", 0.0}};
  const auto lastDuration = [&](int id) {
    return model.answer("robot1.MotionControl.getDuration", {{"id", id}})->get<double>();
  };
  EXPECT_EQ(fraction(), json(1.0));
  ASSERT_EQ(model.answer("robot1.MotionControl.moveJoint", move), json(0));
  EXPECT_NEAR(lastDuration(1), 0.3, 1e-9);

  struct Case {
    json params;
    int code;
  };
  const Case refused[] = {
      {{{"fraction", -1.0}}, -30}, {{{"fraction", 5.0}}, -30}, {{{"fraction", nullptr}}, -30},
      {{{"fraction", 0.0}}, -30},  {{{"fraction", 1.0000001}}, -30}, {{{"fraction", "half"}}, -30},
      {json::object(), -5},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.params.dump());
    EXPECT_EQ(set(c.params), json(c.code));
    EXPECT_EQ(fraction(), json(1.0));
  }

  struct Applied {
    double fraction;
    double duration;  // of the same 0.3 rad, queued back and forth, in s
  };
  const Applied applied[] = {{0.5, 0.6}, {0.1, 3.0}, {1.0, 0.3}};
  int id = 1;
  for (const auto& c : applied) {
    SCOPED_TRACE(c.fraction);
    EXPECT_EQ(set({{"fraction", c.fraction}}), json(0));
    EXPECT_EQ(fraction(), json(c.fraction));
    json there = move;
    there["q"][0] = id % 2 ? 0.0 : 0.3;  // alternately back to the start and out again
    ASSERT_EQ(model.answer("robot1.MotionControl.moveJoint", there), json(0));
    EXPECT_NEAR(lastDuration(++id), c.duration, 1e-9);
  }
}

TEST_F(MotionTest, RealTimeStreamShowsTheSameArm) {
  sim::RtdeChannel channel;
  sim::streamRealtimeValues(channel, sim);
  std::mutex mutex;
  Joints streamed;
  kivo_sdk::RtdeClient rtde;
  rtde.setLogHandler([](int, const char*, int, const std::string&) {});
  ASSERT_EQ(rtde.connect("127.0.0.1", channel.port()), 0);
  ASSERT_EQ(rtde.login("", ""), 0);
  const int topic = rtde.setTopic(false, {"R1_actual_q"}, 200.0, 0);
  ASSERT_GE(topic, 0);
  rtde.subscribe(topic, [&](kivo_sdk::InputParser& p) {
    Joints q = p.popVectorDouble();
    std::lock_guard<std::mutex> lock(mutex);
    streamed = std::move(q);
  });
  const Joints target = {0.2, -0.26, 1.74, 0.43, 1.57, 0.0};
  ASSERT_EQ(motion->moveJoint(target, 1, 0.5, 0, 0), 0);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return !streamed.empty() && distance(streamed, target) > 1e-6 && distance(streamed, target) < 0.19;
  })) << "no position on the way streamed";
  // At rest the stream shows the arm where the remote call does, a small error off the target.
  ASSERT_TRUE(eventually([&] { return state->isSteady(); }));
  const Joints rest = state->getJointPositions();
  EXPECT_LT(distance(rest, target), 1e-4);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return streamed == rest;
  }));
  rtde.disconnect();
}

TEST(ScriptModel, ReportsAssignmentsErrorsAndTheScriptCount) {
  const auto events = sim::scriptEvents("def f()\nlocal n = 3\nlocal s = \"a b\"\nlocal t = x+1\nerror(\"bad\")\nlocal never = 1\nend", 4);
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0], json({{"event", "updateVariable"}, {"name", "n"}, {"value", 3}}));
  EXPECT_EQ(events[1]["value"], "a b");
  EXPECT_EQ(events[2]["value"], "x+1");
  EXPECT_EQ(events[3]["event"], "error");
  EXPECT_EQ(events[3]["data"], json({{"line", 5}, {"message", "bad"}}));
  EXPECT_EQ(events[4], json({{"event", "updateVariable"}, {"name", "scripts_run"}, {"value", 4}}));
}

}  // namespace
}  // namespace zarn::test
