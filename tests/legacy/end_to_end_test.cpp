// The legacy service against the simulated controller executable, with its own models of
// motion, Math, path buffers, execution status and IO: every call goes end to end.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "legacy/service_impl.h"
#include "sim_process.h"
#include "zarn/common_interface/robot_config.h"
#include "zarn/legacy/service_interface.h"

namespace zarn::test::end_to_end_test {
namespace {

using namespace kivo_robot_namespace;

// Gtest builds a new fixture object for every test. Each test therefore gets its own simulated
// controller process, its own ServiceInterface and a fresh login.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion in SetUp skips the test body, so no test runs against a base port of 0.
    ASSERT_NE(sim.base, 0);
    // The same credential macro is passed as both the user name and the password.
    ASSERT_EQ(service.robotServiceLogin("127.0.0.1", sim.base, ZARN_LEGACY_LOGIN_CREDENTIAL,
                                        ZARN_LEGACY_LOGIN_CREDENTIAL),
              0);
  }
  // TearDown runs even after a failed assertion in the body, so the login never outlives its test.
  void TearDown() override { service.robotServiceLogout(); }

  // A failed read records a non-fatal failure and still returns the zero-initialised waypoint, so
  // the test goes on with zeros.
  wayPoint_S current() {
    wayPoint_S w{};
    EXPECT_EQ(service.robotServiceGetCurrentWaypointInfo(w), 0);
    return w;
  }
  // Every joint is compared within 1e-4 rad, and each failure is labelled with its index, so one
  // call reports all joints that are off.
  static void expectJointsAt(const wayPoint_S& w, const double* target) {
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(w.jointAngles[i], target[i], 1e-4) << "joint " << i;
  }

  // Members are destroyed in reverse order. Declared before service, the simulated process
  // outlives the service's destructor.
  SimulatedControllerProcess sim;
  ServiceInterface service;
};

TEST_F(EndToEnd, OfflineTrackFromAFileThroughStartup) {
  const wayPoint_S start = current();
  const std::string file = testing::TempDir() + "legacy_track_" + std::to_string(sim.base) + ".txt";
  double last[6];
  {
    // The ofstream's scope ends before the append, so the file is flushed and closed when the
    // service reads it.
    std::ofstream out(file);
    for (int k = 1; k <= 3; ++k) {
      for (int i = 0; i < 6; ++i) {
        last[i] = start.jointAngles[i] + 0.01 * k;
        out << last[i] << (i < 5 ? "," : "\n");
      }
    }
  }
  ASSERT_EQ(service.robotServiceOfflineTrackWaypointAppend(file.c_str()), 0);
  // The file is deleted right after the append, so the startup and the motion can only use what
  // the append read in.
  std::remove(file.c_str());
  ASSERT_EQ(service.robotServiceOfflineTrackMoveStartup(false), 0);
  ASSERT_EQ(service.robotWaitMotionFinish(10000), 0);
  // The arm must end at the track's last row, not merely somewhere along it.
  expectJointsAt(current(), last);
  EXPECT_EQ(service.robotServiceOfflineTrackWaypointClear(), 0);
}

TEST_F(EndToEnd, ToolKinematicsSetAndReadBack) {
  // A rotation of angle t about z is the quaternion (cos t/2, 0, 0, sin t/2). Taking 0.25 as half
  // the angle gives 0.5 rad.
  const ToolInEndDesc tool{{0.01, -0.02, 0.15}, {std::cos(0.25), 0.0, 0.0, std::sin(0.25)}};  // 0.5 rad about z
  ASSERT_EQ(service.robotServiceSetToolKinematicsParam(tool), 0);
  // The offset is read straight from the controller through the RPC client, not through the legacy
  // getter. It is expected as position plus rotation, with the 0.5 rad about z at index 5.
  const auto offset = service.getRpcClient()->getRobotInterface("robot1")->getRobotConfig()->getTcpOffset();
  ASSERT_EQ(offset.size(), 6u);
  const std::vector<double> expected = {0.01, -0.02, 0.15, 0.0, 0.0, 0.5};
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(offset[i], expected[i], 1e-9) << i;
  ToolInEndDesc back{};
  EXPECT_EQ(service.robotServiceGetToolKinematicsParam(back), 0);
  EXPECT_EQ(back.position.z, 0.15);
}

