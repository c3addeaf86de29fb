/*
 * Reads live robot state through remote calls on d_, each named after its method: joint values,
 * TCP and base measurements, force sensors, electrical readings, modes and hardware identity. Only
 * getJointPositionsHistory and getTcpForceSensorStatus send arguments. Plain values go through
 * call. Enum-valued results go through callWith with one of two local converters, enumList for
 * arrays and enumValue for single names, plus a fallback value. Each call asks the server again,
 * with nothing cached.
 */
#include "zarn/common_interface/robot_state.h"

#include "jsonrpc_client/interface_record.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::call;
using jsonrpc_client::callWith;
using Doubles = std::vector<double>;
using Ints = std::vector<int>;
using Strings = std::vector<std::string>;

namespace {

// An array of enum names, element by element; an unknown element gives the table's first
// entry, and only a result that is not an array fails.
template <typename E>
std::vector<E> enumList(const nlohmann::json& j) {
  // toVector applies the lambda to each array entry, so the enum's from_json decides every
  // element.
  return jsonrpc_client::toVector<E>(j, [](const nlohmann::json& e) { return e.get<E>(); });
}

// One enum name; anything that names no entry gives the table's first entry.
template <typename E>
E enumValue(const nlohmann::json& j) {
  // A named function so it can be passed to callWith the same way enumList is.
  return j.get<E>();
}

}  // namespace

// Joint state

std::vector<JointStateType> RobotState::getJointState() {
  // The fallback is six Idle entries, fixed in size and not derived from any reply.
  return callWith(d_, "getJointState", {}, enumList<JointStateType>,
                  std::vector<JointStateType>(6, JointStateType::Idle));
}
std::vector<JointServoModeType> RobotState::getJointServoMode() {
  // Same pattern as getJointState, with six Unknown entries as fallback.
  return callWith(d_, "getJointServoMode", {}, enumList<JointServoModeType>,
                  std::vector<JointServoModeType>(6, JointServoModeType::Unknown));
}
Doubles RobotState::getJointPositions() { return call<Doubles>(d_, "getJointPositions"); }
// steps goes out as a plain int; the history comes back as one flat vector of doubles.
Doubles RobotState::getJointPositionsHistory(int steps) {
  return call<Doubles>(d_, "getJointPositionsHistory", {{"steps", steps}});
}
Doubles RobotState::getJointSpeeds() { return call<Doubles>(d_, "getJointSpeeds"); }
Doubles RobotState::getJointAccelerations() { return call<Doubles>(d_, "getJointAccelerations"); }
Doubles RobotState::getJointTorqueSensors() { return call<Doubles>(d_, "getJointTorqueSensors"); }
Doubles RobotState::getJointContactTorques() { return call<Doubles>(d_, "getJointContactTorques"); }
Doubles RobotState::getJointGravityTorques() { return call<Doubles>(d_, "getJointGravityTorques"); }
Doubles RobotState::getJointCurrents() { return call<Doubles>(d_, "getJointCurrents"); }
Doubles RobotState::getJointVoltages() { return call<Doubles>(d_, "getJointVoltages"); }
Doubles RobotState::getJointTemperatures() { return call<Doubles>(d_, "getJointTemperatures"); }
// Target joint values are separate remote methods from the measured ones above.
Doubles RobotState::getJointTargetPositions() { return call<Doubles>(d_, "getJointTargetPositions"); }
Doubles RobotState::getJointTargetSpeeds() { return call<Doubles>(d_, "getJointTargetSpeeds"); }
Doubles RobotState::getJointTargetAccelerations() { return call<Doubles>(d_, "getJointTargetAccelerations"); }
Doubles RobotState::getJointTargetTorques() { return call<Doubles>(d_, "getJointTargetTorques"); }
Doubles RobotState::getJointTargetCurrents() { return call<Doubles>(d_, "getJointTargetCurrents"); }

// TCP, elbow and base values

Doubles RobotState::getTcpPose() { return call<Doubles>(d_, "getTcpPose"); }
Doubles RobotState::getActualTcpOffset() { return call<Doubles>(d_, "getActualTcpOffset"); }
Doubles RobotState::getTargetTcpPose() { return call<Doubles>(d_, "getTargetTcpPose"); }
Doubles RobotState::getToolPose() { return call<Doubles>(d_, "getToolPose"); }
Doubles RobotState::getTcpSpeed() { return call<Doubles>(d_, "getTcpSpeed"); }
Doubles RobotState::getTcpForce() { return call<Doubles>(d_, "getTcpForce"); }
// The request string repeats the method name exactly as spelled, so renaming the method must leave
// the string unchanged.
Doubles RobotState::getElbowPosistion() { return call<Doubles>(d_, "getElbowPosistion"); }
Doubles RobotState::getElbowVelocity() { return call<Doubles>(d_, "getElbowVelocity"); }
Doubles RobotState::getBaseForce() { return call<Doubles>(d_, "getBaseForce"); }
Doubles RobotState::getTcpTargetPose() { return call<Doubles>(d_, "getTcpTargetPose"); }
Doubles RobotState::getTcpTargetSpeed() { return call<Doubles>(d_, "getTcpTargetSpeed"); }
Doubles RobotState::getTcpTargetForce() { return call<Doubles>(d_, "getTcpTargetForce"); }

