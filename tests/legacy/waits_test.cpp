// Legacy moves with wait against the simulated arm: a wait returns once the move it was
// called for has ended, also behind moves queued without wait, through the C functions and
// the object methods; and a fast stop from another thread ends a wait early.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "c_api_support.h"

namespace zarn::test::waits_test {
namespace {

using Clock = std::chrono::steady_clock;

// The simulated robot, streamed, taking rs_login's built-in login.
LegacyPorts simulatedArm() {
  LegacyPorts ports = cLogin();
  ports.robot = ports.stream = true;
  return ports;
}

// Joints `k` steps of `step` from the arm's start.
std::vector<double> jointsAt(double k, const std::vector<double>& step) {
  std::vector<double> q = sim::MotionModel::startJoints();
  for (size_t i = 0; i < q.size(); ++i) q[i] += k * step[i];
  return q;
}

// Largest difference between two joint vectors of six.
double largestDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (size_t i = 0; i < 6; ++i) d = std::max(d, std::fabs(a.at(i) - b.at(i)));
  return d;
}

// The moves' global profile: rad/s and rad/s^2 per joint; along a line 0.3 m/s and 3 m/s^2.
const JointVelcAccParam kJointSpeed = {{1.5, 1.5, 1.5, 1.5, 1.5, 1.5}};
const JointVelcAccParam kJointAcceleration = {{15.0, 15.0, 15.0, 15.0, 15.0, 15.0}};

// One way into the legacy moves, logged in to a controller with the profile above: the C
// functions on a context, or the object's methods.
class Mover {
 public:
  virtual ~Mover() = default;
  virtual int move(bool line, std::vector<double> q, bool wait) = 0;
  virtual int fastStop() = 0;
};

class CFunctions : public Mover {
 public:
  explicit CFunctions(int base) {
    rs_uninitialize();
    EXPECT_EQ(rs_create_context(&id_), 0);
    EXPECT_EQ(rs_login(id_, "127.0.0.1", base), 0);
    EXPECT_EQ(rs_set_global_joint_maxvelc(id_, &kJointSpeed), 0);
    EXPECT_EQ(rs_set_global_joint_maxacc(id_, &kJointAcceleration), 0);
    EXPECT_EQ(rs_set_global_end_max_line_velc(id_, 0.3), 0);
    EXPECT_EQ(rs_set_global_end_max_line_acc(id_, 3.0), 0);
  }
  ~CFunctions() override { rs_uninitialize(); }
  int move(bool line, std::vector<double> q, bool wait) override {
    return line ? rs_move_line(id_, q.data(), wait) : rs_move_joint(id_, q.data(), wait);
  }
  int fastStop() override { return rs_move_fast_stop(id_); }

 private:
  int16_t id_ = -1;
};

class ObjectMethods : public Mover {
 public:
  explicit ObjectMethods(int base) {
    EXPECT_EQ(service_.robotServiceLogin("127.0.0.1", base, ZARN_LEGACY_LOGIN_CREDENTIAL, ZARN_LEGACY_LOGIN_CREDENTIAL),
              0);
    EXPECT_EQ(service_.robotServiceSetGlobalMoveJointMaxVelc(kJointSpeed), 0);
    EXPECT_EQ(service_.robotServiceSetGlobalMoveJointMaxAcc(kJointAcceleration), 0);
    EXPECT_EQ(service_.robotServiceSetGlobalMoveEndMaxLineVelc(0.3), 0);
    EXPECT_EQ(service_.robotServiceSetGlobalMoveEndMaxLineAcc(3.0), 0);
  }
  ~ObjectMethods() override { service_.robotServiceLogout(); }
  int move(bool line, std::vector<double> q, bool wait) override {
    return line ? service_.robotServiceLineMove(q.data(), wait) : service_.robotServiceJointMove(q.data(), wait);
  }
  int fastStop() override { return service_.robotMoveFastStop(); }

 private:
  ServiceInterface service_;
};

using MakeMover = std::function<std::unique_ptr<Mover>(int base)>;
const std::pair<const char*, MakeMover> kApis[] = {
    {"C functions", [](int base) { return std::make_unique<CFunctions>(base); }},
    {"object methods", [](int base) { return std::make_unique<ObjectMethods>(base); }},
};

// Every row queues `queued` short moves without wait, then waits on a longer one: on return
// the arm's commanded path has ended at the waited target, not at an earlier move's.
TEST(LegacyWaits, AWaitReturnsOnceTheWaitedMoveHasEnded) {
  const std::vector<double> step = {0.1, 0.0, 0.0, 0.0, 0.0, 0.05};
  for (const auto& [api, makeMover] : kApis) {
    for (bool line : {false, true}) {
      for (int queued : {0, 1, 2}) {
        SCOPED_TRACE(std::string(api) + (line ? ", line" : ", joint") + ", moves queued before: " +
                     std::to_string(queued));
        LegacyController ctl(simulatedArm());
        ASSERT_NE(ctl.base, 0);
        const auto mover = makeMover(ctl.base);
        for (int k = 1; k <= queued; ++k) ASSERT_EQ(mover->move(line, jointsAt(k, step), false), 0);
        const std::vector<double> target = jointsAt(queued + 3, step);  // three steps: the longest move
        ASSERT_EQ(mover->move(line, target, true), 0);
        const auto arm = ctl.model->state();
        EXPECT_LT(largestDifference(arm.targetQ, target), 1e-9);
        EXPECT_EQ(arm.execId, -1);
        EXPECT_EQ(arm.queued, 0u);
      }
    }
  }
}

// A fast stop from another thread ends a wait within one further poll, though the arm has
// not arrived: the controller here answers the stop and lets the move run on.
TEST(LegacyWaits, FastStopFromAnotherThreadEndsAWaitEarly) {
  for (const auto& [api, makeMover] : kApis) {
    SCOPED_TRACE(api);
    LegacyController ctl(simulatedArm());
    ASSERT_NE(ctl.base, 0);
    const auto mover = makeMover(ctl.base);
    ctl.rpc->setDefault("robot1.MotionControl.stopJoint", 0);
    const std::string execId = "robot1.MotionControl.getExecId";
    const std::vector<double> target = jointsAt(1, {3.0, 0.0, 0.0, 0.0, 0.0, 0.0});  // 2 s and more
    size_t pollsAtStop = 0;
    Clock::time_point stopped;
    std::thread stopper([&] {
      // The wait follows the move: two polls of its id.
      const auto deadline = Clock::now() + 10s;
      while (ctl.requestsOf(execId).size() < 2 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
      EXPECT_EQ(mover->fastStop(), 0);
      pollsAtStop = ctl.requestsOf(execId).size();
      stopped = Clock::now();
    });
    const int rc = mover->move(false, target, true);
    const auto returned = Clock::now();
    stopper.join();
    EXPECT_EQ(rc, 0);
    EXPECT_LE(ctl.requestsOf(execId).size(), pollsAtStop + 1);  // at most one poll after the stop
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(returned - stopped).count(), 1000);
    const auto arm = ctl.model->state();
    EXPECT_NE(arm.execId, -1);  // the move still runs
    EXPECT_GT(largestDifference(arm.targetQ, target), 0.5);
  }
}

}  // namespace
}  // namespace zarn::test::waits_test
