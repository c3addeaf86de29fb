#pragma once
// Private state of ServiceInterface and the helpers every legacy source shares.
//
// Decisions all legacy code follows:
// - Failures: a helper that cannot go on throws LegacyFailure{code}; `guarded` turns it,
//   and a KivoException (text to standard error, code by legacyCodeFor), into the method's
//   result. No legacy method lets a KivoException or LegacyFailure escape.
// - Robot interface: every method that needs it calls robot() (10004 while none is known).
// - Controller replies that are indexed go through requireLength (10010 when short).
// - Forward kinematics: the moves and the other places the controller's kinematics are
//   named use remoteForwardKinematics (RobotAlgorithm::forwardKinematics, the same
//   kinematics as the controller's inverse kinematics and moves, tool included); only
//   robotServiceRobotFk computes locally, from kinematics() tables.
// - Numbers: every double that becomes an integer goes through legacy_numbers.h.
// - Sleeps and poll bounds go through Impl::sleepFor, so tests count polls.
//
// Lock order (outer first): globalWayPointsLock / offlineTrackLock, then
// CallbackGate::callbackLock, then slotsLock, then stateLock, kinematicsLock or toolOffsetLock. User callbacks run under
// callbackLock only (one at a time, as the real-time pushes are specified).

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "legacy_numbers.h"
#include "process/owner_process.h"
#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/kivo_api.h"
#include "zarn/kivo_sdk/rpc_client.h"
#include "zarn/kivo_sdk/rtde_client.h"
#include "zarn/legacy/legacy_types.h"
#include "zarn/legacy/service_interface.h"

namespace kivo_robot_namespace {

using Pose = std::vector<double>;

// ---- Failures ----

// A legacy result code raised by a helper; caught by `guarded`.
struct LegacyFailure {
  int code;
};

// Legacy code of a KivoException code: -1, -2 → 10004; -3 → 10003; -4, -5 → 10008;
// -6 → 10007; -7 → 10010; anything else → 10008.
int legacyCodeFor(int kivoCode);
// Writes the exception's text and an end of line to standard error; returns its legacy code.
int reportException(const zarn::common_interface::KivoException& e);

// Runs `body` (returning int) and maps its failures: LegacyFailure → its code,
// KivoException → reportException. Other exceptions leave.
template <typename Body>
int guarded(Body&& body) {
  try {
    return body();
  } catch (const LegacyFailure& f) {
    return f.code;
  } catch (const zarn::common_interface::KivoException& e) {
    return reportException(e);
  }
}

// Throws LegacyFailure{10010} unless `values` holds at least `n` elements.
void requireLength(const std::vector<double>& values, size_t n);

// Text of a legacy code, stable for the life of the process ("" when there is none).
const char* legacyCodeText(int code);

// ---- Records and poses ----

Ori rpyToOri(double rx, double ry, double rz);
Rpy oriToRpy(const Ori& q);
// [x, y, z, rx, ry, rz] of a position and an orientation, and back.
Pose poseOf(const Pos& p, const Ori& q);
void poseToRecord(const Pose& pose, Pos& p, Ori& q);
std::vector<double> jointsOf(const double* joints);  // six values

// ---- Robot model table ----

struct RobotModel {
  std::string name;  // the controller's robot type text
  int type;          // legacy robot type number
};
// The rows the login matches the controller's robot type text against, first exact match
// wins. Ships empty; tests fill it through setRobotModelTable.
std::vector<RobotModel> robotModelTable();
void setRobotModelTable(std::vector<RobotModel> rows);
// The number of `text`, or `previous` when no row matches.
int lookupRobotType(const std::string& text, int previous);

// ---- Kinematics tables ----

using KinematicsMap = std::map<std::string, std::vector<double>>;
// The three tables the login caches; replaced whole, never changed in place.
struct KinematicsTables {
  KinematicsMap real;        // RobotConfig::getKinematicsParam(true)
  KinematicsMap nominal;     // RobotConfig::getKinematicsParam(false)
  KinematicsMap compensate;  // RobotConfig::getKinematicsCompensate(20.0)
};

// ---- Callbacks ----

// What the real-time callbacks share with the service. Owned by the service and by every
// subscription, so a callback that outlives the service finds `alive` false and returns.
struct CallbackGate {
  std::mutex callbackLock;  // held by every topic callback for its whole run
  // Cleared under callbackLock by the service's destructor, or at once by a context that
  // is destroyed from its own callback (which holds callbackLock already).
  std::atomic<bool> alive{true};
};

// The registered user callbacks, copied out under slotsLock.
struct CallbackSlots {
  RealTimeJointStatusCallback jointStatus = nullptr;
  void* jointStatusArg = nullptr;
  RealTimeRoadPointCallback roadPoint = nullptr;
  void* roadPointArg = nullptr;
  RealTimeEndSpeedCallback endSpeed = nullptr;
  void* endSpeedArg = nullptr;
  RobotEventCallback robotEvent = nullptr;
  void* robotEventArg = nullptr;
  MovepStepNumNotifyCallback movepStep = nullptr;
  void* movepStepArg = nullptr;
  bool pushEnabled = true;  // one switch for the three real-time pushes
};

// ---- The service's state ----

struct ZARN_NO_EXPORT ServiceInterface::Impl {
  Impl();
  ~Impl();