// Force sensors

Doubles RobotState::getTcpForceSensors() { return call<Doubles>(d_, "getTcpForceSensors"); }
Doubles RobotState::getBaseForceSensor() { return call<Doubles>(d_, "getBaseForceSensor"); }
// The name is sent as given and the reply read as a bool.
bool RobotState::getTcpForceSensorStatus(const std::string& name) {
  return call<bool>(d_, "getTcpForceSensorStatus", {{"name", name}});
}

// Electrical and thermal values

double RobotState::getRobotCurrent() { return call<double>(d_, "getRobotCurrent"); }
double RobotState::getRobotVoltage() { return call<double>(d_, "getRobotVoltage"); }
double RobotState::getMainCurrent() { return call<double>(d_, "getMainCurrent"); }
double RobotState::getMainVoltage() { return call<double>(d_, "getMainVoltage"); }
double RobotState::getControlBoxTemperature() { return call<double>(d_, "getControlBoxTemperature"); }
double RobotState::getControlBoxHumidity() { return call<double>(d_, "getControlBoxHumidity"); }

// Modes and status

RobotModeType RobotState::getRobotModeType() {
  // NoController is given as the fallback.
  return callWith(d_, "getRobotModeType", {}, enumValue<RobotModeType>, RobotModeType::NoController);
}
SafetyModeType RobotState::getSafetyModeType() {
  // Undefined is given as the fallback.
  return callWith(d_, "getSafetyModeType", {}, enumValue<SafetyModeType>, SafetyModeType::Undefined);
}
bool RobotState::isPowerOn() { return call<bool>(d_, "isPowerOn"); }
bool RobotState::isSteady() { return call<bool>(d_, "isSteady"); }
bool RobotState::isCollisionOccurred() { return call<bool>(d_, "isCollisionOccurred"); }
bool RobotState::isWithinSafetyLimits() { return call<bool>(d_, "isWithinSafetyLimits"); }
bool RobotState::isTeachPendantEnabled() { return call<bool>(d_, "isTeachPendantEnabled"); }
bool RobotState::isToolFlangeEnabled() { return call<bool>(d_, "isToolFlangeEnabled"); }
// Both values are read as plain ints.
int RobotState::getToolCommMode() { return call<int>(d_, "getToolCommMode"); }
int RobotState::getSlowDownLevel() { return call<int>(d_, "getSlowDownLevel"); }

// Hardware and firmware identity

Ints RobotState::getJointHardwareVersions() { return call<Ints>(d_, "getJointHardwareVersions"); }
Ints RobotState::getJointFirmwareVersions() { return call<Ints>(d_, "getJointFirmwareVersions"); }
Strings RobotState::getJointUniqueIds() { return call<Strings>(d_, "getJointUniqueIds"); }
// Each board has its own hardware, firmware and id calls with the same shapes.
int RobotState::getMasterBoardHardwareVersion() { return call<int>(d_, "getMasterBoardHardwareVersion"); }
int RobotState::getMasterBoardFirmwareVersion() { return call<int>(d_, "getMasterBoardFirmwareVersion"); }
std::string RobotState::getMasterBoardUniqueId() { return call<std::string>(d_, "getMasterBoardUniqueId"); }
int RobotState::getSlaveBoardHardwareVersion() { return call<int>(d_, "getSlaveBoardHardwareVersion"); }
int RobotState::getSlaveBoardFirmwareVersion() { return call<int>(d_, "getSlaveBoardFirmwareVersion"); }
std::string RobotState::getSlaveBoardUniqueId() { return call<std::string>(d_, "getSlaveBoardUniqueId"); }
int RobotState::getToolHardwareVersion() { return call<int>(d_, "getToolHardwareVersion"); }
int RobotState::getToolFirmwareVersion() { return call<int>(d_, "getToolFirmwareVersion"); }
std::string RobotState::getToolUniqueId() { return call<std::string>(d_, "getToolUniqueId"); }
int RobotState::getPedestalHardwareVersion() { return call<int>(d_, "getPedestalHardwareVersion"); }
int RobotState::getPedestalFirmwareVersion() { return call<int>(d_, "getPedestalFirmwareVersion"); }
std::string RobotState::getPedestalUniqueId() { return call<std::string>(d_, "getPedestalUniqueId"); }

}  // namespace common_interface
}  // namespace zarn
