/*
 * Drives the robot's power, drive modes, hand guiding, operational mode and recording through
 * remote calls on d_, one per method. Each call is named after its method and carries its
 * parameters as named JSON keys. Commands come back as int and status checks as bool. The two mode
 * getters use callWith with a Result converter and a fallback enum value. Most on/off switches are
 * one method taking a bool, paired with a separate is...Enabled query.
 */
#include "zarn/common_interface/robot_manage.h"

#include "jsonrpc_client/algorithm_json.h"
#include "jsonrpc_client/interface_record.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::call;
using jsonrpc_client::callWith;
using jsonrpc_client::json;
using jsonrpc_client::Result;

// Power, start-up, brakes and stops.
int RobotManage::poweron() { return call<int>(d_, "poweron"); }
// A separate remote call from poweron; nothing here runs one before the other.
int RobotManage::startup() { return call<int>(d_, "startup"); }
int RobotManage::releaseRobotBrake() { return call<int>(d_, "releaseRobotBrake"); }
// Brake release and lock take no arguments and return the server's int.
int RobotManage::lockRobotBrake() { return call<int>(d_, "lockRobotBrake"); }
int RobotManage::poweroff() { return call<int>(d_, "poweroff"); }
int RobotManage::setUnlockProtectiveStop() { return call<int>(d_, "setUnlockProtectiveStop"); }

// Drive modes, simulation and link mode.
int RobotManage::backdrive(bool enable) { return call<int>(d_, "backdrive", {{"enable", enable}}); }
bool RobotManage::isBackdriveEnabled() { return call<bool>(d_, "isBackdriveEnabled"); }
int RobotManage::freedrive(bool enable) { return call<int>(d_, "freedrive", {{"enable", enable}}); }
bool RobotManage::isFreedriveEnabled() { return call<bool>(d_, "isFreedriveEnabled"); }
// The setter is named setSim, while its query is isSimulationEnabled; the two strings differ.
int RobotManage::setSim(bool enable) { return call<int>(d_, "setSim", {{"enable", enable}}); }
bool RobotManage::isSimulationEnabled() { return call<bool>(d_, "isSimulationEnabled"); }
int RobotManage::setLinkModeEnable(bool enable) { return call<int>(d_, "setLinkModeEnable", {{"enable", enable}}); }
bool RobotManage::isLinkModeEnabled() { return call<bool>(d_, "isLinkModeEnabled"); }

// Hand guiding.
int RobotManage::setHandguideParams(const std::vector<int>& freeAxes, const std::vector<double>& feature) {
  // freeAxes keeps its camelCase spelling as the request key, unlike the snake_case keys used
  // elsewhere.
  return call<int>(d_, "setHandguideParams", {{"freeAxes", freeAxes}, {"feature", feature}});
}
// Sends the same two keys as setHandguideParams to a different remote method.
int RobotManage::handguideMode(const std::vector<int>& freeAxes, const std::vector<double>& feature) {
  return call<int>(d_, "handguideMode", {{"freeAxes", freeAxes}, {"feature", feature}});
}
int RobotManage::exitHandguideMode() { return call<int>(d_, "exitHandguideMode"); }
int RobotManage::getHandguideStatus() { return call<int>(d_, "getHandguideStatus"); }
int RobotManage::getHandguideTrigger() { return call<int>(d_, "getHandguideTrigger"); }
bool RobotManage::isHandguideEnabled() { return call<bool>(d_, "isHandguideEnabled"); }
// Returns the same two shapes that handguideMode sends, ints for axes and doubles for the feature.
std::vector<int> RobotManage::getHandguideFreeAxes() { return call<std::vector<int>>(d_, "getHandguideFreeAxes"); }
std::vector<double> RobotManage::getHandguideFeature() { return call<std::vector<double>>(d_, "getHandguideFeature"); }

// Operational and control modes: the two getters keep a fallback of their own.
int RobotManage::setOperationalMode(OperationalModeType mode) {
  // The mode is written through the to_json for OperationalModeType and read back through
  // Result<OperationalModeType>::from.
  return call<int>(d_, "setOperationalMode", {{"mode", mode}});
}
OperationalModeType RobotManage::getOperationalMode() {
  // Passes an explicit empty object as params; Automatic is given as the fallback.
  return callWith(d_, "getOperationalMode", json::object(), Result<OperationalModeType>::from,
                  OperationalModeType::Automatic);
}
RobotControlModeType RobotManage::getRobotControlMode() {
  // Unknown is given as the fallback here, where getOperationalMode gives Automatic.
  return callWith(d_, "getRobotControlMode", json::object(), Result<RobotControlModeType>::from,
                  RobotControlModeType::Unknown);
}

// Recording.
int RobotManage::startRecord(const std::string& file_name) {
  // Sends the file name as given; stopRecord and pauseRecord take no name.
  return call<int>(d_, "startRecord", {{"file_name", file_name}});
}
int RobotManage::stopRecord() { return call<int>(d_, "stopRecord"); }
int RobotManage::pauseRecord(bool pause) { return call<int>(d_, "pauseRecord", {{"pause", pause}}); }
// The cache name is a plain string, the same kind RobotAlgorithm::calibVibrationParams1 takes as
// record_cache_name.
int RobotManage::startRecordCache(const std::string& name) { return call<int>(d_, "startRecordCache", {{"name", name}}); }
int RobotManage::stopRecordCache() { return call<int>(d_, "stopRecordCache"); }
int RobotManage::pauseRecordCache(bool pause) { return call<int>(d_, "pauseRecordCache", {{"pause", pause}}); }
// Needs the name again, unlike stopRecordCache.
int RobotManage::recordCacheFree(const std::string& name) { return call<int>(d_, "recordCacheFree", {{"name", name}}); }

// Maintenance and diagnosis.
int RobotManage::restartInterfaceBoard() { return call<int>(d_, "restartInterfaceBoard"); }
// reason is sent as a plain string under its own name.
int RobotManage::generateDiagnoseFile(const std::string& reason) {
  return call<int>(d_, "generateDiagnoseFile", {{"reason", reason}});
}

}  // namespace common_interface
}  // namespace zarn
