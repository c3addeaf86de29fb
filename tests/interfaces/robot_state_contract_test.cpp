// Contract of every RobotState method: remote name, parameter keys and kinds, reply
// conversion and exception-free sample (or the member's own fallback).

#include <gtest/gtest.h>

#include "support/contract.h"
#include "zarn/common_interface/robot_state.h"

namespace zarn::test::robot_state_contract_test {
namespace {

using common_interface::RobotState;
using common_interface::RobotStateImpl;
using contract::Kind;
using contract::get;
using contract::getter;
using contract::Reply;
using C = contract::Case<RobotState>;

// Fallback for the double-vector getters: six zeros, whatever length the reply had.
const json kSixZeros = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
// The value -7 checks that a negative int keeps its sign through the conversion. The fallback 0
// differs from the reply, so a result of -7 cannot have come from the fallback.
const Reply kInt{-7, -7, 0};
const Reply kDouble{2.5, 2.5, 0.0};
// The reply false and the fallback true are opposites, so a true result would show that the
// fallback was returned instead of the converted reply.
const Reply kBool{false, false, true};
// The string fallback keeps its quotation marks as part of the text, unlike the plain "str" in the
// RuntimeMachine plan sample.
const Reply kString{"SN-0042", "SN-0042", "\"str\""};
// The reply has seven entries and the expected result keeps all seven, so the conversion neither
// cuts nor pads to six. The integer 2 is expected back as 2.0, a double. Only the fallback has six
// entries.
const Reply kDoubles{{0.5, -1.25, 2, 4.0, 5.0, 6.0, 7.0}, {0.5, -1.25, 2.0, 4.0, 5.0, 6.0, 7.0}, kSixZeros};
// The three-entry reply comes back unchanged, including -2. The fallback is six int zeros, not the
// reply's length.
const Reply kInts{{1, -2, 3}, {1, -2, 3}, {0, 0, 0, 0, 0, 0}};
// Fallback for string-vector getters: six copies of the quoted text "\"str\"".
const Reply kStrings{{"a", "b"}, {"a", "b"}, json(std::vector<std::string>(6, "\"str\""))};

// Builds a fresh table on each call, one row per method. Brace rows give the remote name,
// parameter keys and kinds, a call, then reply, expected result and fallback. getter rows take
// those last three from a shared Reply.
std::vector<C> cases() {
  // Rows with parameters call the method with contract::i(0) or contract::s(0), the test value of
  // the first parameter. The joint-state rows use six "Idle" or "Unknown" as their fallback, and
  // the mode rows use one name each.
  return {
      // Joint state
      {"getJointState", {}, get(&RobotState::getJointState), {"Running", "Fault"}, {"Running", "Fault"},
       json(std::vector<std::string>(6, "Idle"))},
      {"getJointServoMode", {}, get(&RobotState::getJointServoMode), {"Position", "Torque", "Open"},
       {"Position", "Torque", "Open"}, json(std::vector<std::string>(6, "Unknown"))},
      getter("getJointPositions", get(&RobotState::getJointPositions), kDoubles),
      {"getJointPositionsHistory", {{"steps", Kind::Int}},
       [](RobotState& o) { return json(o.getJointPositionsHistory(contract::i(0))); }, kDoubles.reply,
       kDoubles.result, kDoubles.sample},
      getter("getJointSpeeds", get(&RobotState::getJointSpeeds), kDoubles),
      getter("getJointAccelerations", get(&RobotState::getJointAccelerations), kDoubles),
      getter("getJointTorqueSensors", get(&RobotState::getJointTorqueSensors), kDoubles),
      getter("getJointContactTorques", get(&RobotState::getJointContactTorques), kDoubles),
      getter("getJointGravityTorques", get(&RobotState::getJointGravityTorques), kDoubles),
      getter("getJointCurrents", get(&RobotState::getJointCurrents), kDoubles),
      getter("getJointVoltages", get(&RobotState::getJointVoltages), kDoubles),
      getter("getJointTemperatures", get(&RobotState::getJointTemperatures), kDoubles),
      getter("getJointTargetPositions", get(&RobotState::getJointTargetPositions), kDoubles),
      getter("getJointTargetSpeeds", get(&RobotState::getJointTargetSpeeds), kDoubles),
      getter("getJointTargetAccelerations", get(&RobotState::getJointTargetAccelerations), kDoubles),
      getter("getJointTargetTorques", get(&RobotState::getJointTargetTorques), kDoubles),
      getter("getJointTargetCurrents", get(&RobotState::getJointTargetCurrents), kDoubles),

      // TCP, elbow and base values
      getter("getTcpPose", get(&RobotState::getTcpPose), kDoubles),
      getter("getActualTcpOffset", get(&RobotState::getActualTcpOffset), kDoubles),
      getter("getTargetTcpPose", get(&RobotState::getTargetTcpPose), kDoubles),
      getter("getToolPose", get(&RobotState::getToolPose), kDoubles),
      getter("getTcpSpeed", get(&RobotState::getTcpSpeed), kDoubles),
      getter("getTcpForce", get(&RobotState::getTcpForce), kDoubles),
      getter("getElbowPosistion", get(&RobotState::getElbowPosistion), kDoubles),
      getter("getElbowVelocity", get(&RobotState::getElbowVelocity), kDoubles),
      getter("getBaseForce", get(&RobotState::getBaseForce), kDoubles),
      getter("getTcpTargetPose", get(&RobotState::getTcpTargetPose), kDoubles),
      getter("getTcpTargetSpeed", get(&RobotState::getTcpTargetSpeed), kDoubles),
      getter("getTcpTargetForce", get(&RobotState::getTcpTargetForce), kDoubles),

      // Force sensors
      getter("getTcpForceSensors", get(&RobotState::getTcpForceSensors), kDoubles),
      getter("getBaseForceSensor", get(&RobotState::getBaseForceSensor), kDoubles),
      {"getTcpForceSensorStatus", {{"name", Kind::String}},
       [](RobotState& o) { return json(o.getTcpForceSensorStatus(contract::s(0))); }, false, false, true},

      // Electrical and thermal values
      getter("getRobotCurrent", get(&RobotState::getRobotCurrent), kDouble),
      getter("getRobotVoltage", get(&RobotState::getRobotVoltage), kDouble),
      getter("getMainCurrent", get(&RobotState::getMainCurrent), kDouble),
      getter("getMainVoltage", get(&RobotState::getMainVoltage), kDouble),
      getter("getControlBoxTemperature", get(&RobotState::getControlBoxTemperature), kDouble),
      getter("getControlBoxHumidity", get(&RobotState::getControlBoxHumidity), kDouble),

      // Modes and status
      {"getRobotModeType", {}, get(&RobotState::getRobotModeType), "Running", "Running", "NoController"},
      {"getSafetyModeType", {}, get(&RobotState::getSafetyModeType), "ProtectiveStop", "ProtectiveStop", "Undefined"},
      getter("isPowerOn", get(&RobotState::isPowerOn), kBool),
      getter("isSteady", get(&RobotState::isSteady), kBool),
      getter("isCollisionOccurred", get(&RobotState::isCollisionOccurred), kBool),
      getter("isWithinSafetyLimits", get(&RobotState::isWithinSafetyLimits), kBool),
      getter("isTeachPendantEnabled", get(&RobotState::isTeachPendantEnabled), kBool),
      getter("isToolFlangeEnabled", get(&RobotState::isToolFlangeEnabled), kBool),
      getter("getToolCommMode", get(&RobotState::getToolCommMode), kInt),
      getter("getSlowDownLevel", get(&RobotState::getSlowDownLevel), kInt),

      // Hardware and firmware identity
      getter("getJointHardwareVersions", get(&RobotState::getJointHardwareVersions), kInts),
      getter("getJointFirmwareVersions", get(&RobotState::getJointFirmwareVersions), kInts),
      getter("getJointUniqueIds", get(&RobotState::getJointUniqueIds), kStrings),
      getter("getMasterBoardHardwareVersion", get(&RobotState::getMasterBoardHardwareVersion), kInt),
      getter("getMasterBoardFirmwareVersion", get(&RobotState::getMasterBoardFirmwareVersion), kInt),
      getter("getMasterBoardUniqueId", get(&RobotState::getMasterBoardUniqueId), kString),
      getter("getSlaveBoardHardwareVersion", get(&RobotState::getSlaveBoardHardwareVersion), kInt),
      getter("getSlaveBoardFirmwareVersion", get(&RobotState::getSlaveBoardFirmwareVersion), kInt),
      getter("getSlaveBoardUniqueId", get(&RobotState::getSlaveBoardUniqueId), kString),
      getter("getToolHardwareVersion", get(&RobotState::getToolHardwareVersion), kInt),
      getter("getToolFirmwareVersion", get(&RobotState::getToolFirmwareVersion), kInt),
      getter("getToolUniqueId", get(&RobotState::getToolUniqueId), kString),
      getter("getPedestalHardwareVersion", get(&RobotState::getPedestalHardwareVersion), kInt),
      getter("getPedestalFirmwareVersion", get(&RobotState::getPedestalFirmwareVersion), kInt),
      getter("getPedestalUniqueId", get(&RobotState::getPedestalUniqueId), kString),
  };
}

// Its rows must name every method the header declares (remote_method_list_test).
const contract::Listed kListed("RobotState", cases);

// Runs every row of the table against robot1's RobotState.
TEST(RobotStateContract, EveryMethod) {
  // cases() returns by value, so the table is copied once here and stays alive for the whole run.
  const auto table = cases();
  // The object comes from RobotInterface::getRobotState and the sample from RobotStateImpl. Each
  // remote name is the prefix plus the row's method name, e.g. "robot1.RobotState.getTcpPose".
  contract::runOnRobot<RobotState, RobotStateImpl>(&common_interface::RobotInterface::getRobotState,
                                                   "robot1.RobotState.", table);
}

}  // namespace
}  // namespace zarn::test::robot_state_contract_test
