/*
 * Forwards every ForceControl member to the remote controller as one JSON-RPC request through
 * call<T>. call<T> takes the record d_, joins the record's prefix with the member's name to form
 * the method name, and sends the arguments as named parameters. For a robot named robot1, fcEnable
 * goes out as robot1.ForceControl.fcEnable with no parameters. Nothing is kept on this side: each
 * member returns the call's typed result, and in sample mode it returns a sample value without
 * sending anything. A member called on an object with no record throws before any request is
 * built.
 */
#include "jsonrpc_client/force_json.h"
#include "jsonrpc_client/interface_record.h"
#include "zarn/common_interface/force_control.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::call;
using Doubles = std::vector<double>;

// Switching force control, target and history.
int ForceControl::fcEnable() { return call<int>(d_, "fcEnable"); }
int ForceControl::fcDisable() { return call<int>(d_, "fcDisable"); }
bool ForceControl::isFcEnabled() { return call<bool>(d_, "isFcEnabled"); }
// The vectors go out as JSON arrays in the order given, and their lengths are not checked here.
// type goes out by its TaskFrameType name, so TaskFrameType::POINT_FORCE is sent as "POINT_FORCE"
// and a value outside the enum as "NONE".
int ForceControl::setTargetForce(const Doubles& feature, const std::vector<bool>& compliance, const Doubles& wrench,
                                 const Doubles& limits, TaskFrameType type) {
  return call<int>(d_, "setTargetForce",
                   {{"feature", feature}, {"compliance", compliance}, {"wrench", wrench}, {"limits", limits},
                    {"type", type}});
}
// steps is sent unchanged. The returned vector holds however many values the reply carries, and in
// sample mode it is the sample vector instead.
Doubles ForceControl::getActualJointPositionsHistory(int steps) {
  return call<Doubles>(d_, "getActualJointPositionsHistory", {{"steps", steps}});
}

// Dynamic models.
int ForceControl::setDynamicModel(const Doubles& m, const Doubles& d, const Doubles& k) {
  return call<int>(d_, "setDynamicModel", {{"m", m}, {"d", d}, {"k", k}});
}
// setDynamicModel1, setDynamicModelContact and fcCalDynamicModel send the same three arrays under
// the same keys. Only the method string decides which remote routine runs, so these strings must
// not be swapped.
int ForceControl::setDynamicModel1(const Doubles& env_stiff, const Doubles& damp_scale, const Doubles& stiff_scale) {
  return call<int>(d_, "setDynamicModel1",
                   {{"env_stiff", env_stiff}, {"damp_scale", damp_scale}, {"stiff_scale", stiff_scale}});
}
// setDynamicModelSearch and setDynamicModelInsert likewise share one parameter shape, with no
// env_stiff.
int ForceControl::setDynamicModelSearch(const Doubles& damp_scale, const Doubles& stiff_scale) {
  return call<int>(d_, "setDynamicModelSearch", {{"damp_scale", damp_scale}, {"stiff_scale", stiff_scale}});
}
int ForceControl::setDynamicModelInsert(const Doubles& damp_scale, const Doubles& stiff_scale) {
  return call<int>(d_, "setDynamicModelInsert", {{"damp_scale", damp_scale}, {"stiff_scale", stiff_scale}});
}
int ForceControl::setDynamicModelContact(const Doubles& env_stiff, const Doubles& damp_scale,
                                         const Doubles& stiff_scale) {
  return call<int>(d_, "setDynamicModelContact",
                   {{"env_stiff", env_stiff}, {"damp_scale", damp_scale}, {"stiff_scale", stiff_scale}});
}
// The reply is converted to DynamicModelResult by Result<DynamicModelResult>. In sample mode its
// sample value is returned without a request.
DynamicModelResult ForceControl::getDynamicModel() { return call<DynamicModelResult>(d_, "getDynamicModel"); }
DynamicModelResult ForceControl::fcCalDynamicModel(const Doubles& env_stiff, const Doubles& damp_scale,
                                                   const Doubles& stiff_scale) {
  return call<DynamicModelResult>(d_, "fcCalDynamicModel",
                                  {{"env_stiff", env_stiff}, {"damp_scale", damp_scale}, {"stiff_scale", stiff_scale}});
}

