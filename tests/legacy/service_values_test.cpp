// Non-finite values given to the legacy methods that no C function reaches, or that the C
// functions check before them: each is refused (10008) before anything is sent or kept.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "logged_in_fixture.h"

namespace zarn::test {
namespace {

// Uses the logged-in fixture, whose simulator counts requests, so a refusal can be shown to send
// nothing.
class ServiceValues : public LoggedInTest {};

// Each row passes one non-finite value in an otherwise valid call. The call must return
// LegacySendRequestError, and the request count must not change.
TEST_F(ServiceValues, NonFiniteValuesAreRefusedBeforeAnythingIsSent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Ori unit{1, 0, 0, 0};
  const PositionAndQuaternion good{{0.1, 0.2, 0.3}, unit};
  PositionAndQuaternion badPose = good;
  badPose.position.y = inf;
  CoordCalibrateByJointAngleAndTool userFrame{};
  userFrame.frameKind = 2;
  userFrame.tool.orientation = unit;
  CoordCalibrateByJointAngleAndTool badFrame = userFrame;
  // The NaN sits deep inside the calibration joints, not in the frame's leading fields.
  badFrame.calibrationJoints[2][5] = nan;
  wayPoint_S badWaypoint = waypointAt(0.1, 0.2, 0.3);
  badWaypoint.jointAngles[4] = -inf;
  // The second of three points is bad: not even the first may be sent.
  std::vector<wayPoint_S> points(3, waypointAt(0, 0, 0));
  points[1].jointAngles[3] = nan;
  MoveRelative relative{1, {0.0f, 0.0f, 0.0f}, unit};
  // The NaN is in the relative move's orientation, not its offset.
  relative.orientation.x = nan;
  PositionAndQuaternion out{};
  Ori ori{};
  Pos pos{};
  ToolDynamicsParam badDynamics{};
  badDynamics.payload = nan;
  ROBOT_SERVICE_STATE state{};

  const struct {
    const char* call;
    std::function<int()> run;
  } rows[] = {
      {"offline track list", [&] { return service.robotServiceOfflineTrackWaypointAppend(points); }},
      {"servo stream list", [&] { return service.robotServiceSetRobotPosData2Canbus(points); }},
      {"global waypoint", [&] { return service.robotServiceAddGlobalWayPoint(badWaypoint); }},
      {"board output pulse", [&] { return service.robotServiceSetBoardIOPulse(IoStandardDigitalOutput, 0, nan, 2); }},
      {"board output pulse by name",
       [&] { return service.robotServiceSetBoardIOPulse(IoStandardDigitalOutput, std::string("U_DO_01"), inf, 2); }},
      {"tool output pulse", [&] { return service.robotServiceSetToolDOPulse(1, nan, 2); }},
      {"pose inverse", [&] { return service.poseInv(badPose, out); }},
      {"pose product", [&] { return service.poseTrans(good, badPose, out); }},
      {"tool to flange orientation", [&] { return service.toolOrientation2EndOrientation(unit, Ori{nan, 0, 0, 0}, ori); }},
      {"flange to tool orientation", [&] { return service.endOrientation2ToolOrientation(Ori{1, inf, 0, 0}, unit, ori); }},
      {"user point to base", [&] { return service.userCoordPointToBasePoint(Pos{0, nan, 0}, userFrame, pos); }},
      {"user frame", [&] {
         std::vector<double> u;
         return service.calculate_Feature_Poses(badFrame, u);
       }},
      {"relative move in a frame",
       [&] { return service.robotMoveLineToTargetPositionByRelative(userFrame, relative, false); }},
      {"relative move parameter", [&] { return service.robotServiceSetMoveRelativeParam(relative); }},
      // Would power the arm on with the refused dynamics left out.
      {"startup with bad tool dynamics",
       [&] { return service.rootServiceRobotStartup(badDynamics, 6, true, true, 1000, state, true); }},
  };
  // Standard output is captured and dropped, so any messages from the refusals stay out of the
  // test output.
  testing::internal::CaptureStdout();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    // Counting requests separately for each row ties any sent request to the call that made it.
    const size_t before = sim().requestCount();
    EXPECT_EQ(row.run(), LegacySendRequestError);
    EXPECT_EQ(sim().requestCount(), before);
  }
  testing::internal::GetCapturedStdout();
  // Besides sending nothing, the refused calls stored nothing: the offline track and global
  // waypoint lists stay empty, and the relative move stays disabled.
  EXPECT_TRUE(impl().offlineTrack.empty());
  EXPECT_TRUE(impl().globalWayPoints.empty());
  EXPECT_EQ(impl().relativeMove.enable, 0);
  EXPECT_EQ(out.position.x, 0.0);  // outputs of a refused computation stay as they were
}

}  // namespace
}  // namespace zarn::test
