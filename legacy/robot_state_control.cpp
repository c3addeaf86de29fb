// Robot state queries, control commands and tool parameters.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "finite_values.h"
#include "service_impl.h"
#include "zarn/common_interface/force_control.h"
#include "zarn/common_interface/motion_control.h"
#include "zarn/common_interface/robot_config.h"
#include "zarn/common_interface/robot_manage.h"
#include "zarn/common_interface/robot_state.h"
#include "zarn/common_interface/runtime_machine.h"
#include "zarn/common_interface/safety_parameters.h"
#include "zarn/common_interface/system_info.h"

namespace kivo_robot_namespace {

using zarn::common_interface::OperationalModeType;
using zarn::common_interface::RobotModeType;
using zarn::common_interface::RuntimeState;
using zarn::common_interface::SafetyModeType;

namespace {

// The first nonzero of controller answers given in call order.
int firstFailure(std::initializer_list<int> results) {
  // For example, {0, 5, 7} gives 5 and {0, 0} gives 0. Every listed call has already run before
  // this function sees its result.
  for (int r : results)
    if (r != 0) return r;
  return 0;
}

// The smallest length of the lists: the joints a query can fill.
size_t jointsHeld(std::initializer_list<const std::vector<double>*> lists) {
  // The count starts at SIZE_MAX, so an empty list returns SIZE_MAX. For example, lists of sizes
  // 6, 6 and 4 give 4.
  size_t n = SIZE_MAX;
  for (const auto* l : lists) n = std::min(n, l->size());
  return n;
}

// Copies `text` into a fixed character field, always NUL-terminated.
template <size_t N>
void copyText(char (&field)[N], const std::string& text) {
  // The "%s" format keeps a percent sign in text from being read as a directive; longer text is
  // cut to N - 1 characters.
  std::snprintf(field, N, "%s", text.c_str());
}

template <size_t N>
void copyNumber(char (&field)[N], int value) {
  // The number is written in decimal and cut to N - 1 characters when the field is too small.
  std::snprintf(field, N, "%d", value);
}

}  // namespace

// ---- State queries ----

int ServiceInterface::robotServiceGetJointPositionLimit(JointRangeOfMotion& range) {
  return guarded([&] {
    auto config = d_->robot()->getRobotConfig();
    const auto mins = config->getJointMinPositions();
    const auto maxs = config->getJointMaxPositions();
    // Both lists are checked before the loop, so a short list throws 10010 and range keeps all its
    // old values.
    requireLength(mins, 6);
    requireLength(maxs, 6);
    for (int i = 0; i < 6; ++i) range.ranges[i] = {mins[i], maxs[i]};
    return 0;
  });
}

int ServiceInterface::robotServerGetToolForceSensorData(ForceSensorData& data) {
  // The six force values go straight into data.values through the call below.
  return robotServiceGetRealtimeForceData(data.values);
}

int ServiceInterface::robotServiceGetRealtimeForceData(double* values) {
  // A null array returns -1 without contacting the controller.
  if (values == nullptr) return -1;
  return guarded([&] {
    const auto forces = d_->robot()->getRobotState()->getTcpForceSensors();
    requireLength(forces, 6);
    // Only the first six values are copied; any further ones are ignored.
    std::copy(forces.begin(), forces.begin() + 6, values);
    return 0;
  });
}

int ServiceInterface::robotServiceGetJointAngleInfo(JointParam& joints) {
  return guarded([&] {
    const auto q = d_->robot()->getRobotState()->getJointPositions();
    requireLength(q, 6);
    std::copy(q.begin(), q.begin() + 6, joints.jointAngles);
    return 0;
  });
}

int ServiceInterface::robotServiceGetCurrentWaypointInfo(wayPoint_S& waypoint) {
  JointParam joints{};
  // Any failure, including a mapped exception code, is reported as LegacyInternalVariableError,
  // and the original code is not passed on.
  if (robotServiceGetJointAngleInfo(joints) != 0) {
    printOut("get joint angle error!");
    return LegacyInternalVariableError;
  }
  // The waypoint's content comes entirely from forward kinematics of the six angles just read.
  return robotServiceRobotFk(joints.jointAngles, 6, waypoint);
}

int ServiceInterface::robotServiceGetRobotDiagnosisInfo(RobotDiagnosis& diagnosis) {
  return guarded([&] {
    auto robot = d_->robot();
    auto state = robot->getRobotState();
    diagnosis.robotCurrent = toFloat(state->getRobotCurrent());
    diagnosis.robotVoltage = toFloat(state->getRobotVoltage());
    diagnosis.controlBoxTemperature = truncateTo<uint8_t>(state->getControlBoxTemperature());
    diagnosis.freedriveEnabled = robot->getRobotManage()->isFreedriveEnabled() ? 1 : 0;
    const SafetyModeType safety = state->getSafetyModeType();
    diagnosis.robotEmergencyStop = safety == SafetyModeType::RobotEmergencyStop ? 1 : 0;
    diagnosis.systemEmergencyStop = safety == SafetyModeType::SystemEmergencyStop ? 1 : 0;
    const int mode = static_cast<int>(state->getRobotModeType());
    // Powered means the mode's numeric value lies between PowerOn and Running inclusive, so this
    // depends on the order of RobotModeType.
    const bool powered = mode >= static_cast<int>(RobotModeType::PowerOn) && mode <= static_cast<int>(RobotModeType::Running);
    diagnosis.armPowered = powered ? 1 : 0;
    // The brakes count as released only in BackDrive and Running.
    diagnosis.brakeReleased =
        mode == static_cast<int>(RobotModeType::BackDrive) || mode == static_cast<int>(RobotModeType::Running) ? 1 : 0;
    return 0;
  });
}

int ServiceInterface::robotServiceGetRobotJointStatus(JointStatus* status, int count) {
  if (status == nullptr) return -1;
  return guarded([&] {
    auto state = d_->robot()->getRobotState();
    const auto current = state->getJointCurrents();
    const auto speed = state->getJointSpeeds();
    const auto position = state->getJointPositions();
    const auto voltage = state->getJointVoltages();
    const auto temperature = state->getJointTemperatures();
    const auto targetCurrent = state->getJointTargetCurrents();
    const auto targetSpeed = state->getJointTargetSpeeds();
    const auto targetPosition = state->getJointTargetPositions();
    const size_t held = jointsHeld({&current, &speed, &position, &voltage, &temperature, &targetCurrent,
                                    &targetSpeed, &targetPosition});
    // A count of zero or less fills nothing but still returns 0; otherwise the count is the
    // smaller of count and the shortest list. For example, a count of 6 with one list of 4 fills
    // four entries and leaves the 5th and 6th untouched.
    const size_t n = count > 0 ? std::min(static_cast<size_t>(count), held) : 0;
    for (size_t i = 0; i < n; ++i) {
      JointStatus& s = status[i];
      s.jointCurrent = truncateTo<int32_t>(current[i]);
      s.jointSpeed = truncateTo<int32_t>(speed[i]);
      s.jointPosition = toFloat(position[i]);
      s.jointVoltage = toFloat(voltage[i]);
      s.jointTemperature = toFloat(temperature[i]);
      s.targetCurrent = truncateTo<int32_t>(targetCurrent[i]);
      s.targetSpeed = toFloat(targetSpeed[i]);
      s.targetPosition = toFloat(targetPosition[i]);
    }
    return 0;
  });
}

int ServiceInterface::robotServiceGetJointCommonData(JointCommonData* data, int count) {
  if (data == nullptr) return -1;
  // A count of zero or less returns LegacyNotSupported before any controller call.
  if (count <= 0) return LegacyNotSupported;
  return guarded([&] {
    auto robot = d_->robot();
    auto state = robot->getRobotState();
    auto config = robot->getRobotConfig();
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
      // Every value is read again for each joint; a joint the lists do not hold ends the fill.
      const auto current = state->getJointCurrents();
      const auto temperature = state->getJointTemperatures();
      const auto servo = state->getJointServoMode();
      const auto targetCurrent = state->getJointTargetCurrents();
      const auto targetSpeed = state->getJointTargetSpeeds();
      const auto targetPosition = state->getJointTargetPositions();
      const auto maxSpeed = config->getJointMaxSpeeds();
      const auto maxAcc = config->getJointMaxAccelerations();
      const auto minPos = config->getJointMinPositions();
      const auto maxPos = config->getJointMaxPositions();
      // The servo list is checked on its own, outside jointsHeld. Entries filled on earlier passes
      // stay written when the loop breaks.
      if (servo.size() <= i || jointsHeld({&current, &temperature, &targetCurrent, &targetSpeed, &targetPosition,
                                           &maxSpeed, &maxAcc, &minPos, &maxPos}) <= i)
        break;
      JointCommonData& c = data[i];
      c.jointCurrent = truncateToLow16(current[i]);
      c.jointTemperature = truncateToLow16(temperature[i]);
      c.servoMode = static_cast<uint16_t>(static_cast<int>(servo[i]));  // -1 gives 65535
      c.targetCurrent = truncateTo<int32_t>(targetCurrent[i]);
      c.targetSpeed = truncateTo<int32_t>(targetSpeed[i]);
      c.targetPosition = truncateTo<int32_t>(targetPosition[i]);
      c.maxSpeed = truncateToLow16(maxSpeed[i]);
      c.maxAcceleration = truncateToLow16(maxAcc[i]);
      c.minPosition = truncateTo<int32_t>(minPos[i]);
      c.maxPosition = truncateTo<int32_t>(maxPos[i]);
    }
    // The result is LegacyNotSupported even after entries were filled, the same code as a count of
    // zero or less.
    return static_cast<int>(LegacyNotSupported);
  });
}