// Sensor thresholds and limits.
int ForceControl::fcSetSensorThresholds(const Doubles& thresholds) {
  // The thresholds are read back by the no-argument getFcSensorThresholds below, and the limits
  // pair the same way with getFcSensorLimits.
  return call<int>(d_, "fcSetSensorThresholds", {{"thresholds", thresholds}});
}
int ForceControl::fcSetSensorLimits(const Doubles& limits) {
  return call<int>(d_, "fcSetSensorLimits", {{"limits", limits}});
}
Doubles ForceControl::getFcSensorThresholds() { return call<Doubles>(d_, "getFcSensorThresholds"); }
Doubles ForceControl::getFcSensorLimits() { return call<Doubles>(d_, "getFcSensorLimits"); }

// End conditions.
int ForceControl::setCondForce(const Doubles& min, const Doubles& max, bool outside, double timeout) {
  // For example, setCondForce({0,0,-5,0,0,0}, {0,0,5,0,0,0}, false, 10.0) sends min and max as
  // six-element arrays, outside as false and timeout as 10.0.
  return call<int>(d_, "setCondForce", {{"min", min}, {"max", max}, {"outside", outside}, {"timeout", timeout}});
}
int ForceControl::setCondOrient(const Doubles& frame, double max_angle, double max_rot, bool outside, double timeout) {
  return call<int>(d_, "setCondOrient",
                   {{"frame", frame}, {"max_angle", max_angle}, {"max_rot", max_rot}, {"outside", outside},
                    {"timeout", timeout}});
}
int ForceControl::setCondPlane(const Doubles& plane, double timeout) {
  // Unlike most conditions here, the plane condition sends no outside flag, only the plane array
  // and the timeout.
  return call<int>(d_, "setCondPlane", {{"plane", plane}, {"timeout", timeout}});
}
int ForceControl::setCondCylinder(const Doubles& axis, double radius, bool outside, double timeout) {
  return call<int>(d_, "setCondCylinder",
                   {{"axis", axis}, {"radius", radius}, {"outside", outside}, {"timeout", timeout}});
}
int ForceControl::setCondSphere(const Doubles& center, double radius, bool outside, double timeout) {
  return call<int>(d_, "setCondSphere",
                   {{"center", center}, {"radius", radius}, {"outside", outside}, {"timeout", timeout}});
}
int ForceControl::setCondTcpSpeed(const Doubles& min, const Doubles& max, bool outside, double timeout) {
  return call<int>(d_, "setCondTcpSpeed", {{"min", min}, {"max", max}, {"outside", outside}, {"timeout", timeout}});
}
int ForceControl::setCondDistance(double distance, double timeout) {
  return call<int>(d_, "setCondDistance", {{"distance", distance}, {"timeout", timeout}});
}
int ForceControl::setCondAdvanced(const std::string& type, const Doubles& args, double timeout) {
  // type is a free string sent as is. Nothing on this side checks it against a set of condition
  // names.
  return call<int>(d_, "setCondAdvanced", {{"type", type}, {"args", args}, {"timeout", timeout}});
}
// Sends no parameters. Activation is its own request, separate from the set* calls that send each
// condition.
int ForceControl::setCondActive() { return call<int>(d_, "setCondActive"); }
bool ForceControl::isCondFullfiled() { return call<bool>(d_, "isCondFullfiled"); }

