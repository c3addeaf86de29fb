/*
 * Reads and writes robot configuration through the same remote-call helpers on d_. Each getter
 * sends only a method name, each setter sends one JSON object keyed by its parameter names, and
 * the reply is decoded into the declared type. Every set method returns the int the server sends
 * back, while a few checks return bool. getFirmwareUpdateProcess and getSafeguardStopType go
 * through callWith, giving a converter of their own and a fallback value. Nothing is cached, so
 * each getter asks the server again.
 */
#include "zarn/common_interface/robot_config.h"

#include "jsonrpc_client/config_json.h"
#include "jsonrpc_client/interface_record.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::call;
using jsonrpc_client::callWith;
using Doubles = std::vector<double>;
using Strings = std::vector<std::string>;
using KinematicsMap = std::unordered_map<std::string, Doubles>;
using Payload = std::tuple<double, Doubles, Doubles, Doubles>;

// Identity, model, kinematics and base

std::string RobotConfig::getName() { return call<std::string>(d_, "getName"); }
// The count comes straight from the reply; vectors returned elsewhere in this file are not resized
// or checked against it.
int RobotConfig::getDof() { return call<int>(d_, "getDof"); }
double RobotConfig::getCycletime() { return call<double>(d_, "getCycletime"); }
std::string RobotConfig::getRobotType() { return call<std::string>(d_, "getRobotType"); }
std::string RobotConfig::getRobotSubType() { return call<std::string>(d_, "getRobotSubType"); }
std::string RobotConfig::getControlBoxType() { return call<std::string>(d_, "getControlBoxType"); }
// The four default speed and acceleration getters are read-only calls with no arguments, each
// decoded as one double.
double RobotConfig::getDefaultJointSpeed() { return call<double>(d_, "getDefaultJointSpeed"); }
double RobotConfig::getDefaultJointAcc() { return call<double>(d_, "getDefaultJointAcc"); }
double RobotConfig::getDefaultToolSpeed() { return call<double>(d_, "getDefaultToolSpeed"); }
double RobotConfig::getDefaultToolAcc() { return call<double>(d_, "getDefaultToolAcc"); }

// real is sent as a JSON boolean; the reply is decoded into an unordered_map, so entries carry no
// order.
KinematicsMap RobotConfig::getKinematicsParam(bool real) {
  return call<KinematicsMap>(d_, "getKinematicsParam", {{"real", real}});
}
// Returns the same map shape as getKinematicsParam, keyed by name with a vector of doubles per
// entry.
KinematicsMap RobotConfig::getKinematicsCompensate(double ref_temperature) {
  return call<KinematicsMap>(d_, "getKinematicsCompensate", {{"ref_temperature", ref_temperature}});
}
// Takes the same map type that getKinematicsCompensate returns, so a read-modify-write round trip
// needs no conversion.
int RobotConfig::setKinematicsCompensate(const KinematicsMap& param) {
  // An empty map still goes out as "param": {}.
  return call<int>(d_, "setKinematicsCompensate", {{"param", param}});
}

// Both custom-parameter calls pass one string under "param"; its format is not parsed or checked
// here.
std::string RobotConfig::getHardwareCustomParameters(const std::string& param) {
  return call<std::string>(d_, "getHardwareCustomParameters", {{"param", param}});
}
int RobotConfig::setHardwareCustomParameters(const std::string& param) {
  return call<int>(d_, "setHardwareCustomParameters", {{"param", param}});
}
// Uses the same "param" key as the hardware setters but a different remote method.
int RobotConfig::setPersistentParameters(const std::string& param) {
  return call<int>(d_, "setPersistentParameters", {{"param", param}});
}
// Sends no arguments; the int reply is returned as is.
int RobotConfig::setRobotZero() { return call<int>(d_, "setRobotZero"); }
Doubles RobotConfig::getMountingPose() { return call<Doubles>(d_, "getMountingPose"); }
// The pose round-trips as a flat vector of doubles, the same type getMountingPose returns.
int RobotConfig::setMountingPose(const Doubles& pose) { return call<int>(d_, "setMountingPose", {{"pose", pose}}); }
// frame is sent as given; getRobotBaseParent reads the base's parent back as a string.
int RobotConfig::attachRobotBaseTo(const std::string& frame) {
  return call<int>(d_, "attachRobotBaseTo", {{"frame", frame}});
}
std::string RobotConfig::getRobotBaseParent() { return call<std::string>(d_, "getRobotBaseParent"); }
// Only enabling takes a group name; disableAxisGroup sends no arguments.
int RobotConfig::enableAxisGroup(const std::string& group_name) {
  return call<int>(d_, "enableAxisGroup", {{"group_name", group_name}});
}
int RobotConfig::disableAxisGroup() { return call<int>(d_, "disableAxisGroup"); }
// The fw string is sent as given; getFirmwareUpdateProcess reads a separate [text, number] pair,
// and nothing here links the two calls.
int RobotConfig::firmwareUpdate(const std::string& fw) { return call<int>(d_, "firmwareUpdate", {{"fw", fw}}); }