int ServiceInterface::robotServiceGetIsRealRobotExist(bool& exists) {
  return guarded([&] {
    // Any mode other than Disconnected counts as an existing arm.
    exists = d_->robot()->getRobotState()->getRobotModeType() != RobotModeType::Disconnected;
    return 0;
  });
}

int ServiceInterface::robotServiceGetRobotCurrentState(RobotState& state) {
  return guarded([&] {
    // Only these eight states are listed. A status outside them leaves state unchanged and still
    // returns 0.
    switch (d_->rpcClient->getRuntimeMachine()->getStatus()) {
      case RuntimeState::Running:
      case RuntimeState::Retracting:
      case RuntimeState::Pausing:
      case RuntimeState::Stepping: state = RuntimeRunning; break;
      case RuntimeState::Paused:
      case RuntimeState::Stopping: state = RuntimePaused; break;
      case RuntimeState::Stopped:
      case RuntimeState::Aborting: state = RuntimeStopped; break;
    }
    return 0;
  });
}

int ServiceInterface::robotServiceGetRobotCollisionCurrentService(int& level) {
  return guarded([&] {
    const int answer = d_->robot()->getRobotConfig()->getCollisionLevel();
    // The answer is kept in collisionLevel as well as being returned to the caller.
    d_->collisionLevel = answer;
    level = answer;
    return 0;
  });
}

