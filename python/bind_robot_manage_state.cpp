// Power, brakes, hand guiding, modes and recording of one robot, and its state readings.
// Members are bound in the module's registration order; blank lines separate groups that share
// one signature.

#include "bindings.h"
#include "py_support.h"

#include "zarn/common_interface/robot_manage.h"
#include "zarn/common_interface/robot_state.h"

namespace zarn {
namespace python {

using namespace zarn::common_interface;

// Binds each RobotManage member to a Python method of the same name; pybind11 derives argument and
// result conversions from the member's own C++ declaration, so a change to a signature changes the
// Python method with no edit here.
void bindRobotManage(py::module_& m) {
  // Every c.def below takes the address of one member. If that member gains a C++ overload, the
  // address becomes ambiguous and its line needs py::overload_cast to pick one.
  auto c = interfaceClass<RobotManage>(m, "RobotManage");
  // Each name is defined once in this class. A second c.def under the same name would add a
  // pybind11 overload, tried in registration order, rather than replace the first.
  c.def("poweron", &RobotManage::poweron);
  c.def("startup", &RobotManage::startup);
  c.def("releaseRobotBrake", &RobotManage::releaseRobotBrake);
  c.def("lockRobotBrake", &RobotManage::lockRobotBrake);
  c.def("poweroff", &RobotManage::poweroff);
  c.def("exitHandguideMode", &RobotManage::exitHandguideMode);
  c.def("getHandguideStatus", &RobotManage::getHandguideStatus);
  c.def("getHandguideTrigger", &RobotManage::getHandguideTrigger);
  c.def("setUnlockProtectiveStop", &RobotManage::setUnlockProtectiveStop);
  c.def("stopRecordCache", &RobotManage::stopRecordCache);
  c.def("stopRecord", &RobotManage::stopRecord);
  c.def("restartInterfaceBoard", &RobotManage::restartInterfaceBoard);

  c.def("backdrive", &RobotManage::backdrive);
  c.def("freedrive", &RobotManage::freedrive);
  c.def("setSim", &RobotManage::setSim);
  c.def("pauseRecordCache", &RobotManage::pauseRecordCache);
  c.def("pauseRecord", &RobotManage::pauseRecord);
  c.def("setLinkModeEnable", &RobotManage::setLinkModeEnable);

  c.def("setHandguideParams", &RobotManage::setHandguideParams);
  c.def("handguideMode", &RobotManage::handguideMode);

  c.def("getHandguideFreeAxes", &RobotManage::getHandguideFreeAxes);

  c.def("getHandguideFeature", &RobotManage::getHandguideFeature);

  c.def("isHandguideEnabled", &RobotManage::isHandguideEnabled);
  c.def("isSimulationEnabled", &RobotManage::isSimulationEnabled);
  c.def("isFreedriveEnabled", &RobotManage::isFreedriveEnabled);
  c.def("isBackdriveEnabled", &RobotManage::isBackdriveEnabled);
  c.def("isLinkModeEnabled", &RobotManage::isLinkModeEnabled);

  c.def("setOperationalMode", &RobotManage::setOperationalMode);

  c.def("getOperationalMode", &RobotManage::getOperationalMode);

  c.def("getRobotControlMode", &RobotManage::getRobotControlMode);

  c.def("recordCacheFree", &RobotManage::recordCacheFree);
  c.def("startRecordCache", &RobotManage::startRecordCache);
  c.def("startRecord", &RobotManage::startRecord);
  c.def("generateDiagnoseFile", &RobotManage::generateDiagnoseFile);
}

// Binds the robot's readings to Python as RobotState, one method per member. As in
// bindRobotManage, conversions come from each member's declaration, so nothing here needs changing
// when a return type changes.
void bindRobotState(py::module_& m) {
  // Each Python name is spelled exactly as the C++ member. Renaming a member in the header without
  // renaming it here, or the reverse, breaks the build or existing Python callers.
  auto c = interfaceClass<RobotState>(m, "RobotState");
  c.def("getRobotModeType", &RobotState::getRobotModeType);

  c.def("getSafetyModeType", &RobotState::getSafetyModeType);

  c.def("isPowerOn", &RobotState::isPowerOn);
  c.def("isSteady", &RobotState::isSteady);
  c.def("isCollisionOccurred", &RobotState::isCollisionOccurred);
  c.def("isWithinSafetyLimits", &RobotState::isWithinSafetyLimits);
  c.def("isTeachPendantEnabled", &RobotState::isTeachPendantEnabled);
  c.def("isToolFlangeEnabled", &RobotState::isToolFlangeEnabled);

  c.def("getTcpPose", &RobotState::getTcpPose);
  c.def("getActualTcpOffset", &RobotState::getActualTcpOffset);
  c.def("getTargetTcpPose", &RobotState::getTargetTcpPose);
  c.def("getToolPose", &RobotState::getToolPose);
  c.def("getTcpSpeed", &RobotState::getTcpSpeed);
  c.def("getTcpForce", &RobotState::getTcpForce);
  c.def("getElbowPosistion", &RobotState::getElbowPosistion);
  c.def("getElbowVelocity", &RobotState::getElbowVelocity);
  c.def("getBaseForce", &RobotState::getBaseForce);
  c.def("getTcpTargetPose", &RobotState::getTcpTargetPose);
  c.def("getTcpTargetSpeed", &RobotState::getTcpTargetSpeed);
  c.def("getTcpTargetForce", &RobotState::getTcpTargetForce);
  c.def("getJointPositions", &RobotState::getJointPositions);
  c.def("getJointSpeeds", &RobotState::getJointSpeeds);
  c.def("getJointAccelerations", &RobotState::getJointAccelerations);
  c.def("getJointTorqueSensors", &RobotState::getJointTorqueSensors);
  c.def("getJointContactTorques", &RobotState::getJointContactTorques);
  c.def("getJointGravityTorques", &RobotState::getJointGravityTorques);
  c.def("getBaseForceSensor", &RobotState::getBaseForceSensor);
  c.def("getTcpForceSensors", &RobotState::getTcpForceSensors);
  c.def("getJointCurrents", &RobotState::getJointCurrents);
  c.def("getJointVoltages", &RobotState::getJointVoltages);
  c.def("getJointTemperatures", &RobotState::getJointTemperatures);
  c.def("getJointTargetPositions", &RobotState::getJointTargetPositions);
  c.def("getJointTargetSpeeds", &RobotState::getJointTargetSpeeds);
  c.def("getJointTargetAccelerations", &RobotState::getJointTargetAccelerations);
  c.def("getJointTargetTorques", &RobotState::getJointTargetTorques);
  c.def("getJointTargetCurrents", &RobotState::getJointTargetCurrents);

  c.def("getJointState", &RobotState::getJointState);

  c.def("getJointServoMode", &RobotState::getJointServoMode);

  c.def("getJointPositionsHistory", &RobotState::getJointPositionsHistory);

  c.def("getJointUniqueIds", &RobotState::getJointUniqueIds);

  c.def("getJointFirmwareVersions", &RobotState::getJointFirmwareVersions);
  c.def("getJointHardwareVersions", &RobotState::getJointHardwareVersions);

  c.def("getMasterBoardUniqueId", &RobotState::getMasterBoardUniqueId);
  c.def("getSlaveBoardUniqueId", &RobotState::getSlaveBoardUniqueId);
  c.def("getToolUniqueId", &RobotState::getToolUniqueId);
  c.def("getPedestalUniqueId", &RobotState::getPedestalUniqueId);

  c.def("getMasterBoardFirmwareVersion", &RobotState::getMasterBoardFirmwareVersion);
  c.def("getMasterBoardHardwareVersion", &RobotState::getMasterBoardHardwareVersion);
  c.def("getSlaveBoardFirmwareVersion", &RobotState::getSlaveBoardFirmwareVersion);
  c.def("getSlaveBoardHardwareVersion", &RobotState::getSlaveBoardHardwareVersion);
  c.def("getToolFirmwareVersion", &RobotState::getToolFirmwareVersion);
  c.def("getToolHardwareVersion", &RobotState::getToolHardwareVersion);
  c.def("getToolCommMode", &RobotState::getToolCommMode);
  c.def("getPedestalFirmwareVersion", &RobotState::getPedestalFirmwareVersion);
  c.def("getPedestalHardwareVersion", &RobotState::getPedestalHardwareVersion);
  c.def("getSlowDownLevel", &RobotState::getSlowDownLevel);

  c.def("getControlBoxTemperature", &RobotState::getControlBoxTemperature);
  c.def("getControlBoxHumidity", &RobotState::getControlBoxHumidity);
  c.def("getMainVoltage", &RobotState::getMainVoltage);
  c.def("getMainCurrent", &RobotState::getMainCurrent);
  c.def("getRobotVoltage", &RobotState::getRobotVoltage);
  c.def("getRobotCurrent", &RobotState::getRobotCurrent);

  c.def("getTcpForceSensorStatus", &RobotState::getTcpForceSensorStatus);
}

}  // namespace python
}  // namespace zarn