TEST_F(EndToEnd, BoardIoByNameWrittenAndRead) {
  double value = -1;
  // Passing std::string selects the overload that addresses an IO by name.
  ASSERT_EQ(service.robotServiceSetBoardIOStatus(IoStandardDigitalOutput, std::string("U_DO_02"), 1.0), 0);
  EXPECT_EQ(service.robotServiceGetBoardIOStatus(IoStandardDigitalOutput, std::string("U_DO_02"), value), 0);
  EXPECT_EQ(value, 1.0);
  ASSERT_EQ(service.robotServiceSetBoardIOStatus(IoStandardAnalogOutput, std::string("VO0"), 2.5), 0);
  EXPECT_EQ(service.robotServiceGetBoardIOStatus(IoStandardAnalogOutput, std::string("VO0"), value), 0);
  EXPECT_EQ(value, 2.5);
  // Inputs of every board kind read, the static-link ones (online mode) included.
  for (const auto& [kind, name] : std::vector<std::pair<RobotIoType, std::string>>{
           {IoStandardDigitalInput, "U_DI_00"}, {IoStandardAnalogInput, "VI1"},
           {IoConfigurableInput, "SI03"}, {IoConfigurableInput, "CI12"}, {IoConfigurableOutput, "LO03"}}) {
    // Resetting value to -1 before each read exposes a call that returns 0 but leaves its output
    // untouched.
    value = -1;
    EXPECT_EQ(service.robotServiceGetBoardIOStatus(kind, name, value), 0) << name;
    EXPECT_EQ(value, 0.0) << name;
  }
  // Starting from true means the call must write false for the check to pass.
  bool online = true;
  EXPECT_EQ(service.robotServiceIsOnlineMode(online), 0);
  EXPECT_FALSE(online);
  // The status list reads the written output back by name.
  std::vector<RobotIoDesc> ios;
  // The list holds 16 standard digital outputs, and index 2 must carry the 1.0 written earlier to
  // U_DO_02.
  ASSERT_EQ(service.robotServiceGetBoardIOStatus({IoStandardDigitalOutput}, ios), 0);
  ASSERT_EQ(ios.size(), 16u);
  EXPECT_EQ(ios[2].value, 1.0);
}

TEST_F(EndToEnd, TrackMoveKeepsItsOrientationAndWaitsBehindAQueuedMove) {
  const wayPoint_S start = current();
  // The global list is cleared so the track holds only the one target. The return code is not
  // checked.
  service.robotServiceClearGlobalWayPointVector();
  wayPoint_S target = start;
  target.position.x += 0.02;
  target.position.z -= 0.01;
  ASSERT_EQ(service.robotServiceAddGlobalWayPoint(target), 0);
  // A joint move queued without wait, then the track's line with wait: it returns with the
  // arm at the line's end.
  double out[6];
  // The joint target differs from the start only in joint 0, by 0.1 rad.
  for (int i = 0; i < 6; ++i) out[i] = start.jointAngles[i] + (i == 0 ? 0.1 : 0.0);
  ASSERT_EQ(service.robotServiceJointMove(out, false), 0);
  // The call is expected to return only after the queued joint move and the line have both
  // finished, with the arm at the line's end.
  ASSERT_EQ(service.robotServiceTrackMove(TrackLines, true), 0);
  const wayPoint_S now = current();
  EXPECT_NEAR(now.position.x, target.position.x, 1e-4);
  EXPECT_NEAR(now.position.y, target.position.y, 1e-4);
  EXPECT_NEAR(now.position.z, target.position.z, 1e-4);
  // The same orientation: q or -q.
  const Ori& a = now.orientation;
  const Ori& b = start.orientation;
  // Two unit quaternions for the same rotation have a dot product of +1 or -1, since q and -q are
  // one rotation. Taking fabs accepts both.
  EXPECT_NEAR(std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z), 1.0, 1e-6);
}

}  // namespace
}  // namespace zarn::test::end_to_end_test