int ServiceInterface::robotServiceGetRobotWorkMode(RobotWorkMode& mode) {
  return guarded([&] {
    mode = d_->robot()->getRobotManage()->isSimulationEnabled() ? WorkModeSimulation : WorkModeReal;
    return 0;
  });
}

int ServiceInterface::robotServiceGetBoardFirmwareUpdateResultService(bool& updated) {
  return guarded([&] {
    // firmwareUpdate is called with an empty string, and any nonzero answer is reported as
    // updated.
    updated = d_->robot()->getRobotConfig()->firmwareUpdate("") != 0;
    return 0;
  });
}

int ServiceInterface::robotServiceGetServerVersionInfo(std::string& version) {
  return guarded([&] {
    // The numeric version code is returned as decimal text.
    version = std::to_string(d_->rpcClient->getSystemInfo()->getControlSoftwareVersionCode());
    return 0;
  });
}

int ServiceInterface::robotServiceGetRobotDevInfoService(RobotDevInfo& info) {
  // robotKind is set before the guarded block, so it is 0 even when the query fails.
  info.robotKind = 0;
  return guarded([&] {
    auto robot = d_->robot();
    auto config = robot->getRobotConfig();
    auto state = robot->getRobotState();
    const std::string type = config->getRobotType();
    const std::string subType = config->getRobotSubType();
    const std::vector<int> jointFirmware = state->getJointFirmwareVersions();
    const std::vector<int> jointHardware = state->getJointHardwareVersions();
    const int toolFirmware = state->getToolFirmwareVersion();
    const int toolHardware = state->getToolHardwareVersion();
    // Every value was read before this first write, so a failure while reading leaves all the text
    // fields of info untouched.
    copyText(info.robotType, type);
    copyText(info.robotSubType, subType);
    for (size_t i = 0; i < 6; ++i) {
      // Joints the controller does not report get the empty text.
      if (i < jointFirmware.size()) copyNumber(info.jointFirmwareVersion[i], jointFirmware[i]);
      else copyText(info.jointFirmwareVersion[i], "");
      // For example, a controller that reports four joints leaves joints 5 and 6 with empty
      // firmware and hardware texts.
      if (i < jointHardware.size()) copyNumber(info.jointHardwareVersion[i], jointHardware[i]);
      else copyText(info.jointHardwareVersion[i], "");
    }
    copyNumber(info.toolFirmwareVersion, toolFirmware);
    copyNumber(info.toolHardwareVersion, toolHardware);
    return 0;
  });
}

