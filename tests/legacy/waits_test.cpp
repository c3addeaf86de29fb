// Legacy moves with wait against the simulated arm, through the C functions and the object
// methods: a wait returns once the move it was called for has ended, also behind moves queued
// without wait; the profile line move's once the arm stands at its target, whatever joint
// solution it took there; a fast stop from another thread ends a wait early, and a stop ends
// a track of lines; tracks that must start at their first waypoint refuse to start behind a
// queued move; the spline track runs; a paused runtime holds a waited move.

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "c_api_support.h"
#include "support/client_fixture.h"

namespace zarn::test::waits_test {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kExecId = "robot1.MotionControl.getExecId";
const std::string kMoveLine = "robot1.MotionControl.moveLine";

long msBetween(Clock::time_point from, Clock::time_point to) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// Waits until the controller has had `n` requests of `method`, at most 10 s.
void awaitRequests(const LegacyController& ctl, const std::string& method, size_t n) {
  const auto deadline = Clock::now() + 10s;
  while (ctl.requestsOf(method).size() < n && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_GE(ctl.requestsOf(method).size(), n) << method;
}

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

// No move runs, and the arm's commanded path has ended within `tolerance` of `target`.
void expectPathEndedAt(const LegacyController& ctl, const std::vector<double>& target, double tolerance) {
  const auto arm = ctl.model->state();
  EXPECT_EQ(arm.execId, -1);
  EXPECT_LT(largestDifference(arm.targetQ, target), tolerance);
}

// The moves' global profile: rad/s and rad/s^2 per joint; along a line 0.3 m/s and 3 m/s^2.
const JointVelcAccParam kJointSpeed = {{1.5, 1.5, 1.5, 1.5, 1.5, 1.5}};
const JointVelcAccParam kJointAcceleration = {{15.0, 15.0, 15.0, 15.0, 15.0, 15.0}};

// One way into the legacy moves, logged in to a controller with the profile above: the C
// functions on a context, or the object's methods.
// The profile of the profile line moves: the global line limits, no offset, base frame.
MoveProfile_t lineProfile() {
  MoveProfile_t profile{};
  profile.endMaxLineVelc = 0.3;
  profile.endMaxLineAcc = 3.0;
  profile.relativeMove.orientation.w = 1;
  profile.tool.orientation.w = 1;
  return profile;
}

class Mover {
 public:
  virtual ~Mover() = default;
  virtual int move(bool line, std::vector<double> q, bool wait) = 0;
  virtual int profileLine(std::vector<double> q, bool wait) = 0;
  virtual int fastStop() = 0;
  virtual int stop() = 0;
  // The global waypoints (joint angles, the pose from the controller) and the tracks.
  virtual int addWaypoint(const std::vector<double>& q) = 0;
  virtual int track(int kind, bool wait) = 0;
  virtual void setCircleLoops(int loops) = 0;
  // The runtime's pause and resume.
  virtual int pause() = 0;
  virtual int resume() = 0;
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
  int profileLine(std::vector<double> q, bool wait) override {
    MoveProfile_t profile = lineProfile();
    return rs_move_line_ex(id_, &profile, q.data(), wait);
  }
  int fastStop() override { return rs_move_fast_stop(id_); }
  int stop() override { return rs_move_stop(id_); }
  int addWaypoint(const std::vector<double>& q) override { return rs_add_waypoint(id_, q.data()); }
  int track(int kind, bool wait) override { return rs_move_track(id_, kind, wait); }
  void setCircleLoops(int loops) override { EXPECT_EQ(rs_set_circular_loop_times(id_, loops), 0); }
  int pause() override { return rs_move_pause(id_); }
  int resume() override { return rs_move_continue(id_); }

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
  int profileLine(std::vector<double> q, bool wait) override {
    MoveProfile_t profile = lineProfile();
    return service_.robotServiceLineMove(profile, q.data(), wait);
  }
  int fastStop() override { return service_.robotMoveFastStop(); }
  int stop() override { return service_.robotMoveStop(); }
  int addWaypoint(const std::vector<double>& q) override { return service_.robotServiceAddGlobalWayPoint(q.data()); }
  int track(int kind, bool wait) override { return service_.robotServiceTrackMove(static_cast<move_track>(kind), wait); }
  void setCircleLoops(int loops) override { service_.robotServiceSetGlobalCircularLoopTimes(loops); }
  int pause() override { return service_.rootServiceRobotMoveControl(MoveControlPause); }
  int resume() override { return service_.rootServiceRobotMoveControl(MoveControlContinue); }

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
        expectPathEndedAt(ctl, target, 1e-9);
        EXPECT_EQ(ctl.model->state().queued, 0u);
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
    const std::vector<double> target = jointsAt(1, {3.0, 0.0, 0.0, 0.0, 0.0, 0.0});  // 2 s and more
    size_t pollsAtStop = 0;
    Clock::time_point stopped;
    std::thread stopper([&] {
      awaitRequests(ctl, kExecId, 2);  // the wait follows the move
      EXPECT_EQ(mover->fastStop(), 0);
      pollsAtStop = ctl.requestsOf(kExecId).size();
      stopped = Clock::now();
    });
    const int rc = mover->move(false, target, true);
    const auto returned = Clock::now();
    stopper.join();
    EXPECT_EQ(rc, 0);
    EXPECT_LE(ctl.requestsOf(kExecId).size(), pollsAtStop + 1);  // at most one poll after the stop
    EXPECT_LT(msBetween(stopped, returned), 1000);
    const auto arm = ctl.model->state();
    EXPECT_NE(arm.execId, -1);  // the move still runs
    EXPECT_GT(largestDifference(arm.targetQ, target), 0.5);
  }
}

// A waited track of lines ends at the line a stop ended, returning within about a poll, and
// sends no line after it. The controller answers this client's stops without stopping, so
// only the stop call itself can end the line's wait (that line runs on); another client's
// stop ends the line short of its waypoint, which the track reports.
TEST(LegacyWaits, AStopEndsAWaitedTrackOfLines) {
  const std::vector<double> step = {0.3, 0.0, 0.0, 0.0, 0.0, 0.0};  // about 0.5 s a line
  enum Who { Fast, Slow, OtherClient };
  const struct {
    const char* name;
    Who who;
    int result;
  } stops[] = {{"fast stop", Fast, 0}, {"slow stop", Slow, 0}, {"another client's stop", OtherClient, 10021}};
  for (const auto& [api, makeMover] : kApis) {
    for (const auto& stop : stops) {
      SCOPED_TRACE(std::string(api) + ", " + stop.name);
      LegacyController ctl(simulatedArm());
      ASSERT_NE(ctl.base, 0);
      const auto mover = makeMover(ctl.base);
      for (int k = 1; k <= 4; ++k) ASSERT_EQ(mover->addWaypoint(jointsAt(k, step)), 0);
      const auto other = connectAndLogin(*ctl.rpc, ZARN_LEGACY_LOGIN_CREDENTIAL, ZARN_LEGACY_LOGIN_CREDENTIAL);
      if (stop.who != OtherClient)
        for (const char* m : {"stopJoint", "stopLine"})
          ctl.rpc->setDefault(std::string("robot1.MotionControl.") + m, 0);
      size_t linesAtStop = 0;
      Clock::time_point stopped;
      std::thread stopper([&] {
        awaitRequests(ctl, kExecId, 2);  // the first line's wait follows it
        linesAtStop = ctl.requestsOf(kMoveLine).size();
        const auto motion = other->getRobotInterface("robot1")->getMotionControl();
        const int answer = stop.who == Fast   ? mover->fastStop()
                           : stop.who == Slow ? mover->stop()
                                              : motion->stopLine(3.0, 0.0);
        EXPECT_EQ(answer, 0);
        stopped = Clock::now();
      });
      const int rc = mover->track(TrackLines, true);
      const auto returned = Clock::now();
      stopper.join();
      EXPECT_EQ(rc, stop.result);
      EXPECT_EQ(linesAtStop, 1u);
      EXPECT_EQ(ctl.requestsOf(kMoveLine).size(), linesAtStop);
      EXPECT_LT(msBetween(stopped, returned), 1000);
      const auto arm = ctl.model->state();
      EXPECT_LE(arm.queued, stop.who == OtherClient ? 0u : 1u);
    }
  }
}

// The profile line move behind a joint move that turns the base by 3.5 rad: the line ends on
// another joint solution than the one nearest the joints the call started at (there the
// base stands at 3.5 - 2 pi). The wait returns shortly after the arm's path has ended, with
// the arm at the target.
TEST(LegacyWaits, ProfileLineMoveBehindABaseTurnReturnsOnceTheArmArrives) {
  const std::vector<double> turned = jointsAt(1, {3.5, 0.0, 0.0, 0.0, 0.0, 0.0});
  std::vector<double> target = turned;
  target[2] -= 0.1;
  for (const auto& [api, makeMover] : kApis) {
    SCOPED_TRACE(api);
    LegacyController ctl(simulatedArm());
    ASSERT_NE(ctl.base, 0);
    const auto mover = makeMover(ctl.base);
    ASSERT_EQ(mover->move(false, turned, false), 0);
    std::atomic<bool> returned{false};
    Clock::time_point armEnded{}, callEnded{};
    std::thread watcher([&] {  // the instant the commanded path ends
      while (!returned && ctl.model->state().queued != 0) std::this_thread::sleep_for(1ms);
      armEnded = Clock::now();
    });
    const int rc = mover->profileLine(target, true);
    callEnded = Clock::now();
    returned = true;
    watcher.join();
    EXPECT_EQ(rc, 0);
    EXPECT_LT(msBetween(armEnded, callEnded), 1000);
    expectPathEndedAt(ctl, target, 1e-6);
  }
}

// The joint spline through the global waypoints, with wait: 0 once the arm has run it.
TEST(LegacyWaits, SplineTrackWithWaitReturnsOnceTheArmHasRunIt) {
  const std::vector<double> step = {0.2, 0.1, -0.1, 0.0, 0.0, 0.1};
  for (const auto& [api, makeMover] : kApis) {
    SCOPED_TRACE(api);
    LegacyController ctl(simulatedArm());
    ASSERT_NE(ctl.base, 0);
    const auto mover = makeMover(ctl.base);
    for (int k = 0; k <= 3; ++k) ASSERT_EQ(mover->addWaypoint(jointsAt(k, step)), 0);  // from where the arm stands
    testing::internal::CaptureStdout();
    EXPECT_EQ(mover->track(TrackJointSpline, true), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "end spline \n");
    const auto splines = ctl.requestsOf("robot1.MotionControl.moveSpline");
    ASSERT_EQ(splines.size(), 5u);
    EXPECT_EQ(splines.back().params["q"], json::array());
    expectPathEndedAt(ctl, jointsAt(3, step), 1e-9);
  }
}

// The arc and the circle start only at their first waypoint: behind a move that is queued
// they refuse with 21007 and send nothing (the arm would start where that move ends); at rest
// at the first waypoint they run, and their wait returns once the arm has run them.
TEST(LegacyWaits, ArcAndCircleTracksStartOnlyFromRestAtTheFirstWaypoint) {
  const std::vector<double> start = sim::MotionModel::startJoints();
  const std::vector<double> via = jointsAt(1, {0.0, 0.15, 0.0, 0.0, 0.0, 0.0});
  const std::vector<double> end = jointsAt(1, {0.0, 0.15, 0.15, 0.0, 0.0, 0.0});
  const std::string circle = "robot1.MotionControl.moveCircle";
  for (const auto& [api, makeMover] : kApis) {
    // The kind, its circle calls and where the arm ends.
    for (const auto& [kind, circles, last] :
         {std::make_tuple(TrackArc, 1u, end), std::make_tuple(TrackCircle, 2u, start)}) {
      SCOPED_TRACE(std::string(api) + (kind == TrackArc ? ", arc" : ", circle"));
      LegacyController ctl(simulatedArm());
      ASSERT_NE(ctl.base, 0);
      const auto mover = makeMover(ctl.base);
      for (const auto& q : {start, via, end}) ASSERT_EQ(mover->addWaypoint(q), 0);
      mover->setCircleLoops(1);
      const std::vector<double> elsewhere = jointsAt(1, {0.5, 0.0, 0.0, 0.0, 0.0, 0.0});
      ASSERT_EQ(mover->move(false, elsewhere, false), 0);
      EXPECT_EQ(mover->track(kind, true), 21007);
      EXPECT_EQ(ctl.requestsOf(circle).size(), 0u);
      EXPECT_EQ(ctl.model->state().queued, 1u);  // the joint move alone

      ASSERT_EQ(mover->move(false, start, true), 0);
      EXPECT_EQ(mover->track(kind, true), 0);
      EXPECT_EQ(ctl.requestsOf(circle).size(), circles);
      expectPathEndedAt(ctl, last, 1e-6);
    }
  }
}

// A paused runtime holds a waited move: the wait goes on while the arm stands (the model's
// clock, held, is stepped far past the move's end to show it), and once resumed the move
// finishes and the wait returns 0 at the target.
TEST(LegacyWaits, PausedRuntimeHoldsAWaitedMoveUntilContinued) {
  const std::vector<double> target = jointsAt(1, {1.5, 0.0, 0.0, 0.0, 0.0, 0.5});  // about 1 s
  for (const auto& [api, makeMover] : kApis) {
    SCOPED_TRACE(api);
    LegacyController ctl(simulatedArm());
    ASSERT_NE(ctl.base, 0);
    const auto mover = makeMover(ctl.base);
    std::atomic<bool> returned{false};
    int rc = -1;
    std::thread waiter([&] {
      rc = mover->move(false, target, true);
      returned = true;
    });
    awaitRequests(ctl, kExecId, 2);  // the wait follows the move
    ctl.model->holdClock(true);
    EXPECT_EQ(mover->pause(), 0);
    const auto held = ctl.model->state();
    ctl.model->stepHeldClock(10.0);
    awaitRequests(ctl, kExecId, ctl.requestsOf(kExecId).size() + 2);  // the wait polls on
    EXPECT_FALSE(returned);
    const auto paused = ctl.model->state();
    EXPECT_TRUE(paused.paused);
    EXPECT_EQ(paused.execId, held.execId);
    EXPECT_EQ(paused.targetQ, held.targetQ);
    EXPECT_EQ(paused.targetQd, std::vector<double>(6, 0.0));
    EXPECT_GT(largestDifference(paused.targetQ, target), 0.1);

    EXPECT_EQ(mover->resume(), 0);
    ctl.model->stepHeldClock(10.0);  // past the move's end
    ctl.model->holdClock(false);
    waiter.join();
    EXPECT_EQ(rc, 0);
    expectPathEndedAt(ctl, target, 1e-9);
  }
}

}  // namespace
}  // namespace zarn::test::waits_test