// Passes no arguments; the Result converter reads the two array elements by position.
std::tuple<std::string, double> RobotConfig::getFirmwareUpdateProcess() {
  // [text, number]; its fallback text is the plain three letters, unlike the string sample.
  return callWith(d_, "getFirmwareUpdateProcess", {}, jsonrpc_client::Result<std::tuple<std::string, double>>::from,
                  std::tuple<std::string, double>("str", 0.0));
}

// Tool, payload, frames, force sensors and damping

Doubles RobotConfig::getTcpOffset() { return call<Doubles>(d_, "getTcpOffset"); }
int RobotConfig::setTcpOffset(const Doubles& offset) { return call<int>(d_, "setTcpOffset", {{"offset", offset}}); }
// Decoded by position into one double and three vectors, while setPayload below sends its four
// values as named keys rather than an array.
Payload RobotConfig::getPayload() { return call<Payload>(d_, "getPayload"); }
int RobotConfig::setPayload(double m, const Doubles& cog, const Doubles& aom, const Doubles& inertia) {
  return call<int>(d_, "setPayload", {{"m", m}, {"cog", cog}, {"aom", aom}, {"inertia", inertia}});
}
// Uses keys com and inertial where setPayload uses cog and inertia; each string must match its own
// remote method, not the others.
int RobotConfig::setToolInertial(double m, const Doubles& com, const Doubles& inertial) {
  return call<int>(d_, "setToolInertial", {{"m", m}, {"com", com}, {"inertial", inertial}});
}
// Same shape as setToolInertial but sends cog instead of com.
int RobotConfig::attachWeldingGun(double m, const Doubles& cog, const Doubles& inertial) {
  return call<int>(d_, "attachWeldingGun", {{"m", m}, {"cog", cog}, {"inertial", inertial}});
}
Doubles RobotConfig::getGravity() { return call<Doubles>(d_, "getGravity"); }
int RobotConfig::setGravity(const Doubles& gravity) { return call<int>(d_, "setGravity", {{"gravity", gravity}}); }
// The work object is written through whatever to_json is in scope for WObjectData.
int RobotConfig::setWorkObjectData(const WObjectData& wobj) {
  return call<int>(d_, "setWorkObjectData", {{"wobj", wobj}});
}
// The pose is sent as a flat vector; the reply is read as a bool, not an int code.
bool RobotConfig::toolSpaceInRange(const Doubles& pose) { return call<bool>(d_, "toolSpaceInRange", {{"pose", pose}}); }
Strings RobotConfig::getTcpForceSensorNames() { return call<Strings>(d_, "getTcpForceSensorNames"); }
// The name is sent as given; nothing here checks it against getTcpForceSensorNames.
int RobotConfig::selectTcpForceSensor(const std::string& name) {
  return call<int>(d_, "selectTcpForceSensor", {{"name", name}});
}
std::string RobotConfig::getSelectedTcpForceSensorName() {
  return call<std::string>(d_, "getSelectedTcpForceSensorName");
}
bool RobotConfig::hasTcpForceSensor() { return call<bool>(d_, "hasTcpForceSensor"); }
Doubles RobotConfig::getTcpForceSensorPose() { return call<Doubles>(d_, "getTcpForceSensorPose"); }
// Pose and offset setters for the TCP sensor each take a flat vector that round-trips with its
// getter.
int RobotConfig::setTcpForceSensorPose(const Doubles& sensor_pose) {
  return call<int>(d_, "setTcpForceSensorPose", {{"sensor_pose", sensor_pose}});
}
Doubles RobotConfig::getTcpForceOffset() { return call<Doubles>(d_, "getTcpForceOffset"); }
int RobotConfig::setTcpForceOffset(const Doubles& force_offset) {
  return call<int>(d_, "setTcpForceOffset", {{"force_offset", force_offset}});
}
Strings RobotConfig::getBaseForceSensorNames() { return call<Strings>(d_, "getBaseForceSensorNames"); }
// Mirrors selectTcpForceSensor; the name is not checked against getBaseForceSensorNames here.
int RobotConfig::selectBaseForceSensor(const std::string& name) {
  return call<int>(d_, "selectBaseForceSensor", {{"name", name}});
}
bool RobotConfig::hasBaseForceSensor() { return call<bool>(d_, "hasBaseForceSensor"); }
Doubles RobotConfig::getBaseForceOffset() { return call<Doubles>(d_, "getBaseForceOffset"); }
int RobotConfig::setBaseForceOffset(const Doubles& force_offset) {
  return call<int>(d_, "setBaseForceOffset", {{"force_offset", force_offset}});
}
Doubles RobotConfig::getFreedriveDamp() { return call<Doubles>(d_, "getFreedriveDamp"); }
// Free-drive and hand-guide damping use the same "damp" key but separate remote methods.
int RobotConfig::setFreedriveDamp(const Doubles& damp) { return call<int>(d_, "setFreedriveDamp", {{"damp", damp}}); }
Doubles RobotConfig::getHandguidDamp() { return call<Doubles>(d_, "getHandguidDamp"); }
int RobotConfig::setHandguidDamp(const Doubles& damp) { return call<int>(d_, "setHandguidDamp", {{"damp", damp}}); }
Doubles RobotConfig::getHomePosition() { return call<Doubles>(d_, "getHomePosition"); }
// The key is "positions", plural, while the getter returns one flat vector.
int RobotConfig::setHomePosition(const Doubles& positions) {
  return call<int>(d_, "setHomePosition", {{"positions", positions}});
}