int ServiceInterface::robotServiceGetToolDynamicsParam(ToolDynamicsParam& dynamics) {
  // This returns the cached copy from the last accepted setter; the controller is not queried.
  dynamics = d_->toolDynamics;
  return 0;
}

// ---- Control commands ----

int ServiceInterface::robotServiceSetRobotOrpeStop(uint8_t command) {
  // Command 1 stops and 2 starts; any other value returns -1 without any call.
  if (command != 1 && command != 2) return -1;
  return guarded([&] {
    auto runtime = d_->rpcClient->getRuntimeMachine();
    return command == 1 ? runtime->stop() : runtime->start();
  });
}

int ServiceInterface::robotServiceSetRobotOrpePause(uint8_t command) {
  // Command 1 pauses and 2 resumes; any other value returns -1.
  if (command != 1 && command != 2) return -1;
  return guarded([&] {
    auto runtime = d_->rpcClient->getRuntimeMachine();
    return command == 1 ? runtime->pause() : runtime->resume();
  });
}

int ServiceInterface::robotServiceCollisionRecover() {
  return guarded([&] { return d_->robot()->getRobotManage()->setUnlockProtectiveStop(); });
}

int ServiceInterface::robotServiceReleaseBrake() {
  return guarded([&] { return d_->robot()->getRobotManage()->releaseRobotBrake(); });
}

int ServiceInterface::robotServicePowerControl(bool on) {
  return guarded([&] {
    auto manage = d_->robot()->getRobotManage();
    return on ? manage->poweron() : manage->poweroff();
  });
}

int ServiceInterface::robotServiceSetRobotCollisionClass(int level, CollisionMode mode) {
  // A level outside 0 to 31 returns LegacyFailed, and nothing is sent or stored.
  if (level < 0 || level > 31) return LegacyFailed;
  return guarded([&] {
    auto config = d_->robot()->getRobotConfig();
    // collisionLevel is updated before the controller calls, so it holds the new level even when
    // either call fails.
    d_->collisionLevel = level;
    const int levelResult = config->setCollisionLevel(level);
    // Any mode other than CollisionStopType2 sends stop type 1. Both calls run even if the first
    // fails, and the level's failure is the one reported.
    const int stopResult = config->setCollisionStopType(mode == CollisionStopType2 ? 2 : 1);
    return firstFailure({levelResult, stopResult});
  });
}

int ServiceInterface::robotServiceSetRobotCollisionClass(int level) {
  // This overload does no range check, and the stop type is left as it was.
  return guarded([&] {
    auto config = d_->robot()->getRobotConfig();
    d_->collisionLevel = level;
    return config->setCollisionLevel(level);
  });
}

