// The simulated controller's service model as a client sees it: paths that run whole or not
// at all, bounded path buffers, IO indexes that never wrap, Math answers that are numbers or
// an error, and an execution status that reports only commands that ran.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "simulated_controller/motion_model.h"
#include "simulated_controller/service_model.h"
#include "support/client_fixture.h"

namespace zarn::test {
namespace {

using Joints = std::vector<double>;

// Test fixture that questions the simulated controller's service model both directly and through
// the client. The base class is built first, so its sim and rpc exist when these members are
// initialized. The members are then initialized in declaration order: motion is made before the
// model is installed with it, and robot is fetched last.
class ServiceModelTest : public ClientTest {
 protected:
  // Asks the model for the robot1 method without going through the RPC client. An empty answer
  // becomes the string "no answer", so a comparison with an expected number fails instead of
  // reading an empty value.
  json call(const std::string& method, const json& params) {
    const auto answer = model->answer("robot1." + method, params);
    return answer ? *answer : json("no answer");
  }

  std::shared_ptr<sim::MotionModel> motion = std::make_shared<sim::MotionModel>();
  // The model shares motion with the test, so the test can hold and step the same clock the model
  // moves by.
  std::shared_ptr<sim::ServiceModel> model = sim::installServiceModel(sim, motion);
  common_interface::RobotInterfacePtr robot = rpc->getRobotInterface("robot1");
};

// Allocating, appending and evaluating all accept the three rows, and only the move refuses with
// -1 because of the third row's 7.0 on the first joint. The checks that follow show that no row
// ran: the robot is steady, its targets are still the start joints, and the queue is empty.
TEST_F(ServiceModelTest, PathWithARowBeyondTheJointLimitsDoesNotMoveAtAll) {
  const Joints start = sim::MotionModel::startJoints();
  ASSERT_EQ(call("MotionControl.pathBufferAlloc", {{"name", "p"}, {"type", 2}, {"size", 3}}), 0);
  const json rows = {Joints{0.1, 0, 0, 0, 0, 0}, Joints{0.2, 0, 0, 0, 0, 0}, Joints{7.0, 0, 0, 0, 0, 0}};
  ASSERT_EQ(call("MotionControl.pathBufferAppend", {{"name", "p"}, {"waypoints", rows}}), 0);
  ASSERT_EQ(call("MotionControl.pathBufferEval", {{"name", "p"}}), 0);
  EXPECT_EQ(call("MotionControl.movePathBuffer", {{"name", "p"}}), -1);
  EXPECT_TRUE(robot->getRobotState()->isSteady());
  EXPECT_EQ(robot->getRobotState()->getJointTargetPositions(), start);
  EXPECT_EQ(robot->getMotionControl()->getQueueSize(), 0);
}

// Worked fill of a size-2 buffer. Three rows are refused whole. One row fits (1 of 2). Two more
// rows would make 3, so they are refused. One row fits (2 of 2). Any further row is refused.
TEST_F(ServiceModelTest, PathBuffersHoldNoMoreThanTheirSizeAndAreBoundedInNumber) {
  const json row = Joints{0.1, 0, 0, 0, 0, 0};
  ASSERT_EQ(call("MotionControl.pathBufferAlloc", {{"name", "p"}, {"type", 2}, {"size", 2}}), 0);
  EXPECT_EQ(call("MotionControl.pathBufferAppend", {{"name", "p"}, {"waypoints", {row, row, row}}}), -1);
  EXPECT_EQ(call("MotionControl.pathBufferAppend", {{"name", "p"}, {"waypoints", {row}}}), 0);
  EXPECT_EQ(call("MotionControl.pathBufferAppend", {{"name", "p"}, {"waypoints", {row, row}}}), -1);
  EXPECT_EQ(call("MotionControl.pathBufferAppend", {{"name", "p"}, {"waypoints", {row}}}), 0);
  EXPECT_EQ(call("MotionControl.pathBufferAppend", {{"name", "p"}, {"waypoints", {row}}}), -1);

  const int maxRows = sim::ServiceModel::kMaxPathRows;
  EXPECT_EQ(call("MotionControl.pathBufferAlloc", {{"name", "big"}, {"type", 2}, {"size", maxRows + 1}}), -1);
  // Together with "p", these calls allocate kMaxPathBuffers buffers, so the next new name goes
  // over the bound.
  for (int k = 1; k < sim::ServiceModel::kMaxPathBuffers; ++k)
    ASSERT_EQ(call("MotionControl.pathBufferAlloc", {{"name", "b" + std::to_string(k)}, {"type", 2}, {"size", 1}}), 0);
  EXPECT_EQ(call("MotionControl.pathBufferAlloc", {{"name", "one too many"}, {"type", 2}, {"size", 1}}), -1);
  // A name that already exists replaces its buffer instead of adding one, so the bound does not
  // refuse it.
  EXPECT_EQ(call("MotionControl.pathBufferAlloc", {{"name", "p"}, {"type", 2}, {"size", 1}}), 0);  // a new one in place
}

TEST_F(ServiceModelTest, IoIndexesOutsideAKindsCountAreRefusedNotWrapped) {
  // Index 1 is valid. 2^32 + 1 would become 1 if truncated to 32 bits. The minimum plus one and -1
  // are negative. kStandardDigital is used as an index equal to the count.
  const struct {
    json index;
    json result;
  } cases[] = {
      {1, 0},
      {4294967297ull, -1},  // 2^32 + 1
      {json(std::numeric_limits<int64_t>::min() + 1), -1},
      {-1, -1},
      {sim::ServiceModel::kStandardDigital, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index.dump());
    // Each round first clears output 1. A wrapped index that set output 1 would then show as true
    // on the next line even though the call reported -1.
    call("IoControl.setStandardDigitalOutput", {{"index", 1}, {"value", false}});
    EXPECT_EQ(call("IoControl.setStandardDigitalOutput", {{"index", c.index}, {"value", true}}), c.result);
    EXPECT_EQ(call("IoControl.getStandardDigitalOutput", {{"index", 1}}), c.result == 0);
    EXPECT_EQ(call("IoControl.getStandardDigitalOutput", {{"index", c.index}}), c.result == 0);
  }
}

// Adding two poses of 1e308 overflows a double. The client must get a controller error naming
// Math.poseTrans, not a null it cannot read as a number.
TEST_F(ServiceModelTest, MathOverflowIsAnErrorNotNull) {
  const Joints huge(6, 1e308);
  const auto failure = kivoFailure([&] { rpc->getMath()->poseTrans(huge, huge); });
  // The controller's error, not a null the client fails to read as a number.
  EXPECT_NE(std::string(failure.what()).find("Math.poseTrans"), std::string::npos) << failure.what();
  EXPECT_NE(std::string(failure.what()).find("result out of range"), std::string::npos) << failure.what();
  // A sum inside range still works: 1 plus 1 on the first element gives 2.
  EXPECT_EQ(rpc->getMath()->poseTrans(Joints{1, 0, 0, 0, 0, 0}, Joints{1, 0, 0, 0, 0, 0}),
            Joints({2, 0, 0, 0, 0, 0}));
}

// Each status names the last command the model ran and whether it ran. Index 99 is refused, so
// that command is reported as FAILED.
TEST_F(ServiceModelTest, OnlyACommandThatRanFinishes) {
  const auto runtime = rpc->getRuntimeMachine();
  using Status = std::tuple<std::string, std::string>;
  EXPECT_EQ(robot->getIoControl()->setStandardDigitalOutput(1, true), 0);
  EXPECT_EQ(runtime->getExecutionStatus(), Status("setStandardDigitalOutput", "FINISHED"));
  EXPECT_EQ(robot->getIoControl()->setStandardDigitalOutput(99, true), -1);
  EXPECT_EQ(runtime->getExecutionStatus(), Status("setStandardDigitalOutput", "FAILED"));
  EXPECT_EQ(robot->getRobotConfig()->setTcpOffset({0, 0, 0.1, 0, 0, 0}), 0);
  EXPECT_EQ(runtime->getExecutionStatus(), Status("setTcpOffset", "FINISHED"));
  // A method the controller does not know changes nothing.
  EXPECT_FALSE(model->answer("robot1.RobotConfig.setNothingKnown", json::object()));
  // Noting an empty result for an unknown method leaves the earlier status in place.
  model->noteResult("robot1.RobotConfig.setNothingKnown", std::nullopt);
  EXPECT_EQ(runtime->getExecutionStatus(), Status("setTcpOffset", "FINISHED"));
}

// The runtime's pause holds the robot's moves where they stand, keeping the queue (and moves
// commanded meanwhile), until resumed; a stop while paused ends the moves and the pause. The
// model's clock is held, so the test reads chosen instants of the moves.
TEST_F(ServiceModelTest, PausedRuntimeHoldsTheMovesUntilResumed) {
  const auto runtime = rpc->getRuntimeMachine();
  const auto motionControl = robot->getMotionControl();
  const auto state = robot->getRobotState();
  using common_interface::RuntimeState;
  const Joints start = sim::MotionModel::startJoints();
  Joints first = start, second = start;
  first[0] += 1.0;
  second[0] += 1.5;
  // With the clock held, a move at speed 1.0 covers one unit per stepped second. After 0.5 s the
  // first move's target is at start + 0.5.
  motion->holdClock(true);
  ASSERT_EQ(motionControl->moveJoint(first, 0.0, 1.0, 0.0, 0.0), 0);  // 1 s
  motion->stepHeldClock(0.5);
  EXPECT_EQ(runtime->pause(), 0);
  EXPECT_EQ(runtime->getStatus(), RuntimeState::Paused);
  EXPECT_EQ(runtime->getRuntimeState(), RuntimeState::Paused);
  ASSERT_EQ(motionControl->moveJoint(second, 0.0, 1.0, 0.0, 0.0), 0);  // queued behind
  const auto held = motion->state();
  EXPECT_NEAR(held.targetQ[0], start[0] + 0.5, 1e-9);
  motion->stepHeldClock(10.0);
  // Releasing the clock lets real time pass, but the target must not change while the runtime is
  // paused.
  motion->holdClock(false);  // the real clock runs on, the pause holds
  const auto paused = motion->state();
  EXPECT_EQ(paused.targetQ, held.targetQ);
  EXPECT_EQ(state->getJointTargetSpeeds(), Joints(6, 0.0));
  EXPECT_EQ(state->getJointSpeeds(), Joints(6, 0.0));
  EXPECT_TRUE(state->isSteady());
  EXPECT_EQ(motionControl->getExecId(), held.execId);
  EXPECT_EQ(motionControl->getQueueSize(), 2);

  motion->holdClock(true);
  EXPECT_EQ(runtime->resume(), 0);
  // After a resume the status reads Stopped, not Running.
  EXPECT_EQ(runtime->getStatus(), RuntimeState::Stopped);
  motion->stepHeldClock(0.25);
  // 0.5 held at the pause plus 0.25 stepped now gives start + 0.75.
  EXPECT_NEAR(motion->state().targetQ[0], start[0] + 0.75, 1e-3);
  motion->stepHeldClock(10.0);
  EXPECT_EQ(state->getJointTargetPositions(), second);
  EXPECT_EQ(motionControl->getExecId(), -1);

  // Each stop while paused ends the moves and the pause: a move after it runs.
  const std::pair<const char*, std::function<int()>> stops[] = {
      {"runtime stop", [&] { return runtime->stop(); }},
      {"runtime abort", [&] { return runtime->abort(); }},
      {"joint stop", [&] { return motionControl->stopJoint(1.0); }},
  };
  for (const auto& [name, stop] : stops) {
    SCOPED_TRACE(name);
    const Joints from = state->getJointTargetPositions();
    Joints to = from;
    // The direction alternates around start, so repeated rounds keep the first joint within ±0.5
    // of it.
    to[0] += from[0] > start[0] ? -0.5 : 0.5;
    ASSERT_EQ(motionControl->moveJoint(to, 0.0, 1.0, 0.0, 0.0), 0);
    motion->stepHeldClock(0.1);
    ASSERT_EQ(runtime->pause(), 0);
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(runtime->getStatus(), RuntimeState::Stopped);
    EXPECT_EQ(motionControl->getExecId(), -1);
    EXPECT_EQ(motionControl->getQueueSize(), 0);
    // The move ran for 0.1 s at speed 1.0 before the pause, so the stop leaves the target 0.1 from
    // where the round began.
    EXPECT_NEAR(std::fabs(state->getJointTargetPositions()[0] - from[0]), 0.1, 1e-9);
    ASSERT_EQ(motionControl->moveJoint(from, 0.0, 1.0, 0.0, 0.0), 0);
    motion->stepHeldClock(10.0);
    EXPECT_EQ(state->getJointTargetPositions(), from);
  }
}

}  // namespace
}  // namespace zarn::test
