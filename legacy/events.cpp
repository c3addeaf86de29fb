// Callback registration, the four topic callbacks of the login and the log bridge.

#include <cmath>

#include "console.h"
#include "legacy_events.h"
#include "zarn/robot_math.h"

namespace kivo_robot_namespace {

namespace rm = zarn::robot_math;
using zarn::common_interface::RobotModeType;
using zarn::common_interface::SafetyModeType;

// ---- Tables ----

int eventTypeForMessage(int c) {
  // Each range is shifted by a fixed offset, for example 10005 gives 2106, 20008 gives 2301 and
  // 20015 gives 2405.
  if (c >= 10001 && c <= 10022) return c - 7899;
  if (c >= 20001 && c <= 20007) return c - 17800;
  if (c >= 20008 && c <= 20014) return c - 17707;
  if (c >= 20015 && c <= 20018) return c - 17610;
  // Controller messages 30001 to 30432 with a legacy event type; the others have none.
  if (c == 30001) return 2213;
  if (c >= 30002 && c <= 30009) return 2402;
  if (c >= 30055 && c <= 30070) return 2600;
  if (c == 30200 || c == 30201 || c == 30432) return 3000;
  // Any code outside the ranges above gets 10000.
  return 10000;
}

std::string messageText(int code, const std::vector<std::string>& args) {
  std::string text = zarn::common_interface::errorCode2Str(code);
  for (const auto& arg : args) {
    // Each argument replaces the first "{}" still in the text. Arguments left over once no "{}"
    // remains are dropped, and a text with more "{}" than arguments keeps the extra ones.
    const auto at = text.find("{}");
    if (at == std::string::npos) break;
    text.replace(at, 2, arg);
  }
  return text;
}

LOG_LEVEL legacyLogLevel(int level) {
  switch (level) {
    case zarn::LogCritical:
      return LogLevelCritical;
    case zarn::LogError:
      return LogLevelError;
    case zarn::LogWarning:
      return LogLevelWarning;
    case zarn::LogInfo:
      return LogLevelInfo;
    default:
      // Any level other than the four listed is reported as debug.
      return LogLevelDebug;
  }
}

// ---- Topic callbacks ----

void onRobotStateTopic(ServiceInterface::Impl& d, zarn::kivo_sdk::InputParser& parser) {
  const int mode = static_cast<int>(parser.popRobotModeType());
  const int last = d.lastRobotMode.load();
  if (mode != last) {
    // The kinematics tables are refreshed only on a change from PowerOn to Idle. lastRobotMode
    // takes the new mode whether or not the refresh succeeded.
    if (last == static_cast<int>(RobotModeType::PowerOn) && mode == static_cast<int>(RobotModeType::Idle)) {
      try {
        d.refreshKinematics();
      } catch (const zarn::common_interface::KivoException& e) {
        printErr(e.what());
      } catch (const LegacyFailure&) {
        // no robot interface or a short reply: the tables stay as they were
      }
    }
    d.lastRobotMode = mode;
  }
  // Set even when the rest of this message is dropped below.
  d.robotModeReported = true;

  std::vector<double> lists[10];
  // All ten lists are taken from the parser before any size is checked. The first nine need six
  // values each and the tenth (TCP speed) needs three.
  for (auto& list : lists) list = parser.popVectorDouble();
  for (int k = 0; k < 9; ++k)
    if (lists[k].size() < 6) return;  // an incomplete message is dropped
  if (lists[9].size() < 3) return;
  const auto& q = lists[0];
  const auto& current = lists[1];
  const auto& targetQ = lists[2];
  const auto& targetQd = lists[3];
  const auto& temperature = lists[4];
  const auto& tcpPose = lists[5];
  const auto& qd = lists[6];
  const auto& voltage = lists[7];
  const auto& targetCurrent = lists[8];
  const auto& tcpSpeed = lists[9];

  // One copy of the slots serves every callback of this message, so the slots lock is not held
  // while user code runs.
  const auto slots = d.slotsCopy();
  const double toDegrees = 180.0 / M_PI;
  JointStatus status[6] = {};
  for (int i = 0; i < 6; ++i) {
    // Currents are scaled by 1000 before the integer conversion, and speeds by 180/π, so a qd of
    // 1.0 becomes about 57.3 before conversion.
    status[i].jointCurrent = truncateTo<int32_t>(current[i] * 1000.0);
    status[i].jointSpeed = truncateTo<int32_t>(qd[i] * toDegrees);
    status[i].jointPosition = toFloat(q[i]);
    status[i].jointVoltage = toFloat(voltage[i] * 1000.0);
    status[i].jointTemperature = toFloat(temperature[i]);
    status[i].targetCurrent = truncateTo<int32_t>(targetCurrent[i] * 1000.0);
    status[i].targetSpeed = toFloat(targetQd[i] * toDegrees);
    status[i].targetPosition = toFloat(targetQ[i]);
  }
  // The three push callbacks need both the shared pushEnabled flag and a registered function.
  if (slots.pushEnabled && slots.jointStatus) slots.jointStatus(status, 6, slots.jointStatusArg);

  // Only the first six TCP values are used. Removing the tool offset gives the flange pose, which
  // is reported as the waypoint.
  const Pose flange = rm::pose_trans(Pose(tcpPose.begin(), tcpPose.begin() + 6), rm::pose_inverse(d.toolOffset()));
  wayPoint_S waypoint = {};
  if (flange.size() >= 6) {
    waypoint.position = Pos{flange[0], flange[1], flange[2]};
    waypoint.orientation = rpyToOri(flange[3], flange[4], flange[5]);
  }
  for (int i = 0; i < 6; ++i) waypoint.jointAngles[i] = q[i];
  if (slots.pushEnabled && slots.roadPoint) slots.roadPoint(&waypoint, slots.roadPointArg);

  // The speed is the length of the first three TCP speed values, so (3,4,0) gives 5. A NaN becomes
  // 0, so neither lastEndSpeed nor the callback sees it.
  double speed = std::sqrt(tcpSpeed[0] * tcpSpeed[0] + tcpSpeed[1] * tcpSpeed[1] + tcpSpeed[2] * tcpSpeed[2]);
  if (std::isnan(speed)) speed = 0.0;
  d.lastEndSpeed = toFloat(speed);
  if (slots.pushEnabled && slots.endSpeed) slots.endSpeed(speed, slots.endSpeedArg);

  // Not gated by pushEnabled: while registered, it is called with 0 on every state message.
  if (slots.movepStep) slots.movepStep(0, slots.movepStepArg);
}

void onMessageTopic(ServiceInterface::Impl& d, zarn::kivo_sdk::InputParser& parser) {
  const auto messages = parser.popRobotMsgVector();
  for (const auto& message : messages) {
    // eventError is set to -1 for each message before its callback runs.
    d.eventError = -1;
    RobotEventInfo event{};
    event.eventType = eventTypeForMessage(message.code);
    event.eventCode = message.code;
    event.eventContent = messageText(message.code, message.args);
    const auto slots = d.slotsCopy();
    if (slots.robotEvent) slots.robotEvent(&event, slots.robotEventArg);
  }
}

namespace {

// Events for every bit of `value` that differs from `last`; then `last` holds the new bits.
void bitEvents(ServiceInterface::Impl& d, int64_t value, std::vector<bool>& last, int eventType) {
  // Resizing keeps the bits already seen and starts new ones at false, so the first message
  // reports only the bits that are set.
  last.resize(64, false);
  for (int i = 0; i < 64; ++i) {
    const bool bit = ((static_cast<uint64_t>(value) >> i) & 1u) != 0;
    if (bit == last[i]) continue;
    last[i] = bit;
    RobotEventInfo event{};
    event.eventType = eventType;
    // Bit i is reported as address i + 36: bit 2 switching on gives {"addr":38,"status":1}.
    event.eventContent = "{\"addr\":" + std::to_string(i + 36) + ",\"status\":" + (bit ? "1" : "0") + "}";
    // The slots are copied again for each bit, so a registration made during one event applies to
    // the bits that follow.
    const auto slots = d.slotsCopy();
    if (slots.robotEvent) slots.robotEvent(&event, slots.robotEventArg);
  }
}

// Calls the event callback; a throwing callback is reported and the topic goes on.
void sendGuarded(ServiceInterface::Impl& d, int type, int code, const char* content) {
  const auto slots = d.slotsCopy();
  if (!slots.robotEvent) return;
  RobotEventInfo event{};
  event.eventType = type;
  event.eventCode = code;
  event.eventContent = content;
  try {
    slots.robotEvent(&event, slots.robotEventArg);
  } catch (const std::exception& e) {
    printOut(std::string("Exception in callback: ") + e.what());
  } catch (...) {
    printOut("Unknown exception in callback");
  }
}

}  // namespace

void onIoBitsTopic(ServiceInterface::Impl& d, zarn::kivo_sdk::InputParser& parser) {
  const int64_t inputs = parser.popInt64();
  const int64_t outputs = parser.popInt64();
  // Inputs and outputs keep separate histories and report event types 38 and 39.
  bitEvents(d, inputs, d.lastInputBits, 38);
  bitEvents(d, outputs, d.lastOutputBits, 39);
}

void onSafetyModeTopic(ServiceInterface::Impl& d, zarn::kivo_sdk::InputParser& parser) {
  const int mode = static_cast<int>(parser.popSafetyModeType());  // no value reads as 0
  if (mode == d.lastSafetyMode) return;
  // The first report of a normal robot is its starting state, not an event: counting it would
  // fail a move whose wait happens to span the first real-time message after the login.
  const int normal = static_cast<int>(SafetyModeType::Normal);
  // lastSafetyMode starts at 0. Only a first report of Normal is absorbed; any other first mode is
  // treated as a change.
  if (d.lastSafetyMode == 0 && mode == normal) {
    d.lastSafetyMode = mode;
    return;
  }
  d.eventError = -1;
  const int reduced = static_cast<int>(SafetyModeType::ReducedMode);
  // Leaving reduced mode is reported before the new mode's own event, so going from reduced mode
  // to a robot emergency stop sends code 13 and then event type 2403.
  if (d.lastSafetyMode == reduced && mode != reduced) sendGuarded(d, 34, 13, "Release reduce mode.");
  // The emergency-stop events carry the safety mode as their code.
  if (mode == reduced) {
    sendGuarded(d, 34, 12, "Enter reduce mode.");
  } else if (mode == static_cast<int>(SafetyModeType::RobotEmergencyStop)) {
    sendGuarded(d, 2403, mode, "Robot Emergency stop.");
  } else if (mode == static_cast<int>(SafetyModeType::SystemEmergencyStop)) {
    sendGuarded(d, 2402, mode, "System Emergency stop.");
  }
  d.lastSafetyMode = mode;
}

// ---- Registration ----

namespace {

template <typename Callback>
int registerPush(ServiceInterface::Impl& d, Callback CallbackSlots::*slot, void* CallbackSlots::*argSlot,
                 Callback callback, void* arg) {
  // A forked child's copy of the service registers nothing and reports a disconnected socket.
  if (d.owner.inherited()) return LegacySocketDisconnect;  // before the lock: see OwnerProcess
  std::lock_guard<std::mutex> lock(d.slotsLock);
  // A null callback turns off pushEnabled for all three push callbacks and leaves the stored
  // function and argument as they were.
  if (!callback) {
    d.slots.pushEnabled = false;
    return 0;
  }
  d.slots.*slot = callback;
  d.slots.*argSlot = arg;
  return 0;
}

}  // namespace

int ServiceInterface::robotServiceRegisterRealTimeJointStatusCallback(RealTimeJointStatusCallback callback,
                                                                      void* arg) {
  return registerPush(*d_, &CallbackSlots::jointStatus, &CallbackSlots::jointStatusArg, callback, arg);
}

int ServiceInterface::robotServiceRegisterRealTimeRoadPointCallback(RealTimeRoadPointCallback callback, void* arg) {
  return registerPush(*d_, &CallbackSlots::roadPoint, &CallbackSlots::roadPointArg, callback, arg);
}

int ServiceInterface::robotServiceRegisterRealTimeEndSpeedCallback(RealTimeEndSpeedCallback callback, void* arg) {
  return registerPush(*d_, &CallbackSlots::endSpeed, &CallbackSlots::endSpeedArg, callback, arg);
}

int ServiceInterface::robotServiceRegisterRobotEventInfoCallback(RobotEventCallback callback, void* arg) {
  if (d_->owner.inherited()) return LegacySocketDisconnect;  // before the lock: see OwnerProcess
  std::lock_guard<std::mutex> lock(d_->slotsLock);
  d_->slots.robotEvent = callback;
  // Clearing the callback also clears its argument, so a later registration never receives a stale
  // one.
  d_->slots.robotEventArg = callback ? arg : nullptr;
  return 0;
}

int ServiceInterface::robotServiceRegisterMovepStepNumNotifyCallback(MovepStepNumNotifyCallback callback, void* arg) {
  if (d_->owner.inherited()) return LegacySocketDisconnect;  // before the lock: see OwnerProcess
  // A null callback is ignored: the step callback already registered stays in place.
  if (!callback) return 0;
  std::lock_guard<std::mutex> lock(d_->slotsLock);
  d_->slots.movepStep = callback;
  d_->slots.movepStepArg = arg;
  return 0;
}

int ServiceInterface::robotServiceRegisterLogPrintCallback(RobotLogPrintCallback callback, void* arg) {
  // Returns 10002 before anything is changed, and the log handler already set stays.
  if (!callback) return 10002;
  return guarded([&] {
    // The bridge holds copies only: it stays safe on a client that outlives this service.
    d_->rpcClient->setLogHandler([callback, arg](int level, const char*, int, const std::string& text) {
      callback(legacyLogLevel(level), text.c_str(), arg);
    });
    d_->logBridgeSet = true;
    return 0;
  });
}

namespace {
int setPush(ServiceInterface::Impl& d, bool enable) {
  if (d.owner.inherited()) return LegacySocketDisconnect;  // before the lock: see OwnerProcess
  std::lock_guard<std::mutex> lock(d.slotsLock);
  // The three push setters share this one flag, so disabling any of them stops all three pushes.
  d.slots.pushEnabled = enable;
  return 0;
}
}  // namespace

int ServiceInterface::robotServiceSetRealTimeJointStatusPush(bool enable) { return setPush(*d_, enable); }
int ServiceInterface::robotServiceSetRealTimeRoadPointPush(bool enable) { return setPush(*d_, enable); }
int ServiceInterface::robotServiceSetRealTimeEndSpeedPush(bool enable) { return setPush(*d_, enable); }

}  // namespace kivo_robot_namespace