// Supervision.
int ForceControl::setSupvForce(const Doubles& min, const Doubles& max) {
  // The force and position-shape supervision calls send neither outside nor timeout. The
  // orientation call adds outside, and the two speed calls add both.
  return call<int>(d_, "setSupvForce", {{"min", min}, {"max", max}});
}
int ForceControl::setSupvOrient(const Doubles& frame, double max_angle, double max_rot, bool outside) {
  return call<int>(d_, "setSupvOrient",
                   {{"frame", frame}, {"max_angle", max_angle}, {"max_rot", max_rot}, {"outside", outside}});
}
int ForceControl::setSupvPosBox(const Doubles& frame, const Doubles& box) {
  return call<int>(d_, "setSupvPosBox", {{"frame", frame}, {"box", box}});
}
int ForceControl::setSupvPosCylinder(const Doubles& frame, const Doubles& cylinder) {
  return call<int>(d_, "setSupvPosCylinder", {{"frame", frame}, {"cylinder", cylinder}});
}
int ForceControl::setSupvPosSphere(const Doubles& frame, const Doubles& sphere) {
  return call<int>(d_, "setSupvPosSphere", {{"frame", frame}, {"sphere", sphere}});
}
int ForceControl::setSupvReoriSpeed(const Doubles& speed_limit, bool outside, double timeout) {
  return call<int>(d_, "setSupvReoriSpeed", {{"speed_limit", speed_limit}, {"outside", outside}, {"timeout", timeout}});
}
int ForceControl::setSupvTcpSpeed(const Doubles& speed_limit, bool outside, double timeout) {
  return call<int>(d_, "setSupvTcpSpeed", {{"speed_limit", speed_limit}, {"outside", outside}, {"timeout", timeout}});
}

// Filtering, damping and speed change.
int ForceControl::setLpFilter(const Doubles& cutoff_freq) {
  return call<int>(d_, "setLpFilter", {{"cutoff_freq", cutoff_freq}});
}
int ForceControl::resetLpFilter() { return call<int>(d_, "resetLpFilter"); }
// ramp_time is sent with the damping array in one request, while resetDamping takes no arguments.
int ForceControl::setDamping(const Doubles& damping, double ramp_time) {
  return call<int>(d_, "setDamping", {{"damping", damping}, {"ramp_time", ramp_time}});
}
int ForceControl::resetDamping() { return call<int>(d_, "resetDamping"); }
int ForceControl::speedChangeEnable(double ref_force) {
  return call<int>(d_, "speedChangeEnable", {{"ref_force", ref_force}});
}
int ForceControl::speedChangeDisable() { return call<int>(d_, "speedChangeDisable"); }
// speed_levels goes out as a JSON integer and speed_ratio_min as a number, and neither is
// range-checked here.
int ForceControl::speedChangeTune(int speed_levels, double speed_ratio_min) {
  return call<int>(d_, "speedChangeTune", {{"speed_levels", speed_levels}, {"speed_ratio_min", speed_ratio_min}});
}

// Soft float and tool contact.
int ForceControl::softFloatEnable() { return call<int>(d_, "softFloatEnable"); }
int ForceControl::softFloatDisable() { return call<int>(d_, "softFloatDisable"); }
bool ForceControl::isSoftFloatEnabled() { return call<bool>(d_, "isSoftFloatEnabled"); }
int ForceControl::setSoftFloatParams(bool joint_space, const std::vector<bool>& select, const Doubles& stiff_percent,
                                     const Doubles& stiff_damp_ratio, const Doubles& force_threshold,
                                     const Doubles& force_limit) {
  // joint_space is a single bool, while select is a bool array sent next to the four double
  // arrays. Their lengths are not compared on this side.
  return call<int>(d_, "setSoftFloatParams",
                   {{"joint_space", joint_space},
                    {"select", select},
                    {"stiff_percent", stiff_percent},
                    {"stiff_damp_ratio", stiff_damp_ratio},
                    {"force_threshold", force_threshold},
                    {"force_limit", force_limit}});
}
int ForceControl::toolContact(const std::vector<bool>& direction) {
  // direction is a bool array and is the only parameter of the request.
  return call<int>(d_, "toolContact", {{"direction", direction}});
}

}  // namespace common_interface
}  // namespace zarn
