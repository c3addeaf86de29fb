// The one-call startup of the arm.


#include "console.h"
#include "finite_values.h"
#include "service_impl.h"
#include "zarn/common_interface/robot_manage.h"
#include "zarn/common_interface/robot_state.h"

namespace kivo_robot_namespace {

namespace {

constexpr int kNoController = -1, kDisconnected = 0, kPowerOff = 3, kIdle = 5,
              kBrakeReleasing = 6, kRunning = 8, kError = 10, kPowerOffing = 11;

// Polls the robot mode pushed by the state topic every 100 ms, at most `polls` times:
// 0 once `ready` holds, 10001 once `failed` holds or the polls run out. Until the state
// topic's first report after the login arrived, the starting value (NoController) is no
// report: the poll waits on.
template <typename Ready, typename Failed>
int waitForMode(ServiceInterface::Impl& d, int polls, Ready ready, Failed failed) {
  for (int poll = 0; poll < polls; ++poll) {
    if (!d.robotModeReported.load()) {
      d.sleepFor(std::chrono::milliseconds(100));
      continue;
    }
    const int mode = d.lastRobotMode.load();
    if (ready(mode)) return 0;
    if (failed(mode)) return LegacyFailed;
    d.sleepFor(std::chrono::milliseconds(100));
  }
  return LegacyFailed;
}

// Text printed for a robot mode and the state it reports (-1: the caller's value stays).
struct ModeReport {
  int mode;
  const char* text;
  int state;
};
const ModeReport kModeReports[] = {
    {-1, "Robot mode is NoController", ServiceStateNoController},
    {0, "Robot mode is disconnected", -1},
    {1, "Robot mode is ConfirmSafety", -1},
    {2, "Robot mode is Booting", ServiceStateBooting},
    {3, "Robot mode is PowerOff", ServiceStatePowerOff},
    {4, "Robot mode is PowerOn", -1},
    {5, "Robot mode is Idle", ServiceStateIdle},
    {6, "Robot mode is BrakeReleasing", -1},
    {7, "Robot mode is BackDrive", -1},
    {8, "Robot mode is Running", ServiceStateRunning},
    {9, "Robot mode is Maintaince", -1},
    {10, "Robot mode is error", -1},
};

}  // namespace

int ServiceInterface::rootServiceRobotStartup(const ToolDynamicsParam& tool, uint8_t collisionClass, bool flagA,
                                              bool flagB, int32_t value, ROBOT_SERVICE_STATE& state, bool) {
  // Refused before anything is sent: the arm would otherwise be powered without the tool's
  // dynamics.
  if (!finite_values::allFinite(tool)) return LegacySendRequestError;
  Impl& d = *d_;
  const int known = guarded([&] {
    d.robot();
    return 0;
  });
  if (known != 0) return known;
  robotServiceSetToolDynamicsParam(tool);
  robotServiceSetRobotCollisionClass(collisionClass, CollisionStopType2);
  robotServicePowerControl(true);

  const int result = guarded([&] {
    const int ready = waitForMode(
        d, 200, [](int m) { return m == kIdle || m == kBrakeReleasing || m == kRunning; },
        [](int m) { return m == kNoController || m == kDisconnected || m == kError; });
    if (ready != 0) return ready;
    if (d.robot()->getRobotManage()->startup() != 0) return int(LegacyFailed);
    const int running = waitForMode(
        d, 100, [](int m) { return m == kRunning; },
        [](int m) {
          return m == kNoController || m == kDisconnected || m == kPowerOff || m == kError || m == kPowerOffing;
        });
    if (running != 0) return running;
    d.refreshKinematics();
    return 0;
  });

  d.startupFlagA = flagA ? 1 : 0;
  d.startupFlagB = flagB ? 1 : 0;
  d.startupValue = value;
  robotServiceInitGlobalMoveProfile();

  const int reported = guarded([&] {
    const int mode = static_cast<int>(d.robot()->getRobotState()->getRobotModeType());
    for (const ModeReport& r : kModeReports) {
      if (r.mode != mode) continue;
      printOut(r.text);
      if (r.state >= 0) state = static_cast<ROBOT_SERVICE_STATE>(r.state);
    }
    return 0;
  });
  return result != 0 ? result : reported;
}

}  // namespace kivo_robot_namespace