int ServiceInterface::robotServiceSetRobotWorkMode(RobotWorkMode mode) {
  // Any other mode value returns 0 without sending anything.
  if (mode != WorkModeSimulation && mode != WorkModeReal) return 0;
  return guarded([&] { return d_->robot()->getRobotManage()->setSim(mode == WorkModeSimulation); });
}

int ServiceInterface::robotServiceScriptRunSetSpeedLimitPercent(double percent) {
  // The percent becomes a fraction, so 50 sends 0.5; the value is not range-checked.
  return guarded([&] { return d_->robot()->getMotionControl()->setSpeedFraction(percent / 100); });
}

int ServiceInterface::robotServiceEnableRegulateSpeedMode(bool enable) {
  // Disabling returns 0 at once, and the speed fraction set by an earlier enable stays in place.
  if (!enable) return 0;
  return guarded([&] {
    auto robot = d_->robot();
    const auto speeds = robot->getRobotState()->getJointSpeeds();
    requireLength(speeds, 1);
    const double s = speeds[0];
    double limit = 0.0;
    // The limit is the third double in the cache's raw bytes, at byte offset 16. For example, a
    // limit of 2.0 with joint 1 at speed 1.0 sends a fraction of 0.5, and a speed above the limit
    // is refused.
    std::memcpy(&limit, d_->regulateSpeedModeCache.data + 2 * sizeof(double), sizeof(double));
    // A limit that is not positive (or NaN) would send a NaN or infinite fraction.
    if (!(limit > 0.0) || limit < s || !std::isfinite(s / limit)) return static_cast<int>(LegacyParameterError);
    return robot->getMotionControl()->setSpeedFraction(s / limit);
  });
}

int ServiceInterface::robotServiceUpdateRobotBoardFirmware(update_board_firmware_cmd, void*, uint16_t) {
  // The command, buffer and length arguments are ignored.
  return guarded([&] { return d_->robot()->getRobotConfig()->firmwareUpdate(""); });
}

int ServiceInterface::robotServiceSetRobotSafetyConfig(const RobotSafetyConfig& config) {
  // Only params[0] is filled; the other entries stay value-initialised.
  zarn::common_interface::RobotSafetyParameterRange range{};
  auto& p = range.params[0];
  // One qdmax entry is added per element of config.levels, in order.
  for (uint16_t level : config.levels) p.qdmax.push_back(static_cast<float>(level));
  p.tcp_speed = static_cast<float>(config.valueA);
  p.tcp_force = static_cast<float>(config.valueB);
  p.momentum = static_cast<float>(config.limits[0]);
  p.power = static_cast<float>(config.limits[1]);
  // operationalMode 0 gives Disabled, 2 gives Manual, and any other value gives Automatic.
  OperationalModeType mode = OperationalModeType::Automatic;
  if (config.operationalMode == 0) mode = OperationalModeType::Disabled;
  if (config.operationalMode == 2) mode = OperationalModeType::Manual;
  return guarded([&] {
    auto robot = d_->robot();
    // Both calls are made before firstFailure chooses a result, so the mode is set even when the
    // confirmation failed.
    const int confirmed = robot->getRobotConfig()->confirmSafetyParameters(range);
    const int modeSet = robot->getRobotManage()->setOperationalMode(mode);
    return firstFailure({confirmed, modeSet});
  });
}

