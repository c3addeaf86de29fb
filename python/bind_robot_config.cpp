// Configuration of one robot. confirmSafetyParameters gets a second overload, for the Python
// record, once the value classes are registered.
// Members are bound in the module's registration order; blank lines separate groups that share
// one signature.

#include "bindings.h"
#include "py_support.h"

#include "zarn/common_interface/robot_config.h"

namespace zarn {
namespace python {

using namespace zarn::common_interface;

// Exposes robot configuration to Python. interfaceClass supplies the RobotConfig class, and each
// def forwards one Python method to the same-named C++ member, covering identity, limits, poses,
// force sensors, payload, collision, safety parameters and firmware update.
// confirmSafetyParameters is the one name that becomes an overload set: pybind11 keeps both defs
// under that name and tries them in registration order on each call. Since the one bound here
// never converts, every call falls through to the later overload.
void bindRobotConfig(py::module_& m) {
  auto c = interfaceClass<RobotConfig>(m, "RobotConfig");
  // No py::arg names are given, so every method is positional-only and ignores C++ default
  // arguments; help() shows the parameters as arg0, arg1 and so on.
  c.def("getDof", &RobotConfig::getDof);
  c.def("getCollisionLevel", &RobotConfig::getCollisionLevel);
  c.def("getCollisionStopType", &RobotConfig::getCollisionStopType);
  c.def("setRobotZero", &RobotConfig::setRobotZero);
  c.def("getSafetyParametersCheckSum", &RobotConfig::getSafetyParametersCheckSum);
  c.def("getSafeguardStopSource", &RobotConfig::getSafeguardStopSource);
  c.def("getRobotEmergencyStopSource", &RobotConfig::getRobotEmergencyStopSource);
  c.def("disableAxisGroup", &RobotConfig::disableAxisGroup);

  // Where a result is std::string, pybind11 decodes it as UTF-8 into a Python str, and bytes that
  // are not valid UTF-8 raise UnicodeDecodeError after the member has returned.
  c.def("getName", &RobotConfig::getName);
  c.def("getRobotType", &RobotConfig::getRobotType);
  c.def("getRobotSubType", &RobotConfig::getRobotSubType);
  c.def("getControlBoxType", &RobotConfig::getControlBoxType);
  c.def("getRobotBaseParent", &RobotConfig::getRobotBaseParent);
  c.def("getSelectedTcpForceSensorName", &RobotConfig::getSelectedTcpForceSensorName);

  c.def("getCycletime", &RobotConfig::getCycletime);
  c.def("getDefaultToolAcc", &RobotConfig::getDefaultToolAcc);
  c.def("getDefaultToolSpeed", &RobotConfig::getDefaultToolSpeed);
  c.def("getDefaultJointAcc", &RobotConfig::getDefaultJointAcc);
  c.def("getDefaultJointSpeed", &RobotConfig::getDefaultJointSpeed);
  c.def("getLimitTcpMaxSpeed", &RobotConfig::getLimitTcpMaxSpeed);

  c.def("setSlowDownFraction", &RobotConfig::setSlowDownFraction);

  c.def("getSlowDownFraction", &RobotConfig::getSlowDownFraction);

  // pybind11 rejects mistyped arguments with TypeError before the member runs, so a failed
  // conversion never reaches the setter and leaves the configuration as it was.
  c.def("setMountingPose", &RobotConfig::setMountingPose);
  c.def("setHomePosition", &RobotConfig::setHomePosition);
  c.def("setFreedriveDamp", &RobotConfig::setFreedriveDamp);
  c.def("setHandguidDamp", &RobotConfig::setHandguidDamp);
  c.def("setTcpForceOffset", &RobotConfig::setTcpForceOffset);
  c.def("setBaseForceOffset", &RobotConfig::setBaseForceOffset);
  c.def("setGravity", &RobotConfig::setGravity);
  c.def("setTcpOffset", &RobotConfig::setTcpOffset);
  c.def("setTcpForceSensorPose", &RobotConfig::setTcpForceSensorPose);
  c.def("setCollisionThreshold", &RobotConfig::setCollisionThreshold);

  c.def("getMountingPose", &RobotConfig::getMountingPose);
  c.def("getHomePosition", &RobotConfig::getHomePosition);
  c.def("getFreedriveDamp", &RobotConfig::getFreedriveDamp);
  c.def("getHandguidDamp", &RobotConfig::getHandguidDamp);
  c.def("getTcpForceOffset", &RobotConfig::getTcpForceOffset);
  c.def("getBaseForceOffset", &RobotConfig::getBaseForceOffset);
  c.def("getJointMaxPositions", &RobotConfig::getJointMaxPositions);
  c.def("getJointMinPositions", &RobotConfig::getJointMinPositions);
  c.def("getJointMaxSpeeds", &RobotConfig::getJointMaxSpeeds);
  c.def("getJointMaxAccelerations", &RobotConfig::getJointMaxAccelerations);
  c.def("getTcpMaxSpeeds", &RobotConfig::getTcpMaxSpeeds);
  c.def("getTcpMaxAccelerations", &RobotConfig::getTcpMaxAccelerations);
  c.def("getTcpOffset", &RobotConfig::getTcpOffset);
  c.def("getGravity", &RobotConfig::getGravity);
  c.def("getTcpForceSensorPose", &RobotConfig::getTcpForceSensorPose);
  c.def("getLimitJointMaxPositions", &RobotConfig::getLimitJointMaxPositions);
  c.def("getLimitJointMinPositions", &RobotConfig::getLimitJointMinPositions);
  c.def("getLimitJointMaxSpeeds", &RobotConfig::getLimitJointMaxSpeeds);
  c.def("getLimitJointMaxAccelerations", &RobotConfig::getLimitJointMaxAccelerations);
  c.def("getCollisionThreshold", &RobotConfig::getCollisionThreshold);

  // setCollisionLevel and setCollisionStopType share one signature but stay separate names, so
  // pybind11 never mistakes one for the other by argument type.
  c.def("setCollisionLevel", &RobotConfig::setCollisionLevel);
  c.def("setCollisionStopType", &RobotConfig::setCollisionStopType);

  c.def("getTcpForceSensorNames", &RobotConfig::getTcpForceSensorNames);
  c.def("getBaseForceSensorNames", &RobotConfig::getBaseForceSensorNames);

  c.def("selectTcpForceSensor", &RobotConfig::selectTcpForceSensor);
  c.def("selectBaseForceSensor", &RobotConfig::selectBaseForceSensor);
  c.def("setPersistentParameters", &RobotConfig::setPersistentParameters);
  c.def("setHardwareCustomParameters", &RobotConfig::setHardwareCustomParameters);
  // firmwareUpdate and getFirmwareUpdateProcess are independent bindings; nothing here waits for
  // an update or links one call to the other.
  c.def("firmwareUpdate", &RobotConfig::firmwareUpdate);
  c.def("attachRobotBaseTo", &RobotConfig::attachRobotBaseTo);
  c.def("enableAxisGroup", &RobotConfig::enableAxisGroup);

  // These queries convert the member's result on each call; a bool result becomes Python True or
  // False.
  c.def("hasTcpForceSensor", &RobotConfig::hasTcpForceSensor);
  c.def("hasBaseForceSensor", &RobotConfig::hasBaseForceSensor);
  c.def("isEndCollisionCheckEnabled", &RobotConfig::isEndCollisionCheckEnabled);

  c.def("setKinematicsCompensate", &RobotConfig::setKinematicsCompensate);

  c.def("getHardwareCustomParameters", &RobotConfig::getHardwareCustomParameters);

  c.def("getKinematicsParam", &RobotConfig::getKinematicsParam);

  c.def("getKinematicsCompensate", &RobotConfig::getKinematicsCompensate);

  // The library's safety record has no Python class: these never match (TypeError, nothing
  // sent); the Python record reaches confirmSafetyParameters through its second overload.
  c.def("confirmSafetyParameters", &RobotConfig::confirmSafetyParameters);
  c.def("calcSafetyParametersCheckSum", &RobotConfig::calcSafetyParametersCheckSum);

  c.def("toolSpaceInRange", &RobotConfig::toolSpaceInRange);

  // setPayload and getPayload are separate calls with no cache between them, so a get right after
  // a set returns what the member reports, not what was passed.
  c.def("setPayload", &RobotConfig::setPayload);

  c.def("getPayload", &RobotConfig::getPayload);

  c.def("setToolInertial", &RobotConfig::setToolInertial);
  c.def("attachWeldingGun", &RobotConfig::attachWeldingGun);

  c.def("getFirmwareUpdateProcess", &RobotConfig::getFirmwareUpdateProcess);

  // SafeguedStopType has no Python class: the call is made, then its result fails to convert.
  c.def("getSafeguardStopType", &RobotConfig::getSafeguardStopType);

  // WObjectData has no Python class: this never matches (TypeError, nothing sent).
  c.def("setWorkObjectData", &RobotConfig::setWorkObjectData);

  // A member that throws reaches the script as a Python exception: pybind11 maps
  // std::invalid_argument to ValueError, std::out_of_range to IndexError and other std::exception
  // types to RuntimeError.
  c.def("enableEndCollisionCheck", &RobotConfig::enableEndCollisionCheck);
}

}  // namespace python
}  // namespace zarn
