// Legacy moves, waits and stops against the simulated controller, with scripted execution
// ids, kinematics and joint positions.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "legacy_fixture.h"

namespace zarn::test::moves_test {
namespace {

// The forward kinematics pose the tests script unless they give another. With its zero rotation, a
// line move built from it must send these same six values as its "pose".
const json kPose = json::array({0.1, 0.2, 0.3, 0.0, 0.0, 0.0});
// Controller method names. They are used both to script replies and to count and inspect the
// requests the service sent.
constexpr const char* kFk = "robot1.RobotAlgorithm.forwardKinematics";
constexpr const char* kIk = "robot1.RobotAlgorithm.inverseKinematics";
constexpr const char* kExecId = "robot1.MotionControl.getExecId";
constexpr const char* kQueueSize = "robot1.MotionControl.getTrajectoryQueueSize";
constexpr const char* kMoveLine = "robot1.MotionControl.moveLine";
constexpr const char* kMoveJoint = "robot1.MotionControl.moveJoint";

// Each test logs in first. On teardown it fails if any reply scripted with reply() was never used,
// which shows the service made fewer calls than the script expects.
class LegacyMoves : public LegacyTest {
 protected:
  // ASSERT in SetUp ends the test before its body runs when login does not return 0.
  void SetUp() override { ASSERT_EQ(login(), 0); }
  void TearDown() override {
    // Dumping the leftover scripts names the calls the service skipped.
    const auto unused = ctl.rpc->unusedScripts();
    EXPECT_TRUE(unused.empty()) << json(unused).dump();
  }
  // Queues one getExecId reply per id, used in order by successive polls. -1 stands for "nothing
  // running" throughout.
  void execIds(std::initializer_list<int> ids) {
    for (int id : ids) ctl.rpc->reply(kExecId, id);
  }
  // Tests compare this count before and after a call to prove that the call made, or made no,
  // request.
  size_t count(const char* method) const { return ctl.requestsOf(method).size(); }
  // back() needs at least one request of the method, so call this only after the service has sent
  // it.
  json lastParams(const char* method) const { return ctl.requestsOf(method).back().params; }
};

TEST_F(LegacyMoves, WaypointLineMoveSendsTheKinematicsPoseAndWaitsUntilNothingRunsOrIsQueued) {
  ctl.rpc->reply(kFk, {kPose, 0});
  ctl.rpc->reply(kMoveLine, 0);
  // An id appears; a move queued before runs, then the waited one; a gap between moves (no
  // id, one move queued) is not the end, nor is an empty queue whose move started meanwhile.
  execIds({5, 5, 6, -1, -1, 7, -1, -1});
  ctl.rpc->reply(kQueueSize, 1);
  ctl.rpc->reply(kQueueSize, 0);
  ctl.rpc->reply(kQueueSize, 0);
  wayPoint_S w{};
  w.position = {9, 9, 9};  // not read
  // Angles 0, 0.1, ..., 0.5 reach forward kinematics unchanged. In double, 0.1 * 3 is
  // 0.30000000000000004, which is why that exact value is expected below.
  for (int i = 0; i < 6; ++i) w.jointAngles[i] = 0.1 * i;
  EXPECT_EQ(service.robotServiceLineMove(w, true), 0);
  // Four counts the poll sleeps the wait takes through the scripted ids. TearDown fails unless the
  // wait consumes all eight ids and all three queue sizes.
  EXPECT_EQ(sleeps, 4);
  EXPECT_EQ(lastParams(kFk)["q"], json({0.0, 0.1, 0.2, 0.30000000000000004, 0.4, 0.5}));
  EXPECT_EQ(lastParams(kMoveLine),
            json({{"pose", kPose}, {"a", 1.0}, {"v", 1.0}, {"blend_radius", 0.0}, {"duration", 0.0}}));
  // The line move records kind 1 and a joint move records 0. robotMoveStop uses this to choose
  // stopLine.
  EXPECT_EQ(impl().lastMoveKind, 1);
}

TEST_F(LegacyMoves, WaypointMoveResults) {
  // Each pair is the controller's move result and the legacy code returned: 0 and 13 map to 0, any
  // other value to 10001.
  const std::pair<int, int> cases[] = {{0, 0}, {13, 0}, {7, 10001}, {-1, 10001}};
  for (const auto& [controller, legacy] : cases) {
    SCOPED_TRACE(controller);
    ctl.rpc->reply(kMoveJoint, controller);
    double q[6] = {};
    const size_t polls = count(kExecId);
    // The wait flag is passed only for nonzero results. So the 0 case asks no wait, and 13 and the
    // failures must skip the wait they asked for.
    EXPECT_EQ(service.robotServiceJointMove(q, controller != 0), legacy);
    EXPECT_EQ(count(kExecId), polls);  // no wait after 13 or a failure
  }
  // A forward kinematics error code of 1 ends the line move with 10011 before moveLine is sent.
  ctl.rpc->reply(kFk, {kPose, 1});
  double q[6] = {};
  EXPECT_EQ(service.robotServiceLineMove(q, false), 10011);
  EXPECT_EQ(count(kMoveLine), 0u);
}

TEST_F(LegacyMoves, JointMoveUsesTheLargestLimitsNeverBelowZero) {
  // Velocities are -1 to -6 and accelerations 0 to 5. The move takes the largest of each, clamped
  // at zero, so v is max(-1, 0) = 0 and a is 5.
  for (int i = 0; i < 6; ++i) {
    impl().globalJointMaxVelc[i] = -1.0 - i;
    impl().globalJointMaxAcc[i] = i;
  }
  ctl.rpc->reply(kMoveJoint, 0);
  double q[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(service.robotServiceJointMove(q, false), 0);
  EXPECT_EQ(lastParams(kMoveJoint)["v"], 0.0);
  EXPECT_EQ(lastParams(kMoveJoint)["a"], 5.0);
  EXPECT_EQ(count(kFk), 0u);  // no kinematics without a relative offset
  EXPECT_EQ(impl().lastMoveKind, 0);
}

TEST_F(LegacyMoves, GlobalRelativeOffsetInTheToolFrame) {
  // An offset of 0.5 along z, applied in the tool frame (frameKind 1) to each following joint
  // move.
  MoveRelative rel{1, {0.0f, 0.0f, 0.5f}, {1, 0, 0, 0}};
  CoordCalibrateByJointAngleAndTool frame{};
  frame.frameKind = 1;
  service.robotServiceSetMoveRelativeParam(rel, frame);
  // With rx = π the tool's z axis points along world -z. So 0.5 along it takes z from 1.0 to 0.5
  // in the pose given to inverse kinematics.
  ctl.rpc->reply(kFk, {{0.0, 0.0, 1.0, M_PI, 0.0, 0.0}, 0});  // tool pointing down
  ctl.rpc->reply(kIk, {{1, 1, 1, 1, 1, 1}, 0});
  ctl.rpc->reply(kMoveJoint, 0);
  double q[6] = {};
  EXPECT_EQ(service.robotServiceJointMove(q, false), 0);
  const auto target = lastParams(kIk)["pose"];
  EXPECT_NEAR(target[2].get<double>(), 0.5, 1e-12);  // 0.5 along the tool's z: down
  // moveJoint receives the inverse kinematics joints, not the requested ones.
  EXPECT_EQ(lastParams(kMoveJoint)["q"], json({1.0, 1.0, 1.0, 1.0, 1.0, 1.0}));

  ctl.rpc->reply(kFk, {kPose, 0});
  // An inverse kinematics error for the offset pose makes the joint move return 21104.
  ctl.rpc->reply(kIk, {json::array(), -3});
  EXPECT_EQ(service.robotServiceJointMove(q, false), 21104);
}

TEST_F(LegacyMoves, EventErrorWhileWaitingForAnId) {
  ctl.rpc->setDefault(kExecId, -1);
  // The replaced sleep lets the test count sleeps and raise an event error in the second gap.
  impl().sleepFor = [this](std::chrono::milliseconds) {
    if (++sleeps == 2) impl().eventError = -1;  // an event arrives during the second poll gap
  };
  EXPECT_EQ(service.waitarrive(), -1);
  // Poll, sleep, poll, sleep (error set), poll: the error is seen only after the third poll.
  EXPECT_EQ(count(kExecId), 3u);
}

TEST_F(LegacyMoves, FailedPollWhileFollowingTheMoveIsReported) {
  // Two polls see id 5 running, then the third poll fails with a remote error.
  execIds({5, 5});
  ctl.rpc->replyError(kExecId, -32000, "lost");
  testing::internal::CaptureStderr();
  const int rc = service.waitarrive();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, 10008);  // a server error (-13), not arrival
  EXPECT_NE(err.find(kExecId), std::string::npos) << err;
}

TEST_F(LegacyMoves, FastStopFromAnotherThreadEndsAWait) {
  // An id that never clears keeps the wait polling until something stops it.
  ctl.rpc->setDefault(kExecId, 5);
  ctl.rpc->setDefault("robot1.MotionControl.stopJoint", 0);
  // Real sleeps here, so the wait actually spans time while the other thread acts.
  impl().sleepFor = [](std::chrono::milliseconds t) { std::this_thread::sleep_for(t); };
  std::thread stopper([&] {
    // Waits at most 5 s until the service has made three more requests, so the stop lands during
    // the wait and not before it.
    ctl.rpc->waitForRequests(ctl.rpc->requestCount() + 3, 5s);
    service.robotMoveFastStop();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(service.waitarrive(), 0);
  stopper.join();
  // Finishing under 5 s shows that the stop ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(count("robot1.MotionControl.stopJoint"), 1u);
}

TEST_F(LegacyMoves, FailedRelativeMoveDisablesThePathOffset) {
  // Standing defaults, used however many times the relative moves call them.
  ctl.rpc->setDefault(kFk, {kPose, 0});
  ctl.rpc->setDefault("robot1.RobotState.getTcpPose", {0.4, 0.0, 0.5, 0.0, 0.0, 0.0});
  ctl.rpc->setDefault("robot1.MotionControl.pathOffsetEnable", 0);
  ctl.rpc->setDefault("robot1.MotionControl.pathOffsetSet", 0);
  ctl.rpc->setDefault("robot1.MotionControl.pathOffsetDisable", 0);
  CoordCalibrateByJointAngleAndTool base{};
  MoveRelative rel{1, {0.1f, 0.0f, 0.0f}, {1, 0, 0, 0}};

  // A moveLine result of 5 maps to 10019, and the path offset is still disabled once.
  ctl.rpc->reply(kMoveLine, 5);
  EXPECT_EQ(service.robotMoveLineToTargetPositionByRelative(base, rel, false), 10019);
  EXPECT_EQ(count("robot1.MotionControl.pathOffsetDisable"), 1u);
  // The offset sent is the float 0.1f widened to double, hence the 1e-7 tolerance.
  EXPECT_NEAR(lastParams("robot1.MotionControl.pathOffsetSet")["offset"][0].get<double>(), 0.1, 1e-7);

  // A refused pathOffsetSet gives 10001 and still disables the offset.
  ctl.rpc->reply("robot1.MotionControl.pathOffsetSet", 3);
  EXPECT_EQ(service.robotMoveLineToTargetPositionByRelative(base, rel, false), 10001);
  EXPECT_EQ(count("robot1.MotionControl.pathOffsetDisable"), 2u);

  // The joint form refuses a pose without inverse kinematics instead of sending no joints.
  ctl.rpc->reply(kIk, {json::array(), -1});
  EXPECT_EQ(service.robotMoveJointToTargetPositionByRelative(base, rel, false), 10012);
  EXPECT_EQ(count(kMoveJoint), 0u);
  EXPECT_EQ(count("robot1.MotionControl.pathOffsetDisable"), 3u);

  // Success waits for the relative move by its execution id.
  ctl.rpc->reply(kMoveLine, 0);
  // The move runs for one poll (id 8 twice), then nothing. The offset is disabled after a
  // successful wait too, making four disables in all.
  execIds({8, 8, -1, -1});
  EXPECT_EQ(service.robotMoveLineToTargetPositionByRelative(base, rel, true), 0);
  EXPECT_EQ(count("robot1.MotionControl.pathOffsetDisable"), 4u);
  EXPECT_EQ(sleeps, 1);
}

TEST_F(LegacyMoves, UserFrameThatCannotBeBuiltStopsTheMove) {
  CoordCalibrateByJointAngleAndTool user{};
  // frameKind 2 with calibrationMethod 1 builds the user frame from three forward kinematics
  // points, one reply each.
  user.frameKind = 2;
  user.calibrationMethod = 1;
  MoveRelative rel{1, {0.1f, 0.0f, 0.0f}, {1, 0, 0, 0}};
  // Forward kinematics fails for one point.
  ctl.rpc->reply(kFk, {kPose, 0});
  ctl.rpc->reply(kFk, {kPose, -1});
  ctl.rpc->reply(kFk, {kPose, 0});
  EXPECT_EQ(service.robotMoveLineToTargetPositionByRelative(user, rel, false), 10011);
  // Three equal points define no frame.
  for (int k = 0; k < 3; ++k) ctl.rpc->reply(kFk, {kPose, 0});
  // Equal points give 10015 in the joint form and in the rotate move alike.
  EXPECT_EQ(service.robotMoveJointToTargetPositionByRelative(user, rel, false), 10015);
  const double axis[3] = {0, 0, 1};
  for (int k = 0; k < 3; ++k) ctl.rpc->reply(kFk, {kPose, 0});
  EXPECT_EQ(service.robotServiceRotateMove(user, axis, 0.5, false), 10015);
  // With no frame, no path offset is enabled and no line is sent.
  EXPECT_EQ(count("robot1.MotionControl.pathOffsetEnable"), 0u);
  EXPECT_EQ(count(kMoveLine), 0u);
}

TEST_F(LegacyMoves, ProfileLineMoveKeepsItsProfile) {
  ctl.rpc->setDefault(kFk, {kPose, 0});
  ctl.rpc->reply(kMoveLine, 0);
  MoveProfile_t profile{};
  profile.endMaxLineAcc = 2.0;
  profile.endMaxLineVelc = 0.5;
  profile.blendRadius = 0.01;
  profile.relativeMove.orientation.w = 1;
  double q[6] = {};
  EXPECT_EQ(service.robotServiceLineMove(profile, q, false), 0);
  EXPECT_EQ(lastParams(kMoveLine)["v"], 0.5);
  // The expected blend radius is 0.01f widened to double, which differs from 0.01.
  EXPECT_EQ(lastParams(kMoveLine)["blend_radius"], static_cast<double>(0.01f));
  double acc = 0;
  service.robotServiceGetGlobalMoveEndMaxLineAcc(acc);
  EXPECT_EQ(acc, 2.0);  // the profile stays in force
}

// The profile line move's wait: the moves end (their execution ids), then the commanded path
// must stand at the line's pose, on whatever joint solution, and the actual joints settle on
// the commanded ones. No inverse kinematics is asked.
TEST_F(LegacyMoves, ProfileLineMoveWaitsForTheArmAtItsPose) {
  constexpr const char* kTargetPose = "robot1.RobotState.getTargetTcpPose";
  constexpr const char* kTargetJoints = "robot1.RobotState.getJointTargetPositions";
  constexpr const char* kJoints = "robot1.RobotState.getJointPositions";
  ctl.rpc->setDefault(kFk, {kPose, 0});
  ctl.rpc->setDefault(kMoveLine, 0);
  ctl.rpc->setDefault(kTargetJoints, {1, 1, 1, 1, 1, 1});
  // The sixth joint is 5e-5 from its target, close enough to count as settled. The unsettled value
  // below, 1.0002, is 2e-4 off and never settles.
  ctl.rpc->setDefault(kJoints, {1, 1, 1, 1, 1, 1.00005});
  ctl.rpc->setDefault("robot1.MotionControl.stopLine", 0);
  // Bounds the settle polls, so "joints never settle" ends after five 1 ms sleeps with 10007.
  impl().jointWaitPollLimit = 5;
  MoveProfile_t profile{};
  profile.relativeMove.orientation.w = 1;
  double q[6] = {};
  // The commanded path as the moves left it: at the pose in another form of its angles.
  const json atPose = {0.1, 0.2, 0.3, 2 * M_PI, 0.0, 0.0};
  // z is 2e-4 short of 0.3, which counts as not arrived and gives 10021.
  const json shortOfIt = {0.1, 0.2, 0.3002, 0.0, 0.0, 0.0};
  const json unsettled = {1, 1, 1, 1, 1, 1.0002};
  const struct {
    const char* name;
    json commanded;        // the commanded pose once the moves ended
    json actual;           // the actual joints, or null for the default (settled)
    bool stop;             // a fast stop from another thread while the joints settle
    int result;
    int sleeps;            // of 1 ms while the joints settle
  } cases[] = {
      {"arrived", atPose, nullptr, false, 0, 0},
      {"ended short of the pose", shortOfIt, nullptr, false, 10021, 0},
      {"joints never settle", atPose, unsettled, false, 10007, 5},
      {"fast stop while the joints settle", atPose, unsettled, true, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t joints = count(kJoints);
    // Each case queues its own four ids, and TearDown requires each case to use all of them.
    execIds({5, 5, -1, -1});  // the move runs for a poll, then nothing runs
    ctl.rpc->reply(kTargetPose, c.commanded);
    if (!c.actual.is_null()) ctl.rpc->setDefault(kJoints, c.actual);
    sleeps = 0;
    // In the stop case, the first 1 ms sleep runs a fast stop on another thread and joins it. The
    // stop is complete before the sleep returns, so the next settle check sees it.
    impl().sleepFor = [&](std::chrono::milliseconds t) {
      ++sleeps;
      if (c.stop && t == 1ms && !impl().stopFlag)
        std::thread([&] { EXPECT_EQ(service.robotMoveFastStop(), 0); }).join();
    };
    EXPECT_EQ(service.robotServiceLineMove(profile, q, true), c.result);
    EXPECT_EQ(sleeps, c.sleeps + 1);  // one 50 ms poll while the move runs
    EXPECT_EQ(count(kIk), 0u);
    if (c.result == 10021) {
      // In the short case the actual joints are read once, at the call's start, and never while
      // settling.
      EXPECT_EQ(count(kJoints), joints + 1);  // the call's read at its start only
    }
    // Restores the settled joints for the next case.
    ctl.rpc->setDefault(kJoints, {1, 1, 1, 1, 1, 1.00005});
  }

  // A fast stop while the move is queued ends the wait before the pose is asked; a stop
  // before the call does not end the next call's wait.
  execIds({5});
  // Only one id is queued. The stop in the first poll sleep must end the wait before another poll
  // or any pose request.
  impl().sleepFor = [&](std::chrono::milliseconds) {
    std::thread([&] { EXPECT_EQ(service.robotMoveFastStop(), 0); }).join();
  };
  const size_t poses = count(kTargetPose);
  EXPECT_EQ(service.robotServiceLineMove(profile, q, true), 0);
  EXPECT_EQ(count(kTargetPose), poses);
  impl().sleepFor = [](std::chrono::milliseconds) {};
  // This call runs its whole wait: one id, two empty polls and one target pose request.
  execIds({5, -1, -1});
  ctl.rpc->reply(kTargetPose, atPose);
  EXPECT_EQ(service.robotServiceLineMove(profile, q, true), 0);
  EXPECT_EQ(count(kTargetPose), poses + 1);
}

TEST_F(LegacyMoves, ProfileJointMoveThatIsNotMadeDisablesThePathOffset) {
  ctl.rpc->setDefault(kFk, {kPose, 0});
  ctl.rpc->setDefault("robot1.MotionControl.pathOffsetEnable", 0);
  ctl.rpc->setDefault("robot1.MotionControl.pathOffsetSet", 0);
  ctl.rpc->setDefault("robot1.MotionControl.pathOffsetDisable", 0);
  // Counts path offset disables; each failure below must add exactly one.
  const auto disables = [&] { return count("robot1.MotionControl.pathOffsetDisable"); };
  MoveProfile_t profile{};
  profile.relativeMove.orientation.w = 1;
  double q[6] = {};
  // The remote errors below are logged to stderr, which is captured and then discarded.
  testing::internal::CaptureStderr();
  struct Case {
    const char* what;
    std::function<void()> script;
    int expected;
  };
  // Each case scripts one failure in inverse kinematics or the joint move. A failing solve gives
  // 10012, a two-joint answer 10010, a remote error 10008 and a refused move 10001.
  const Case cases[] = {
      {"failing inverse kinematics", [&] { ctl.rpc->reply(kIk, {json::array(), -1}); }, 10012},
      {"short inverse kinematics", [&] { ctl.rpc->reply(kIk, {{1, 2}, 0}); }, 10010},
      {"throwing inverse kinematics", [&] { ctl.rpc->replyError(kIk, -32000, "lost"); }, 10008},
      {"refused joint move",
       [&] {
         ctl.rpc->reply(kIk, {{2, 2, 2, 2, 2, 2}, 0});
         ctl.rpc->reply(kMoveJoint, 7);
       },
       10001},
      {"throwing joint move",
       [&] {
         ctl.rpc->reply(kIk, {{2, 2, 2, 2, 2, 2}, 0});
         ctl.rpc->replyError(kMoveJoint, -32000, "lost");
       },
       10008},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = disables();
    c.script();
    EXPECT_EQ(service.robotServiceJointMove(profile, q, false), c.expected);
    EXPECT_EQ(disables(), before + 1);
  }
  // A failing global relative offset in the joint-angle form.
  service.robotServiceSetMoveRelativeParam(MoveRelative{1, {0.1f, 0.0f, 0.0f}, {1, 0, 0, 0}});
  ctl.rpc->reply(kIk, {{2, 2, 2, 2, 2, 2}, 0});
  ctl.rpc->reply(kIk, {json::array(), -1});  // the offset's inverse kinematics
  size_t before = disables();
  EXPECT_EQ(service.robotServiceJointMove(profile, q, false), 21104);
  EXPECT_EQ(disables(), before + 1);
  testing::internal::GetCapturedStderr();

  // A move the controller ignores (13) was queued: the offset stays on.
  MoveRelative off{0, {0, 0, 0}, {1, 0, 0, 0}};
  service.robotServiceSetMoveRelativeParam(off);
  ctl.rpc->reply(kIk, {{2, 2, 2, 2, 2, 2}, 0});
  // The controller ignores this joint move (13): the call returns 0 and the offset stays enabled.
  ctl.rpc->reply(kMoveJoint, 13);
  before = disables();
  EXPECT_EQ(service.robotServiceJointMove(profile, q, false), 0);
  EXPECT_EQ(disables(), before);
}

TEST_F(LegacyMoves, ProfileJointMove) {
  ctl.rpc->setDefault(kFk, {kPose, 0});
  ctl.rpc->reply("robot1.MotionControl.pathOffsetEnable", 0);
  ctl.rpc->reply("robot1.MotionControl.pathOffsetSet", 0);
  ctl.rpc->reply(kIk, {{2, 2, 2, 2, 2, 2}, 0});
  ctl.rpc->reply(kMoveJoint, 0);
  MoveProfile_t profile{};
  // Limits run from 0.5 to 5.5, and v is the largest, 5.5.
  for (int i = 0; i < 6; ++i) profile.jointMaxVelc[i] = profile.jointMaxAcc[i] = 0.5 + i;
  profile.relativeMove.orientation.w = 1;
  double q[6] = {};
  EXPECT_EQ(service.robotServiceJointMove(profile, q, false), 0);
  EXPECT_EQ(lastParams(kMoveJoint)["q"], json({2.0, 2.0, 2.0, 2.0, 2.0, 2.0}));
  EXPECT_EQ(lastParams(kMoveJoint)["v"], 5.5);
  EXPECT_EQ(count("robot1.MotionControl.pathOffsetDisable"), 0u);  // stays enabled

  profile.userFrame.frameKind = 1;  // offset applied to the pose, no path offset
  ctl.rpc->reply(kIk, {json::array(), -1});
  // With the offset on the pose, a failing solve ends the move with 10012 and asks no second
  // pathOffsetEnable.
  EXPECT_EQ(service.robotServiceJointMove(profile, q, false), 10012);
  EXPECT_EQ(count("robot1.MotionControl.pathOffsetEnable"), 1u);
}

TEST_F(LegacyMoves, RotateMoveTurnsAboutTheNormalisedAxisAndKeepsThePosition) {
  ctl.rpc->reply("robot1.RobotState.getTcpPose", {0.4, -0.1, 0.5, 0.0, 0.0, 0.0});
  // poseTrans answers another position, (9, 9, 9), with the turned rotation. Only its rotation may
  // reach moveLine.
  ctl.rpc->reply("Math.poseTrans", {9, 9, 9, 0.1, 0.2, 0.3});
  ctl.rpc->reply(kMoveLine, 4);
  CoordCalibrateByJointAngleAndTool base{};
  base.calibrationMethod = 3;
  // The axis has length 2 along z. Normalised it is (0, 0, 1), so a π/2 turn is rz = π/2, where
  // the raw axis would give π.
  const double axis[3] = {0, 0, 2};
  EXPECT_EQ(service.robotServiceRotateMove(base, axis, M_PI / 2, false), 4);  // the result unchanged
  const auto turn = lastParams("Math.poseTrans")["pose_from"];
  EXPECT_NEAR(turn[5].get<double>(), M_PI / 2, 1e-12);
  // The turn is applied to the current TCP pose.
  EXPECT_EQ(lastParams("Math.poseTrans")["pose_from_to"], json({0.4, -0.1, 0.5, 0.0, 0.0, 0.0}));
  EXPECT_EQ(lastParams(kMoveLine)["pose"], json({0.4, -0.1, 0.5, 0.1, 0.2, 0.3}));
  // The rotate move keeps the frame it was given as relativeFrame.
  EXPECT_EQ(impl().relativeFrame.calibrationMethod, 3);
}

TEST_F(LegacyMoves, RotateMoveWaitsOnlyForAQueuedMove) {
  ctl.rpc->setDefault("robot1.RobotState.getTcpPose", {0.4, -0.1, 0.5, 0.0, 0.0, 0.0});
  ctl.rpc->setDefault("Math.poseTrans", {0.4, -0.1, 0.5, 0.1, 0.2, 0.3});
  const double axis[3] = {0, 0, 1};
  CoordCalibrateByJointAngleAndTool base{};
  // A refusal and a request the controller ignored come back unchanged, without a wait.
  for (int refused : {7, 13}) {
    ctl.rpc->reply(kMoveLine, refused);
    EXPECT_EQ(service.robotServiceRotateMove(base, axis, 0.5, true), refused);
  }
  // A user frame that cannot be built: three equal points.
  CoordCalibrateByJointAngleAndTool user{};
  user.frameKind = 2;
  user.calibrationMethod = 1;
  for (int k = 0; k < 3; ++k) ctl.rpc->reply(kFk, {kPose, 0});
  EXPECT_EQ(service.robotServiceRotateMove(user, axis, 0.5, true), 10015);
  // The first of the three points fails, giving 10011.
  ctl.rpc->reply(kFk, {kPose, -1});
  for (int k = 0; k < 2; ++k) ctl.rpc->reply(kFk, {kPose, 0});
  EXPECT_EQ(service.robotServiceRotateMove(user, axis, 0.5, true), 10011);
  // None of the calls above polled an execution id.
  EXPECT_EQ(count(kExecId), 0u);
  // A queued move is waited for.
  ctl.rpc->reply(kMoveLine, 0);
  // Four polls: id 4 twice, then two empty ones.
  execIds({4, 4, -1, -1});
  EXPECT_EQ(service.robotServiceRotateMove(base, axis, 0.5, true), 0);
  EXPECT_EQ(count(kExecId), 4u);
}

TEST_F(LegacyMoves, WaitMotionFinish) {
  // Nothing ever runs, so only the queue size decides.
  ctl.rpc->setDefault(kExecId, -1);
  ctl.rpc->reply("robot1.MotionControl.getTrajectoryQueueSize", 0);
  // An empty queue ends at once, without a sleep.
  EXPECT_EQ(service.robotWaitMotionFinish(0), 0);
  EXPECT_EQ(sleeps, 0);

  ctl.rpc->reply("robot1.MotionControl.getTrajectoryQueueSize", 1);
  // With argument 0, a queue of one that never starts gives 10018 after six sleeps.
  EXPECT_EQ(service.robotWaitMotionFinish(0), 10018);
  EXPECT_EQ(sleeps, 6);

  sleeps = 0;
  ctl.rpc->reply("robot1.MotionControl.getTrajectoryQueueSize", 1);
  // With 100 it gives 10007 after two sleeps.
  EXPECT_EQ(service.robotWaitMotionFinish(100), 10007);
  EXPECT_EQ(sleeps, 2);

  sleeps = 0;
  ctl.rpc->reply("robot1.MotionControl.getTrajectoryQueueSize", 1);
  // Id 4 runs for three polls, then nothing: the wait returns 0 after two sleeps.
  execIds({4, 4, 4, -1});
  EXPECT_EQ(service.robotWaitMotionFinish(0), 0);
  EXPECT_EQ(sleeps, 2);
}

TEST_F(LegacyMoves, StopsAndMoveControl) {
  // Command value 3 returns 0 without asking the runtime status.
  EXPECT_EQ(service.rootServiceRobotMoveControl(static_cast<RobotMoveControlCommand>(3)), 0);
  EXPECT_EQ(count("RuntimeMachine.getStatus"), 0u);
  ctl.rpc->reply("RuntimeMachine.pause", 6);
  // The pause result 6 is returned as it is.
  EXPECT_EQ(service.rootServiceRobotMoveControl(MoveControlPause), 6);

  // With the last move a line, robotMoveStop sends stopLine with the global end line acceleration,
  // 2.5, and no rotational acceleration.
  impl().lastMoveKind = 1;
  service.robotServiceSetGlobalMoveEndMaxLineAcc(2.5);
  ctl.rpc->reply("robot1.MotionControl.stopLine", 0);
  EXPECT_EQ(service.robotMoveStop(), 0);
  EXPECT_EQ(lastParams("robot1.MotionControl.stopLine"), json({{"acc", 2.5}, {"acc_rot", 0.0}}));

  // While the runtime reports Running, a fast stop aborts it and sets stopFlag.
  ctl.rpc->reply("RuntimeMachine.getStatus", "Running");
  ctl.rpc->reply("RuntimeMachine.abort", 0);
  EXPECT_EQ(service.robotMoveFastStop(), 0);
  EXPECT_TRUE(impl().stopFlag);
}

TEST_F(LegacyMoves, AddGlobalWayPointFromJointAngles) {
  // A forward kinematics error code 2 gives 10001 and a three-value pose gives 10010. Neither adds
  // a waypoint.
  ctl.rpc->reply(kFk, {kPose, 2});
  double q[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(service.robotServiceAddGlobalWayPoint(q), 10001);
  ctl.rpc->reply(kFk, {{0.1, 0.2, 0.3}, 0});
  EXPECT_EQ(service.robotServiceAddGlobalWayPoint(q), 10010);  // a short pose
  std::vector<wayPoint_S> list;
  service.robotServiceGetGlobalWayPointVector(list);
  EXPECT_TRUE(list.empty());
  ctl.rpc->reply(kFk, {kPose, 0});
  EXPECT_EQ(service.robotServiceAddGlobalWayPoint(q), 0);
  service.robotServiceGetGlobalWayPointVector(list);
  ASSERT_EQ(list.size(), 1u);
  // The waypoint keeps the kinematics position, an orientation with w = 1 from the zero rotation,
  // and the given joint angles.
  EXPECT_EQ(list[0].position.z, 0.3);
  EXPECT_EQ(list[0].orientation.w, 1.0);
  EXPECT_EQ(list[0].jointAngles[5], 6);
  service.robotServiceClearGlobalWayPointVector();
  service.robotServiceGetGlobalWayPointVector(list);
  EXPECT_TRUE(list.empty());
}

TEST_F(LegacyMoves, ShutdownAndHandshake) {
  // Shutdown stops the runtime and powers off. With the mode stuck at Running, the wait runs 100
  // sleeps and still returns 0.
  ctl.rpc->reply("RuntimeMachine.stop", 0);
  ctl.rpc->reply("robot1.RobotManage.poweroff", 0);
  ctl.rpc->setDefault("robot1.RobotState.getRobotModeType", "Running");
  EXPECT_EQ(service.robotServiceRobotShutdown(true), 0);
  EXPECT_EQ(sleeps, 100);

  sleeps = 0;
  // A poweron result of 3 is returned, with the failure printed ten times alongside ten sleeps.
  ctl.rpc->reply("robot1.RobotManage.poweron", 3);
  testing::internal::CaptureStdout();
  EXPECT_EQ(service.robotServiceRobotHandShake(true), 3);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(sleeps, 10);
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += "Robot power on failed!\n";
  EXPECT_EQ(out, expected);

  sleeps = 0;
  ctl.rpc->reply("robot1.RobotManage.poweron", 0);
  ctl.rpc->setDefault("robot1.RobotState.getRobotModeType", "Idle");
  // Poweron 0 with the mode Idle leads to startup. Success prints both messages and takes no
  // sleep.
  ctl.rpc->reply("robot1.RobotManage.startup", 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(service.robotServiceRobotHandShake(true), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "power on success!\nRobot start up success!\n");
  EXPECT_EQ(sleeps, 0);
}

}  // namespace
}  // namespace zarn::test::moves_test