  // Clients (released last, in the order robot, real-time, RPC).
  std::shared_ptr<zarn::kivo_sdk::RpcClient> rpcClient;
  std::shared_ptr<zarn::kivo_sdk::RtdeClient> rtdeClient;
  // The process that made the service: in any other (a forked child) it is left alone.
  const zarn::OwnerProcess owner;

  // The first robot's interface, set by the login (read through robot()).
  mutable std::mutex stateLock;
  zarn::common_interface::RobotInterfacePtr robotInterface;
  // Throws LegacyFailure{10004} while no robot interface is known.
  zarn::common_interface::RobotInterfacePtr robot() const;
  void setRobot(zarn::common_interface::RobotInterfacePtr robot);

  std::atomic<int> robotType{-1};
  int stateChannel = -1, messageChannel = -1, ioChannel = -1, safetyChannel = -1;

  // Real-time callbacks.
  std::shared_ptr<CallbackGate> gate = std::make_shared<CallbackGate>();
  std::mutex slotsLock;
  CallbackSlots slots;
  CallbackSlots slotsCopy() {
    std::lock_guard<std::mutex> lock(slotsLock);
    return slots;
  }
  std::atomic<int> lastRobotMode{-1};
  // Set by the state topic once its first report after the latest login arrived.
  std::atomic<bool> robotModeReported{false};
  // A log callback was registered on the RPC client (silenced before the clients go).
  std::atomic<bool> logBridgeSet{false};
  // Host and port of the latest login whose RPC connect succeeded; empty host: none.
  std::string loginHost;
  int loginPort = -1;
  // Written and read by the topic callbacks under callbackLock.
  int lastSafetyMode = 0;
  std::vector<bool> lastInputBits, lastOutputBits;  // empty: all zero
  std::atomic<int> eventError{0};
  std::atomic<float> lastEndSpeed{0.0f};  // end speed of the last state update
  // The controller's TCP offset read at login. A lock of its own: a login may run inside a
  // callback, under callbackLock.
  Pose toolOffset() const {
    std::lock_guard<std::mutex> lock(toolOffsetLock);
    return toolOffsetValue;
  }
  void setToolOffset(Pose offset) {
    std::lock_guard<std::mutex> lock(toolOffsetLock);
    toolOffsetValue = std::move(offset);
  }
  mutable std::mutex toolOffsetLock;
  Pose toolOffsetValue = Pose(6, 0.0);

  // Kinematics tables, replaced whole by the login and the state callback.
  std::shared_ptr<const KinematicsTables> kinematics() const;
  void setKinematics(std::shared_ptr<const KinematicsTables> tables);
  // Reads the three tables from the controller and installs them (throws as remote calls do).
  void refreshKinematics();
  mutable std::mutex kinematicsLock;
  std::shared_ptr<const KinematicsTables> kinematicsTables = std::make_shared<KinematicsTables>();

  // Moves and waits.
  std::atomic<bool> stopFlag{false};
  int lastMoveKind = 0;  // 1 after a line move, 0 after a joint move
  // Sleep of every wait and retry; tests replace it to count polls.
  std::function<void(std::chrono::milliseconds)> sleepFor;
  // Bound of waitJointsSettled in 1 ms polls (2 s and more).
  long jointWaitPollLimit = 2000;

  // Global move profile. Fields the Parts leave unset start at the values of
  // robotServiceInitGlobalMoveProfile, or zero where it sets none.
  double globalJointMaxAcc[6] = {25.0, 25.0, 25.0, 25.0, 25.0, 25.0};
  double globalJointMaxVelc[6] = {25.0, 25.0, 25.0, 25.0, 25.0, 25.0};
  double endMaxLineAcc = 1.0, endMaxLineVelc = 1.0;
  double endMaxAngleAcc = 1.0, endMaxAngleVelc = 1.0;
  ToolInEndDesc profileTool{{0, 0, 0}, {1, 0, 0, 0}};
  double jerkAccRatio = 0.0, angleJerkAccRatio = 0.0;
  float globalBlendRadius = 0.0f;
  double trackPlaybackCycle = 0.0;
  int circularLoopTimes = 0;
  std::mutex globalWayPointsLock;
  std::vector<wayPoint_S> globalWayPoints;
  MoveRelative relativeMove{0, {0, 0, 0}, {1, 0, 0, 0}};
  CoordCalibrateByJointAngleAndTool relativeFrame{};  // also tool orientation zero: unused in base frame
  uint8_t arrivalAheadMode = 0;
  double arrivalAheadDistance = 0.0, arrivalAheadTime = 0.0;

