// Contract of every RobotConfig method: remote name, parameter keys and kinds, reply
// conversion and exception-free sample.

#include <gtest/gtest.h>

#include "jsonrpc_client/config_json.h"
#include "support/contract.h"
#include "zarn/common_interface/robot_config.h"

namespace zarn::test::robot_config_contract_test {
namespace {

using common_interface::RobotConfig;
using common_interface::RobotConfigImpl;
using common_interface::WObjectData;
using contract::Kind;
using contract::get;
using contract::getter;
using contract::Reply;
using C = contract::Case<RobotConfig>;

// Each list-valued sample below holds six zeros whatever length its reply has: kDoubles replies
// with three values, yet its sample still has six.
const json kSixZeros = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
// Each Reply holds reply, result and sample in that order: the controller's answer, the value the
// member must turn it into, and the value expected on the exception-free path. Here the integer 7
// passes through unchanged and the sample is 0.
const Reply kInt{7, 7, 0};
// 4294967295 is the largest 32-bit unsigned value, so this row fails if the value is narrowed to a
// signed int anywhere between reply and result.
const Reply kUint32{4294967295u, 4294967295u, 0};
const Reply kDouble{3, 3.0, 0.0};  // an integer reply converts to double
// The reply is false and the sample true, so a member that hands back its sample instead of
// converting the reply cannot match the result.
const Reply kBool{false, false, true};
// The string sample is the three letters str with double quotes inside the string itself, so it
// cannot be mistaken for the reply abc.
const Reply kString{"abc", "abc", "\"str\""};
// Three values come back and the result keeps exactly those three; nothing is padded to the six of
// the sample.
const Reply kDoubles{{0.5, -1.25, 2.0}, {0.5, -1.25, 2.0}, kSixZeros};
// The sample is six copies of the quoted str text, the same six-element length as kSixZeros.
const Reply kStrings{{"a", "b"}, {"a", "b"}, json(std::vector<std::string>(6, "\"str\""))};
// The empty list under b must survive as an empty array in the result. The sample is a one-entry
// map from the quoted str key to six zeros.
const Reply kMap{{{"a", {1.0, 2.0}}, {"b", json::array()}}, {{"a", {1.0, 2.0}}, {"b", json::array()}},
                 {{"\"str\"", kSixZeros}}};

// Builds a new table on each call. Rows whose parameters are a record or a map capture their
// inputs by copy, so each lambda owns what it sends. Each row gives the remote name, each
// parameter as a key with its Kind (Custom rows add the exact JSON expected), the call, and then
// reply, result and sample.
std::vector<C> cases() {
  using contract::b;
  using contract::d;
  using contract::dv;
  using contract::i;
  using contract::s;
  // Same keys and values as the Custom JSON on the setKinematicsCompensate row, so the member's
  // own map conversion must produce exactly that object.
  const std::unordered_map<std::string, std::vector<double>> kinematics{{"a", {0.5}}, {"dh_b", {1.0, -2.0}}};
  // Its four fields mirror wobjJson key for key. obj_coord is left empty to show that an empty
  // vector still goes out as an empty array.
  WObjectData wobj;
  wobj.remote_tool = true;
  wobj.attach_frame = "table";
  wobj.user_coord = {0.5, 1.0};
  wobj.obj_coord = {};
  const json wobjJson = {{"remote_tool", true}, {"attach_frame", "table"}, {"user_coord", {0.5, 1.0}},
                         {"obj_coord", json::array()}};
  // Only a few fields are set: the largest unsigned crc32, a two-value qmin in the second params
  // entry, and a float azimuth of 0.25, which is exact in binary. The Custom expectation is built
  // from the record's own conversion, so these rows check only that the member sends that document
  // under parameters.
  common_interface::RobotSafetyParameterRange safety;
  safety.crc32 = 4294967295u;
  safety.params[1].qmin = {0.5f, -1.5f};
  safety.tool_azimuth = 0.25f;
  const json safetyJson = safety;  // the record's own document, checked byte for byte elsewhere

  // Rows made with getter take no parameters and reuse a shared Reply. The other rows spell out
  // reply, result and sample. In the frequent 3, 3, 0 pattern the controller's integer code
  // becomes the result and 0 is the sample; the -3 on setMountingPose shows that negative codes
  // pass through as well. getFirmwareUpdateProcess and getSafeguardStopType carry samples of their
  // own rather than the shared ones.
  return {
      // Identity, model, kinematics and base
      getter("getName", get(&RobotConfig::getName), kString),
      getter("getDof", get(&RobotConfig::getDof), kInt),
      getter("getCycletime", get(&RobotConfig::getCycletime), kDouble),
      getter("getRobotType", get(&RobotConfig::getRobotType), kString),
      getter("getRobotSubType", get(&RobotConfig::getRobotSubType), kString),
      getter("getControlBoxType", get(&RobotConfig::getControlBoxType), kString),
      getter("getDefaultJointSpeed", get(&RobotConfig::getDefaultJointSpeed), kDouble),
      getter("getDefaultJointAcc", get(&RobotConfig::getDefaultJointAcc), kDouble),
      getter("getDefaultToolSpeed", get(&RobotConfig::getDefaultToolSpeed), kDouble),
      getter("getDefaultToolAcc", get(&RobotConfig::getDefaultToolAcc), kDouble),
      {"getKinematicsParam", {{"real", Kind::Bool}}, [](RobotConfig& o) { return json(o.getKinematicsParam(b(0))); },
       kMap.reply, kMap.result, kMap.sample},
      {"getKinematicsCompensate", {{"ref_temperature", Kind::Double}},
       [](RobotConfig& o) { return json(o.getKinematicsCompensate(d(0))); }, kMap.reply, kMap.result, kMap.sample},
      {"setKinematicsCompensate", {{"param", Kind::Custom, {{"a", {0.5}}, {"dh_b", {1.0, -2.0}}}}},
       [kinematics](RobotConfig& o) { return json(o.setKinematicsCompensate(kinematics)); }, kInt.reply, kInt.result,
       kInt.sample},
      {"getHardwareCustomParameters", {{"param", Kind::String}},
       [](RobotConfig& o) { return json(o.getHardwareCustomParameters(s(0))); }, kString.reply, kString.result,
       kString.sample},
      {"setHardwareCustomParameters", {{"param", Kind::String}},
       [](RobotConfig& o) { return json(o.setHardwareCustomParameters(s(0))); }, 3, 3, 0},
      {"setPersistentParameters", {{"param", Kind::String}},
       [](RobotConfig& o) { return json(o.setPersistentParameters(s(0))); }, 3, 3, 0},
      getter("setRobotZero", get(&RobotConfig::setRobotZero), kInt),
      getter("getMountingPose", get(&RobotConfig::getMountingPose), kDoubles),
      {"setMountingPose", {{"pose", Kind::Doubles}}, [](RobotConfig& o) { return json(o.setMountingPose(dv(0))); },
       -3, -3, 0},
      {"attachRobotBaseTo", {{"frame", Kind::String}}, [](RobotConfig& o) { return json(o.attachRobotBaseTo(s(0))); },
       3, 3, 0},
      getter("getRobotBaseParent", get(&RobotConfig::getRobotBaseParent), kString),
      {"enableAxisGroup", {{"group_name", Kind::String}},
       [](RobotConfig& o) { return json(o.enableAxisGroup(s(0))); }, 3, 3, 0},
      getter("disableAxisGroup", get(&RobotConfig::disableAxisGroup), kInt),
      {"firmwareUpdate", {{"fw", Kind::String}}, [](RobotConfig& o) { return json(o.firmwareUpdate(s(0))); }, 3, 3,
       0},
      // Its own fallback: the plain three letters, not the string sample.
      {"getFirmwareUpdateProcess", {}, get(&RobotConfig::getFirmwareUpdateProcess), {"flashing", 50},
       {"flashing", 50.0}, {"str", 0.0}},

      // Tool, payload, frames, force sensors and damping
      getter("getTcpOffset", get(&RobotConfig::getTcpOffset), kDoubles),
      {"setTcpOffset", {{"offset", Kind::Doubles}}, [](RobotConfig& o) { return json(o.setTcpOffset(dv(0))); }, 3, 3,
       0},
      {"getPayload", {}, get(&RobotConfig::getPayload), {2, {0.5}, json::array(), {1.0, 2.0}},
       {2.0, {0.5}, json::array(), {1.0, 2.0}}, {0.0, kSixZeros, kSixZeros, kSixZeros}},
      {"setPayload", {{"m", Kind::Double}, {"cog", Kind::Doubles}, {"aom", Kind::Doubles}, {"inertia", Kind::Doubles}},
       [](RobotConfig& o) { return json(o.setPayload(d(0), dv(1), dv(2), dv(3))); }, 3, 3, 0},
      {"setToolInertial", {{"m", Kind::Double}, {"com", Kind::Doubles}, {"inertial", Kind::Doubles}},
       [](RobotConfig& o) { return json(o.setToolInertial(d(0), dv(1), dv(2))); }, 3, 3, 0},
      {"attachWeldingGun", {{"m", Kind::Double}, {"cog", Kind::Doubles}, {"inertial", Kind::Doubles}},
       [](RobotConfig& o) { return json(o.attachWeldingGun(d(0), dv(1), dv(2))); }, 3, 3, 0},
      getter("getGravity", get(&RobotConfig::getGravity), kDoubles),
      {"setGravity", {{"gravity", Kind::Doubles}}, [](RobotConfig& o) { return json(o.setGravity(dv(0))); }, 3, 3, 0},
      {"setWorkObjectData", {{"wobj", Kind::Custom, wobjJson}},
       [wobj](RobotConfig& o) { return json(o.setWorkObjectData(wobj)); }, 3, 3, 0},
      {"toolSpaceInRange", {{"pose", Kind::Doubles}}, [](RobotConfig& o) { return json(o.toolSpaceInRange(dv(0))); },
       false, false, true},
      getter("getTcpForceSensorNames", get(&RobotConfig::getTcpForceSensorNames), kStrings),
      {"selectTcpForceSensor", {{"name", Kind::String}},
       [](RobotConfig& o) { return json(o.selectTcpForceSensor(s(0))); }, 3, 3, 0},
      getter("getSelectedTcpForceSensorName", get(&RobotConfig::getSelectedTcpForceSensorName), kString),
      getter("hasTcpForceSensor", get(&RobotConfig::hasTcpForceSensor), kBool),
      getter("getTcpForceSensorPose", get(&RobotConfig::getTcpForceSensorPose), kDoubles),
      {"setTcpForceSensorPose", {{"sensor_pose", Kind::Doubles}},
       [](RobotConfig& o) { return json(o.setTcpForceSensorPose(dv(0))); }, 3, 3, 0},
      getter("getTcpForceOffset", get(&RobotConfig::getTcpForceOffset), kDoubles),
      {"setTcpForceOffset", {{"force_offset", Kind::Doubles}},
       [](RobotConfig& o) { return json(o.setTcpForceOffset(dv(0))); }, 3, 3, 0},
      getter("getBaseForceSensorNames", get(&RobotConfig::getBaseForceSensorNames), kStrings),
      {"selectBaseForceSensor", {{"name", Kind::String}},
       [](RobotConfig& o) { return json(o.selectBaseForceSensor(s(0))); }, 3, 3, 0},
      getter("hasBaseForceSensor", get(&RobotConfig::hasBaseForceSensor), kBool),
      getter("getBaseForceOffset", get(&RobotConfig::getBaseForceOffset), kDoubles),
      {"setBaseForceOffset", {{"force_offset", Kind::Doubles}},
       [](RobotConfig& o) { return json(o.setBaseForceOffset(dv(0))); }, 3, 3, 0},
      getter("getFreedriveDamp", get(&RobotConfig::getFreedriveDamp), kDoubles),
      {"setFreedriveDamp", {{"damp", Kind::Doubles}}, [](RobotConfig& o) { return json(o.setFreedriveDamp(dv(0))); },
       3, 3, 0},
      getter("getHandguidDamp", get(&RobotConfig::getHandguidDamp), kDoubles),
      {"setHandguidDamp", {{"damp", Kind::Doubles}}, [](RobotConfig& o) { return json(o.setHandguidDamp(dv(0))); },
       3, 3, 0},
      getter("getHomePosition", get(&RobotConfig::getHomePosition), kDoubles),
      {"setHomePosition", {{"positions", Kind::Doubles}},
       [](RobotConfig& o) { return json(o.setHomePosition(dv(0))); }, 3, 3, 0},

      // Limits, safety and collision
      getter("getJointMaxPositions", get(&RobotConfig::getJointMaxPositions), kDoubles),
      getter("getJointMinPositions", get(&RobotConfig::getJointMinPositions), kDoubles),
      getter("getJointMaxSpeeds", get(&RobotConfig::getJointMaxSpeeds), kDoubles),
      getter("getJointMaxAccelerations", get(&RobotConfig::getJointMaxAccelerations), kDoubles),
      getter("getTcpMaxSpeeds", get(&RobotConfig::getTcpMaxSpeeds), kDoubles),
      getter("getTcpMaxAccelerations", get(&RobotConfig::getTcpMaxAccelerations), kDoubles),
      getter("getLimitJointMaxPositions", get(&RobotConfig::getLimitJointMaxPositions), kDoubles),
      getter("getLimitJointMinPositions", get(&RobotConfig::getLimitJointMinPositions), kDoubles),
      getter("getLimitJointMaxSpeeds", get(&RobotConfig::getLimitJointMaxSpeeds), kDoubles),
      getter("getLimitJointMaxAccelerations", get(&RobotConfig::getLimitJointMaxAccelerations), kDoubles),
      getter("getLimitTcpMaxSpeed", get(&RobotConfig::getLimitTcpMaxSpeed), kDouble),
      getter("getSafetyParametersCheckSum", get(&RobotConfig::getSafetyParametersCheckSum), kUint32),
      {"calcSafetyParametersCheckSum", {{"parameters", Kind::Custom, safetyJson}},
       [safety](RobotConfig& o) { return json(o.calcSafetyParametersCheckSum(safety)); }, kUint32.reply,
       kUint32.result, kUint32.sample},
      {"confirmSafetyParameters", {{"parameters", Kind::Custom, safetyJson}},
       [safety](RobotConfig& o) { return json(o.confirmSafetyParameters(safety)); }, 3, 3, 0},
      {"getSafeguardStopType", {}, get(&RobotConfig::getSafeguardStopType), "SafeguedStop3PE", "SafeguedStop3PE",
       "None"},
      getter("getSafeguardStopSource", get(&RobotConfig::getSafeguardStopSource), kInt),
      getter("getRobotEmergencyStopSource", get(&RobotConfig::getRobotEmergencyStopSource), kInt),
      getter("getCollisionLevel", get(&RobotConfig::getCollisionLevel), kInt),
      {"setCollisionLevel", {{"level", Kind::Int}}, [](RobotConfig& o) { return json(o.setCollisionLevel(i(0))); }, 3,
       3, 0},
      getter("getCollisionStopType", get(&RobotConfig::getCollisionStopType), kInt),
      {"setCollisionStopType", {{"type", Kind::Int}},
       [](RobotConfig& o) { return json(o.setCollisionStopType(i(0))); }, 3, 3, 0},
      getter("getCollisionThreshold", get(&RobotConfig::getCollisionThreshold), kDoubles),
      {"setCollisionThreshold", {{"threshold", Kind::Doubles}},
       [](RobotConfig& o) { return json(o.setCollisionThreshold(dv(0))); }, 3, 3, 0},
      getter("isEndCollisionCheckEnabled", get(&RobotConfig::isEndCollisionCheckEnabled), kBool),
      {"enableEndCollisionCheck", {{"enable", Kind::Bool}},
       [](RobotConfig& o) { return json(o.enableEndCollisionCheck(b(0))); }, 3, 3, 0},
      {"getSlowDownFraction", {{"level", Kind::Int}}, [](RobotConfig& o) { return json(o.getSlowDownFraction(i(0))); },
       0.25, 0.25, 0.0},
      {"setSlowDownFraction", {{"level", Kind::Int}, {"fraction", Kind::Double}},
       [](RobotConfig& o) { return json(o.setSlowDownFraction(i(0), d(1))); }, 3, 3, 0},
  };
}

// Its rows must name every method the header declares (remote_method_list_test).
const contract::Listed kListed("RobotConfig", cases);

// Runs every row against the robot1 interface. The remote name of a row is the prefix
// robot1.RobotConfig. followed by the row's name. The object under test comes from getRobotConfig,
// with RobotConfigImpl named as its implementation type.
TEST(RobotConfigContract, EveryMethod) {
  // cases() builds a new vector on every call, so it is built once here and the same table is
  // passed on.
  const auto table = cases();
  contract::runOnRobot<RobotConfig, RobotConfigImpl>(&common_interface::RobotInterface::getRobotConfig,
                                                     "robot1.RobotConfig.", table);
}

}  // namespace
}  // namespace zarn::test::robot_config_contract_test
