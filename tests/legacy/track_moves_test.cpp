// Track moves through the global waypoint list and track points at a resolution, against
// the simulated controller (scripted execution ids, joint positions and kinematics).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "logged_in_fixture.h"

namespace zarn::test::track_moves_test {
namespace {

const std::string kMotion = "robot1.MotionControl.";
const std::string kIk = "robot1.RobotAlgorithm.inverseKinematics";
const std::string kTargetPose = "robot1.RobotState.getTargetTcpPose";
const json kZeros = json({0.0, 0.0, 0.0, 0.0, 0.0, 0.0});

class TrackMoves : public LoggedInTest {
 protected:
  void SetUp() override {
    LoggedInTest::SetUp();
    answer("Math.quaternionToRpy", json({0.0, 0.0, 0.0}));
    answer(kIk, json({kZeros, 0}));  // the robot stands at the first waypoint
    answer(kMotion + "getExecId", -1);
  }
  void addPoints(std::vector<std::vector<double>> positions) {
    for (const auto& p : positions) service.robotServiceAddGlobalWayPoint(waypointAt(p[0], p[1], p[2]));
  }
  std::vector<json> circles() { return paramsOf(kMotion + "moveCircle"); }
};

TEST_F(TrackMoves, LinesAreAllSentAndAFailedOneIsReported) {
  addPoints({{0.1, 0, 0}, {0.2, 0, 0}, {0.3, 0, 0}});
  sim().reply(kMotion + "moveLine", 0);
  sim().reply(kMotion + "moveLine", 1);
  sim().reply(kMotion + "moveLine", 0);
  EXPECT_EQ(service.robotServiceTrackMove(TrackLines, false), 10001);
  const auto lines = paramsOf(kMotion + "moveLine");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2]["pose"], json({0.3, 0.0, 0.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(lines[0]["blend_radius"], 0.0);

  // With wait, every accepted line is waited for and must have ended at its waypoint; the
  // lock is free again afterwards.
  answer(kMotion + "moveLine", 0);
  for (double x : {0.1, 0.2, 0.3}) sim().reply(kTargetPose, json({x, 0.0, 0.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(service.robotServiceTrackMove(TrackLines, true), 0);
  EXPECT_EQ(countOf(kIk), 3u);
  std::vector<wayPoint_S> list;
  service.robotServiceGetGlobalWayPointVector(list);
  EXPECT_EQ(list.size(), 3u);

  // A line that ended short of its waypoint (a stop, other moves) ends the track with 10021.
  sim().reply(kTargetPose, json({0.1, 0.0, 0.0, 0.0, 0.0, 0.0}));
  sim().reply(kTargetPose, json({0.15, 0.0, 0.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(service.robotServiceTrackMove(TrackLines, true), 10021);
  EXPECT_EQ(countOf(kMotion + "moveLine"), 8u);
}

// A fast stop whose flag is set while a line is being sent may have reached the controller
// before that line: the track sends the stop again and sends nothing more.
TEST_F(TrackMoves, AFastStopThatLandsWhileALineIsSentIsSentAgain) {
  addPoints({{0.1, 0, 0}, {0.2, 0, 0}});
  answer(kMotion + "stopJoint", 0);
  sim().script(kMotion + "moveLine", {sim::delay(500ms), sim::result(0)});
  std::thread stopper([&] {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (countOf(kMotion + "moveLine") == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    impl().stopFlag = true;  // as robotMoveFastStop starts, its stop sent before the line
  });
  const int rc = service.robotServiceTrackMove(TrackLines, true);
  stopper.join();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(countOf(kMotion + "moveLine"), 1u);
  EXPECT_EQ(countOf(kMotion + "stopJoint"), 1u);
  EXPECT_EQ(countOf(kIk), 0u);
}

// The tracks that start at their first waypoint refuse with 21007, sending nothing, while a
// move runs or is queued: the arm would start where that move ends.
TEST_F(TrackMoves, TracksFromTheFirstWaypointRefuseBehindAMove) {
  addPoints({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}});
  service.robotServiceSetGlobalCircularLoopTimes(1);
  const std::pair<const char*, int> busy[] = {{"getExecId", 4}, {"getTrajectoryQueueSize", 1}};
  for (move_track kind : {TrackJointSpline, TrackArc, TrackCircle}) {
    for (const auto& [method, value] : busy) {
      SCOPED_TRACE(std::to_string(kind) + " " + method);
      sim().reply(kMotion + method, value);
      EXPECT_EQ(service.robotServiceTrackMove(kind, true), 21007);
    }
  }
  EXPECT_EQ(countOf(kIk), 0u);
  EXPECT_EQ(countOf(kMotion + "moveSpline") + countOf(kMotion + "moveCircle"), 0u);
}

TEST_F(TrackMoves, NoInverseKinematicsEndsWith10012) {
  addPoints({{0.1, 0, 0}, {0.2, 0, 0}});
  answer(kMotion + "moveLine", 0);
  answer(kIk, json({kZeros, -1}));
  const int before = sleeps;
  EXPECT_EQ(service.robotServiceTrackMove(TrackLines, true), 10012);
  EXPECT_EQ(countOf(kIk), 12u);
  EXPECT_EQ(sleeps - before, 11);
  service.robotServiceClearGlobalWayPointVector();  // the list lock was released
  addPoints({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}});
  EXPECT_EQ(service.robotServiceTrackMove(TrackCircle, false), 10012);
  EXPECT_EQ(countOf(kMotion + "moveCircle"), 0u);
}

TEST_F(TrackMoves, CirclesRepeatAndReportTheFirstFailure) {
  addPoints({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}});
  service.robotServiceSetGlobalCircularLoopTimes(2);
  for (int r : {0, 0, 9, 0}) sim().reply(kMotion + "moveCircle", r);
  EXPECT_EQ(service.robotServiceTrackMove(TrackCircle, false), 9);
  const auto c = circles();
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0]["via_pose"], json({0.0, 1.0, 0.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(c[0]["end_pose"], json({-1.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
  EXPECT_NEAR(c[1]["via_pose"][1].get<double>(), -1.0, 1e-9);  // the fourth point
  EXPECT_EQ(c[1]["end_pose"], json({1.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(c[2]["via_pose"], c[0]["via_pose"]);

  service.robotServiceSetGlobalCircularLoopTimes(0);
  EXPECT_EQ(service.robotServiceTrackMove(TrackCircle, false), 0);
  EXPECT_EQ(circles().size(), 4u);
}

TEST_F(TrackMoves, CirclesThatCannotBeBuiltOrStartedDoNotMove) {
  addPoints({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});  // one line
  service.robotServiceSetGlobalCircularLoopTimes(1);
  EXPECT_EQ(service.robotServiceTrackMove(TrackCircle, false), 10002);

  service.robotServiceClearGlobalWayPointVector();
  addPoints({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}});
  sim().reply("robot1.RobotState.getJointPositions", kZeros);  // read by the solver
  sim().reply("robot1.RobotState.getJointPositions", json({3e-4, 0, 0, 0, 0, 0}));
  EXPECT_EQ(service.robotServiceTrackMove(TrackCircle, false), 21007);
  EXPECT_EQ(circles().size(), 0u);

  EXPECT_EQ(service.robotServiceTrackMove(static_cast<move_track>(5), false), 30000);
  service.robotServiceAddGlobalWayPoint(waypointAt(0, 0, 1));
  EXPECT_EQ(service.robotServiceTrackMove(TrackArc, false), 10002);
}

TEST_F(TrackMoves, SplineAndArc) {
  addPoints({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}});
  answer(kMotion + "moveSpline", 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(service.robotServiceTrackMove(TrackJointSpline, false), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "end spline \n");
  const auto splines = paramsOf(kMotion + "moveSpline");
  ASSERT_EQ(splines.size(), 4u);
  EXPECT_EQ(splines[0]["q"], json({0.1, 0.2, 0.30000000000000004, 0.4, 0.5, 0.6000000000000001}));
  EXPECT_EQ(splines[3]["q"], json::array());

  // A refused spline point ends the spline without closing it.
  sim().reply(kMotion + "moveSpline", 0);
  sim().reply(kMotion + "moveSpline", 8);
  EXPECT_EQ(service.robotServiceTrackMove(TrackJointSpline, true), 8);
  EXPECT_EQ(countOf(kMotion + "moveSpline"), 6u);

  // The arc passes the second and ends at the third waypoint with the blend radius.
  service.robotServiceSetGlobalBlendRadius(0.01f);
  sim().reply(kMotion + "moveCircle", 0);
  EXPECT_EQ(service.robotServiceTrackMove(TrackArc, false), 0);
  const json arc = circles().back();
  EXPECT_EQ(arc["end_pose"], json({-1.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
  EXPECT_NEAR(arc["blend_radius"].get<double>(), 0.01, 1e-7);
}

TEST_F(TrackMoves, TrackPointsCheckEverySolutionAndRestoreTheToolOffset) {
  const json saved = json({0.0, 0.0, 0.1, 0.0, 0.0, 0.0});
  const std::string config = "robot1.RobotConfig.";
  answer(config + "setTcpOffset", 0);
  answer("robot1.RobotState.getJointTargetPositions", kZeros);
  const double start[6] = {0, 0, 0, 0, 0, 0}, end[6] = {0.1, 0, 0, 0, 0, 0};
  const json path = json({{0.4, 0, 0.5, 0, 0, 0}, {0.4, 0, 0.6, 0, 0, 0}, {1, 2, 3}});
  std::vector<wayPoint_S> points(1, waypointAt(9, 9, 9));

  sim().reply(config + "getTcpOffset", saved);
  sim().reply("robot1.RobotAlgorithm.pathMovej", path);
  sim().reply("robot1.RobotAlgorithm.inverseToolKinematics", json({{1, 2, 3, 4, 5, 6}, 0}));
  sim().reply("robot1.RobotAlgorithm.inverseToolKinematics", json({kZeros, -5}));
  EXPECT_EQ(service.robotServiceGetTrackAtResolutionLength(2, -1, start, end, points), -5);
  EXPECT_EQ(points.size(), 1u);  // nothing appended from a path with a failed solution
  auto offsets = paramsOf(config + "setTcpOffset");
  ASSERT_EQ(offsets.size(), 2u);
  EXPECT_EQ(offsets[0]["offset"], kZeros);
  EXPECT_EQ(offsets[1]["offset"], saved);
  EXPECT_EQ(paramsOf("robot1.RobotAlgorithm.pathMovej")[0]["d"], 0.001);

  // A failed path request still sets the saved offset back.
  sim().reply(config + "getTcpOffset", saved);
  sim().replyError("robot1.RobotAlgorithm.pathMovej", -32000, "no path");
  testing::internal::CaptureStderr();
  EXPECT_EQ(service.robotServiceGetTrackAtResolutionLength(2, 0.01, start, end, points), 10008);
  testing::internal::GetCapturedStderr();
  offsets = paramsOf(config + "setTcpOffset");
  ASSERT_EQ(offsets.size(), 4u);
  EXPECT_EQ(offsets[3]["offset"], saved);

  // Every solution found: the entries of six values are appended, in order.
  sim().reply(config + "getTcpOffset", saved);
  sim().reply("robot1.RobotAlgorithm.pathMovej", path);
  sim().reply("robot1.RobotAlgorithm.inverseToolKinematics", json({{1, 2, 3, 4, 5, 6}, 0}));
  sim().reply("robot1.RobotAlgorithm.inverseToolKinematics", json({{6, 5, 4, 3, 2, 1}, 0}));
  EXPECT_EQ(service.robotServiceGetTrackAtResolutionLength(2, 0.01, start, end, points), 0);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[2].position.z, 0.6);
  EXPECT_EQ(points[2].jointAngles[0], 6.0);

  // A straight path is computed here and leaves the tool offset alone.
  answer("robot1.RobotAlgorithm.inverseToolKinematics", json({kZeros, 0}));
  const double from[6] = {0.4, 0, 0.5, 0, 0, 0}, to[6] = {0.4, 0, 0.502, 0, 0, 0};
  const size_t offsetReads = countOf(config + "getTcpOffset");
  EXPECT_EQ(service.robotServiceGetTrackAtResolutionLength(1, 0.001, from, to, points), 0);
  EXPECT_GE(points.size(), 5u);
  EXPECT_EQ(countOf(config + "getTcpOffset"), offsetReads);

  // A line the sampler refuses (2e9 waypoints, or an infinite resolution) is a failure that
  // appends nothing, not an empty success.
  const size_t before = points.size();
  EXPECT_EQ(service.robotServiceGetTrackAtResolutionLength(1, 1e-12, from, to, points), 10002);
  EXPECT_EQ(service.robotServiceGetTrackAtResolutionLength(1, HUGE_VAL, from, to, points), 10002);
  EXPECT_EQ(points.size(), before);
}

}  // namespace
}  // namespace zarn::test::track_moves_test