  // Parameters kept locally.
  RobotRecongnitionParam recognitionParamCache{};
  SeamTracking seamTrackingCache{};
  RobotBaseParameters baseParametersCache{};
  RegulateSpeedModeParamConfig_t regulateSpeedModeCache{};
  RobotJointsParameter jointsParameterCache{};
  double jointRangeMin[6] = {0, 0, 0, 0, 0, 0};
  double jointRangeMax[6] = {0, 0, 0, 0, 0, 0};
  ToolInEndDesc toolKinematics{{0, 0, 0}, {1, 0, 0, 0}};

  // ---- state of the offline track, teach, tool, control and startup methods ----
  std::mutex offlineTrackLock;           // guards offlineTrack; held by the whole startup
  std::vector<wayPoint_S> offlineTrack;  // joint waypoints of the offline track
  uint8_t offlineTrackRunning = 1;
  std::atomic<uint8_t> tcp2CanbusMode{1};  // servo stream mode, entered at construction
  CoordCalibrateByJointAngleAndTool teachFrame{};  // base frame until set
  // Bounds of the offline track's validity wait (5 ms polls) and of the move group wait
  // (50 ms polls).
  long pathBufferValidPollLimit = 2000;
  long moveGroupPollLimit = 12000;
  ToolDynamicsParam toolDynamics{};
  int collisionLevel = 0;
  uint8_t startupFlagA = 1, startupFlagB = 1;  // stored only
  int32_t startupValue = 1;                    // stored only
  // ---- end ----
};

// Internal access to a service's state (for the C API and tests).
struct ServiceAccess {
  static ServiceInterface::Impl& of(ServiceInterface& service) { return *service.d_; }
};

// ---- Shared move steps (used by the moves and the track moves) ----

// Controller forward kinematics of q into `pose`: 0, or 10011 for a nonzero result;
// throws LegacyFailure{10010} for a short pose.
int remoteForwardKinematics(ServiceInterface::Impl& d, const std::vector<double>& q, Pose& pose);
// One controller inverse kinematics of `pose` near the actual joints into `q`; returns the
// controller's result (q written only when it is 0 or positive).
int inverseKinematicsNearActual(ServiceInterface::Impl& d, const Pose& pose, std::vector<double>& q);
// Up to twelve inverse kinematics attempts 1 ms apart; 0 with `q`, or 10012.
int inverseKinematicsRetry(ServiceInterface::Impl& d, const Pose& pose, std::vector<double>& q);
// The waits below leave stopFlag and eventError as they find them: the caller clears them
// (startWaitedMoves) when its moves start, so a stop (robotMoveStop, robotMoveFastStop) that
// lands before a wait still ends it.
// Clears stopFlag and eventError: from here a stop from another thread ends the moves' wait or
// track, and an event error stored before is not theirs.
void startWaitedMoves(ServiceInterface::Impl& d);
// Polls the execution id every 50 ms until no move runs and none is queued: 0; 0 within a
// poll once stopFlag is set; the event error stored while an id is awaited (four polls);
// throws as the remote calls do.
int waitMovesEnded(ServiceInterface::Impl& d);
// Waits as waitMovesEnded, then (unless stopFlag is set: 0) for the moves to have ended at
// `pose`: 0 when the controller's commanded path stands there (its target TCP pose within
// 1e-4 m and 1e-4 rad, whatever joint solution it took there), 10021 when it stands elsewhere
// (a stop or other moves ended it short).
int waitMovesEndedAt(ServiceInterface::Impl& d, const Pose& pose);
// After the moves ended: waits, polling every 1 ms, until the actual joints are within
// 1e-4 rad of the commanded ones: 0 (also with nothing to compare, or once stopFlag is set),
// 10007 after jointWaitPollLimit polls.
int waitJointsSettled(ServiceInterface::Impl& d);
// User frame of three calibration joint sets: 0 with `frame`, 10011 failed forward
// kinematics, 10015 points that define no frame.
int calculateUserFramePose(ServiceInterface::Impl& d, int method, const double (&joints)[3][6], Pose& frame);

// Appends the waypoints of an offline track file (robotServiceOfflineTrackWaypointAppend);
// a file beyond the bounds of track_file.h returns `tooLargeCode`.
int appendOfflineTrackFile(ServiceInterface& service, const char* fileName, int tooLargeCode);

}  // namespace kivo_robot_namespace