int ServiceInterface::rootServiceRobotControl(RobotControlCommand command) {
  switch (static_cast<int>(command)) {
    // These commands are accepted without effect. Commands 8/9 and 12/13 only set or clear the two
    // local startup flags, and any unlisted value returns -1.
    case 2: case 3: case 6: case 7: case 10: case 11: case 14: case 15: case 37:
      return 0;
    case 8: d_->startupFlagA = 1; return 0;
    case 9: d_->startupFlagA = 0; return 0;
    case 12: d_->startupFlagB = 1; return 0;
    case 13: d_->startupFlagB = 0; return 0;
    case 0: return robotServiceReleaseBrake();
    case 1: {
      // The brakes are locked even when the stop was refused.
      const int stopped = robotMoveFastStop();
      const int locked = guarded([&] { return d_->robot()->getRobotManage()->lockRobotBrake(); });
      // When both steps fail, the stop's code is the one returned.
      return firstFailure({stopped, locked});
    }
    case 4: return guarded([&] { return d_->robot()->getForceControl()->fcDisable(); });
    case 5: return guarded([&] { return d_->robot()->getForceControl()->fcEnable(); });
    case 21: return guarded([&] { return d_->robot()->getRobotManage()->freedrive(true); });
    case 22: return guarded([&] { return d_->robot()->getRobotManage()->freedrive(false); });
    case 36: return guarded([&] { return d_->robot()->getRobotManage()->poweroff(); });
    // Command 40 sends stop type 2 and command 41 sends stop type 0.
    case 40: return guarded([&] { return d_->robot()->getRobotConfig()->setCollisionStopType(2); });
    case 41: return guarded([&] { return d_->robot()->getRobotConfig()->setCollisionStopType(0); });
    default: return -1;
  }
}

// ---- Tool parameters ----

int ServiceInterface::robotServiceSetToolKinematicsParam(const ToolInEndDesc& tool) {
  // A non-finite tool is refused before any controller call and is not stored.
  if (!finite_values::allFinite(tool)) return LegacySendRequestError;
  return guarded([&] {
    auto robot = d_->robot();
    const Rpy r = oriToRpy(tool.orientation);
    // The orientation is sent as roll, pitch and yaw. The call's own result is not used; success
    // is judged by the polling below.
    robot->getRobotConfig()->setTcpOffset({tool.position.x, tool.position.y, tool.position.z, r.rx, r.ry, r.rz});
    // The tool is stored before any confirmation, so the getter returns it even when this call
    // ends with -1.
    d_->toolKinematics = tool;
    auto runtime = d_->rpcClient->getRuntimeMachine();
    // The loop checks up to seven times with 5 ms sleeps between checks, about 35 ms in all. It
    // succeeds only when the execution status names setTcpOffset and FINISHED; otherwise it
    // returns -1.
    for (int poll = 0; poll < 7; ++poll) {
      const auto status = runtime->getExecutionStatus();
      if (std::get<0>(status) == "setTcpOffset" && std::get<1>(status) == "FINISHED") return 0;
      d_->sleepFor(std::chrono::milliseconds(5));
    }
    return -1;
  });
}

int ServiceInterface::robotServiceSetNoneToolKinematicsParam() {
  // Six zeros clear the offset on the controller, while the stored toolKinematics keeps its old
  // value.
  return guarded([&] { return d_->robot()->getRobotConfig()->setTcpOffset(std::vector<double>(6, 0.0)); });
}

int ServiceInterface::robotServiceSetToolDynamicsParam(const ToolDynamicsParam& dynamics) {
  // Refused before it is kept: the query would hand the NaN back as the tool's dynamics.
  if (!finite_values::allFinite(dynamics)) return LegacySendRequestError;
  // The dynamics are stored before the controller call, so they are kept even when setPayload
  // fails.
  d_->toolDynamics = dynamics;
  // The first six inertia values are copied into the vector that is sent.
  const std::vector<double> inertia(dynamics.toolInertia.values, dynamics.toolInertia.values + 6);
  return guarded([&] {
    return d_->robot()->getRobotConfig()->setPayload(
        dynamics.payload, {dynamics.positionX, dynamics.positionY, dynamics.positionZ}, {0, 0, 0}, inertia);
  });
}

int ServiceInterface::robotServiceSetNoneToolDynamicsParam() {
  return guarded([&] {
    // The controller gets zero mass and inertia, while the cached toolDynamics keeps its last
    // value.
    return d_->robot()->getRobotConfig()->setToolInertial(0.0, {0, 0, 0}, std::vector<double>(6, 0.0));
  });
}

}  // namespace kivo_robot_namespace