// Limits, safety and collision

Doubles RobotConfig::getJointMaxPositions() { return call<Doubles>(d_, "getJointMaxPositions"); }
Doubles RobotConfig::getJointMinPositions() { return call<Doubles>(d_, "getJointMinPositions"); }
Doubles RobotConfig::getJointMaxSpeeds() { return call<Doubles>(d_, "getJointMaxSpeeds"); }
Doubles RobotConfig::getJointMaxAccelerations() { return call<Doubles>(d_, "getJointMaxAccelerations"); }
Doubles RobotConfig::getTcpMaxSpeeds() { return call<Doubles>(d_, "getTcpMaxSpeeds"); }
Doubles RobotConfig::getTcpMaxAccelerations() { return call<Doubles>(d_, "getTcpMaxAccelerations"); }
// The Limit-prefixed getters are separate remote methods from the plain ones above; nothing here
// relates the two sets.
Doubles RobotConfig::getLimitJointMaxPositions() { return call<Doubles>(d_, "getLimitJointMaxPositions"); }
Doubles RobotConfig::getLimitJointMinPositions() { return call<Doubles>(d_, "getLimitJointMinPositions"); }
Doubles RobotConfig::getLimitJointMaxSpeeds() { return call<Doubles>(d_, "getLimitJointMaxSpeeds"); }
Doubles RobotConfig::getLimitJointMaxAccelerations() { return call<Doubles>(d_, "getLimitJointMaxAccelerations"); }
// Returns one double, unlike getTcpMaxSpeeds, which returns a vector.
double RobotConfig::getLimitTcpMaxSpeed() { return call<double>(d_, "getLimitTcpMaxSpeed"); }
// The checksum is decoded as an unsigned 32-bit value.
uint32_t RobotConfig::getSafetyParametersCheckSum() { return call<uint32_t>(d_, "getSafetyParametersCheckSum"); }
// Sends candidate parameters and returns the checksum the server computes for them; comparing it
// with getSafetyParametersCheckSum is left to the caller.
uint32_t RobotConfig::calcSafetyParametersCheckSum(const RobotSafetyParameterRange& parameters) {
  return call<uint32_t>(d_, "calcSafetyParametersCheckSum", {{"parameters", parameters}});
}
// Sends the same "parameters" object as calcSafetyParametersCheckSum but returns an int instead of
// a checksum.
int RobotConfig::confirmSafetyParameters(const RobotSafetyParameterRange& parameters) {
  return call<int>(d_, "confirmSafetyParameters", {{"parameters", parameters}});
}

// The lambda converts through whatever from_json is in scope for SafeguedStopType, and None is
// given as the fallback.
SafeguedStopType RobotConfig::getSafeguardStopType() {
  return callWith(
      d_, "getSafeguardStopType", {}, [](const nlohmann::json& j) { return j.get<SafeguedStopType>(); },
      SafeguedStopType::None);
}

int RobotConfig::getSafeguardStopSource() { return call<int>(d_, "getSafeguardStopSource"); }
int RobotConfig::getRobotEmergencyStopSource() { return call<int>(d_, "getRobotEmergencyStopSource"); }
int RobotConfig::getCollisionLevel() { return call<int>(d_, "getCollisionLevel"); }
// level goes out as a plain int; getCollisionLevel reads it back the same way.
int RobotConfig::setCollisionLevel(int level) { return call<int>(d_, "setCollisionLevel", {{"level", level}}); }
int RobotConfig::getCollisionStopType() { return call<int>(d_, "getCollisionStopType"); }
int RobotConfig::setCollisionStopType(int type) { return call<int>(d_, "setCollisionStopType", {{"type", type}}); }
Doubles RobotConfig::getCollisionThreshold() { return call<Doubles>(d_, "getCollisionThreshold"); }
// The threshold round-trips as a flat vector of doubles.
int RobotConfig::setCollisionThreshold(const Doubles& threshold) {
  return call<int>(d_, "setCollisionThreshold", {{"threshold", threshold}});
}
bool RobotConfig::isEndCollisionCheckEnabled() { return call<bool>(d_, "isEndCollisionCheckEnabled"); }
// enable is sent as a JSON boolean, and isEndCollisionCheckEnabled reads the state back as a bool.
int RobotConfig::enableEndCollisionCheck(bool enable) {
  return call<int>(d_, "enableEndCollisionCheck", {{"enable", enable}});
}
// Both slow-down calls key on level, so the getter and setter address one entry by the same int.
double RobotConfig::getSlowDownFraction(int level) {
  return call<double>(d_, "getSlowDownFraction", {{"level", level}});
}
int RobotConfig::setSlowDownFraction(int level, double fraction) {
  return call<int>(d_, "setSlowDownFraction", {{"level", level}, {"fraction", fraction}});
}

}  // namespace common_interface
}  // namespace zarn
