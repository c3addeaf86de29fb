/*
 * Implements each MotionControl method as one call through the d_ handle. The method name is
 * passed as a string equal to the C++ method name, and the arguments go as a braced list of named
 * keys. call<T> yields the typed result, which each method returns unchanged. No method keeps
 * state, checks its arguments or enforces an order of calls. CircleParameters and SpiralParameters
 * reach the request through the to_json overloads in motion_json.cpp. getWorkObjectHold is the
 * only method that supplies its own result conversion and fallback, through callWith.
 */
#include "zarn/common_interface/motion_control.h"

#include "jsonrpc_client/interface_record.h"
#include "jsonrpc_client/motion_json.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::call;
using jsonrpc_client::json;
using DVec = std::vector<double>;

// Joint, linear, spline, process, circular, spiral and intersection moves

int MotionControl::moveJoint(const DVec& q, double a, double v, double blend_radius, double duration) {
  // Each braced pair becomes one named parameter, so the key strings are part of what is sent.
  // Renaming a key changes the request even if the C++ signature stays the same.
  return call<int>(d_, "moveJoint", {{"q", q}, {"a", a}, {"v", v}, {"blend_radius", blend_radius}, {"duration", duration}});
}
int MotionControl::moveLine(const DVec& pose, double a, double v, double blend_radius, double duration) {
  // Takes the same argument set as moveJoint, but the target goes under the key pose instead of q.
  // Apart from the method name, that key is the only difference between a Cartesian request and a
  // joint request.
  return call<int>(d_, "moveLine",
                   {{"pose", pose}, {"a", a}, {"v", v}, {"blend_radius", blend_radius}, {"duration", duration}});
}
int MotionControl::moveSpline(const DVec& q, double a, double v, double duration) {
  // Unlike moveJoint, this sends no blend_radius; the request carries only q, a, v and duration.
  return call<int>(d_, "moveSpline", {{"q", q}, {"a", a}, {"v", v}, {"duration", duration}});
}
int MotionControl::moveProcess(const DVec& pose, double a, double v, double blend_radius) {
  // Sends no duration; a, v and blend_radius are the only motion values that go with the pose.
  return call<int>(d_, "moveProcess", {{"pose", pose}, {"a", a}, {"v", v}, {"blend_radius", blend_radius}});
}
int MotionControl::moveCircle(const DVec& via_pose, const DVec& end_pose, double a, double v, double blend_radius,
                              double duration) {
  // The via point and the end point are sent as two separate arrays, and nothing here checks that
  // their lengths agree.
  return call<int>(d_, "moveCircle", {{"via_pose", via_pose}, {"end_pose", end_pose}, {"a", a}, {"v", v},
                                      {"blend_radius", blend_radius}, {"duration", duration}});
}
int MotionControl::moveCircle2(const CircleParameters& param) {
  // The whole CircleParameters record is nested under one param key. nlohmann finds its to_json
  // overload by argument-dependent lookup, so that overload must stay in namespace
  // common_interface and be declared by the include of motion_json.h.
  return call<int>(d_, "moveCircle2", {{"param", param}});
}
int MotionControl::moveSpiral(const SpiralParameters& param, double blend_radius, double v, double a, double t) {
  // SpiralParameters is nested under param through its own to_json overload. The scalars come in
  // the order blend_radius, v, a, t, which differs from the a-before-v order of the other move
  // methods, so callers must follow this signature.
  return call<int>(d_, "moveSpiral",
                   {{"param", param}, {"blend_radius", blend_radius}, {"v", v}, {"a", a}, {"t", t}});
}
int MotionControl::moveIntersection(const std::vector<DVec>& poses, double a, double v, double main_pipe_radius,
                                    double sub_pipe_radius, double normal_distance, double normal_alpha) {
  // poses is a vector of DVec and is sent as an array of arrays, one inner array per element; its
  // count is not checked here.
  return call<int>(d_, "moveIntersection",
                   {{"poses", poses}, {"a", a}, {"v", v}, {"main_pipe_radius", main_pipe_radius},
                    {"sub_pipe_radius", sub_pipe_radius}, {"normal_distance", normal_distance},
                    {"normal_alpha", normal_alpha}});
}

// Moves with an external axis group

int MotionControl::moveJointWithAxisGroup(const DVec& q, double a, double v, double blend_radius, double duration,
                                          const std::string& group_name, const DVec& extq) {
  // Adds group_name and extq to the moveJoint argument set as two further keys, so the robot-joint
  // part of the request is the same as moveJoint's.
  return call<int>(d_, "moveJointWithAxisGroup",
                   {{"q", q}, {"a", a}, {"v", v}, {"blend_radius", blend_radius}, {"duration", duration},
                    {"group_name", group_name}, {"extq", extq}});
}
int MotionControl::moveLineWithAxisGroup(const DVec& pose, double a, double v, double blend_radius, double duration,
                                         const std::string& group_name, const DVec& extq) {
  // Sends the moveLine keys plus the same group_name and extq keys as moveJointWithAxisGroup.
  return call<int>(d_, "moveLineWithAxisGroup",
                   {{"pose", pose}, {"a", a}, {"v", v}, {"blend_radius", blend_radius}, {"duration", duration},
                    {"group_name", group_name}, {"extq", extq}});
}
int MotionControl::moveCircleWithAxisGroup(const DVec& via_pose, const DVec& end_pose, double a, double v,
                                           double blend_radius, double duration, const std::string& group_name,
                                           const DVec& extq) {
  // Sends the moveCircle keys plus group_name and a single extq vector, which goes alongside both
  // poses.
  return call<int>(d_, "moveCircleWithAxisGroup",
                   {{"via_pose", via_pose}, {"end_pose", end_pose}, {"a", a}, {"v", v},
                    {"blend_radius", blend_radius}, {"duration", duration}, {"group_name", group_name},
                    {"extq", extq}});
}

// Resumed moves and the resume start point

int MotionControl::resumeMoveJoint(const DVec& q, double a, double v, double duration) {
  // Sends no blend_radius, only q, a, v and duration.
  return call<int>(d_, "resumeMoveJoint", {{"q", q}, {"a", a}, {"v", v}, {"duration", duration}});
}
int MotionControl::resumeMoveLine(const DVec& pose, double a, double v, double duration) {
  // Same keys as resumeMoveJoint, except the target goes under pose.
  return call<int>(d_, "resumeMoveLine", {{"pose", pose}, {"a", a}, {"v", v}, {"duration", duration}});
}
int MotionControl::setResumeStartPoint(const DVec& q, int move_type, double blend_radius, const DVec& qdmax,
                                       const DVec& qddmax, const DVec& vmax, const DVec& amax) {
  // move_type is sent as a plain int. The four limit vectors qdmax, qddmax, vmax and amax go as
  // separate arrays, with no length check or unit conversion here.
  return call<int>(d_, "setResumeStartPoint",
                   {{"q", q}, {"move_type", move_type}, {"blend_radius", blend_radius}, {"qdmax", qdmax},
                    {"qddmax", qddmax}, {"vmax", vmax}, {"amax", amax}});
}

// Servo mode and servo motions

int MotionControl::setServoMode(bool enable) { return call<int>(d_, "setServoMode", {{"enable", enable}}); }
// Sends no parameter object; the bool comes straight from call<bool>.
bool MotionControl::isServoModeEnabled() { return call<bool>(d_, "isServoModeEnabled"); }
// mode is passed through as an int. getServoModeSelect reads it back with a fresh call, not from
// any value cached in this class.
int MotionControl::setServoModeSelect(int mode) { return call<int>(d_, "setServoModeSelect", {{"mode", mode}}); }
int MotionControl::getServoModeSelect() { return call<int>(d_, "getServoModeSelect"); }
int MotionControl::servoJoint(const DVec& q, double a, double v, double t, double lookahead_time, double gain) {
  // Each call sends exactly one target together with t, lookahead_time and gain, all forwarded
  // unchanged.
  return call<int>(d_, "servoJoint",
                   {{"q", q}, {"a", a}, {"v", v}, {"t", t}, {"lookahead_time", lookahead_time}, {"gain", gain}});
}
int MotionControl::servoCartesian(const DVec& pose, double a, double v, double t, double lookahead_time,
                                  double gain) {
  // Uses the same keys as servoJoint, except the target goes under pose.
  return call<int>(d_, "servoCartesian", {{"pose", pose}, {"a", a}, {"v", v}, {"t", t},
                                          {"lookahead_time", lookahead_time}, {"gain", gain}});
}
int MotionControl::servoJointWithAxes(const DVec& q, const DVec& extq, double a, double v, double t,
                                      double lookahead_time, double gain) {
  // Unlike servoJointWithAxisGroup, extq comes second in the signature and no group_name is sent.
  return call<int>(d_, "servoJointWithAxes", {{"q", q}, {"extq", extq}, {"a", a}, {"v", v}, {"t", t},
                                              {"lookahead_time", lookahead_time}, {"gain", gain}});
}
int MotionControl::servoCartesianWithAxes(const DVec& pose, const DVec& extq, double a, double v, double t,
                                          double lookahead_time, double gain) {
  // Takes the same argument layout as servoJointWithAxes, with a Cartesian pose in place of q.
  return call<int>(d_, "servoCartesianWithAxes", {{"pose", pose}, {"extq", extq}, {"a", a}, {"v", v}, {"t", t},
                                                  {"lookahead_time", lookahead_time}, {"gain", gain}});
}
int MotionControl::servoJointWithAxisGroup(const DVec& q, double a, double v, double t, double lookahead_time,
                                           double gain, const std::string& group_name, const DVec& extq) {
  // group_name and extq come last in both the signature and the request, the same as in the
  // WithAxisGroup move methods.
  return call<int>(d_, "servoJointWithAxisGroup",
                   {{"q", q}, {"a", a}, {"v", v}, {"t", t}, {"lookahead_time", lookahead_time}, {"gain", gain},
                    {"group_name", group_name}, {"extq", extq}});
}
int MotionControl::servoCartesianWithAxisGroup(const DVec& pose, double a, double v, double t,
                                               double lookahead_time, double gain, const std::string& group_name,
                                               const DVec& extq) {
  return call<int>(d_, "servoCartesianWithAxisGroup",
                   {{"pose", pose}, {"a", a}, {"v", v}, {"t", t}, {"lookahead_time", lookahead_time},
                    {"gain", gain}, {"group_name", group_name}, {"extq", extq}});
}

// Speed motions

int MotionControl::speedJoint(const DVec& qd, double a, double t) {
  // qd is a velocity vector, not a position; a and t are the only other values sent.
  return call<int>(d_, "speedJoint", {{"qd", qd}, {"a", a}, {"t", t}});
}
int MotionControl::speedLine(const DVec& xd, double a, double t) {
  // xd is the Cartesian counterpart of qd and goes under its own key.
  return call<int>(d_, "speedLine", {{"xd", xd}, {"a", a}, {"t", t}});
}
int MotionControl::resumeSpeedJoint(const DVec& qd, double a, double t) {
  // Sends the same keys as speedJoint under a different method name.
  return call<int>(d_, "resumeSpeedJoint", {{"qd", qd}, {"a", a}, {"t", t}});
}
int MotionControl::resumeSpeedLine(const DVec& xd, double a, double t) {
  return call<int>(d_, "resumeSpeedLine", {{"xd", xd}, {"a", a}, {"t", t}});
}

// Tracking and following

int MotionControl::trackJoint(const DVec& q, double t, double smooth_scale, double delay_sacle) {
  // smooth_scale and delay_sacle are sent under keys identical to their parameter names, so both
  // spellings must stay in step.
  return call<int>(d_, "trackJoint",
                   {{"q", q}, {"t", t}, {"smooth_scale", smooth_scale}, {"delay_sacle", delay_sacle}});
}
int MotionControl::trackCartesian(const DVec& pose, double t, double smooth_scale, double delay_sacle) {
  return call<int>(d_, "trackCartesian",
                   {{"pose", pose}, {"t", t}, {"smooth_scale", smooth_scale}, {"delay_sacle", delay_sacle}});
}
// Sends only the target, with no speed, acceleration or time values.
int MotionControl::followJoint(const DVec& q) { return call<int>(d_, "followJoint", {{"q", q}}); }
int MotionControl::followLine(const DVec& pose) { return call<int>(d_, "followLine", {{"pose", pose}}); }

// Start and stop

int MotionControl::startMove() { return call<int>(d_, "startMove"); }
// acc is the only value sent; stopLine adds acc_rot.
int MotionControl::stopJoint(double acc) { return call<int>(d_, "stopJoint", {{"acc", acc}}); }
int MotionControl::stopLine(double acc, double acc_rot) {
  return call<int>(d_, "stopLine", {{"acc", acc}, {"acc_rot", acc_rot}});
}
int MotionControl::resumeStopJoint(double acc) { return call<int>(d_, "resumeStopJoint", {{"acc", acc}}); }
int MotionControl::resumeStopLine(double acc, double acc_rot) {
  return call<int>(d_, "resumeStopLine", {{"acc", acc}, {"acc_rot", acc_rot}});
}
int MotionControl::stopMove(bool quick, bool all_tasks) {
  // Both flags go as JSON booleans. No deceleration value is sent, unlike stopJoint and stopLine.
  return call<int>(d_, "stopMove", {{"quick", quick}, {"all_tasks", all_tasks}});
}

// Weaving

int MotionControl::weaveStart(const std::string& params) {
  // params is one string sent as it is; nothing here parses or validates its content.
  return call<int>(d_, "weaveStart", {{"params", params}});
}
int MotionControl::weaveUpdateParameters(const std::string& params) {
  // Sends a replacement params string in the same form that weaveStart takes.
  return call<int>(d_, "weaveUpdateParameters", {{"params", params}});
}
int MotionControl::weaveEnd() { return call<int>(d_, "weaveEnd"); }

// Motion queue, progress and blending

int MotionControl::getQueueSize() { return call<int>(d_, "getQueueSize"); }
int MotionControl::getTrajectoryQueueSize() { return call<int>(d_, "getTrajectoryQueueSize"); }
int MotionControl::getExecId() { return call<int>(d_, "getExecId"); }
double MotionControl::getProgress() { return call<double>(d_, "getProgress"); }
// id is sent as an int, and the reply is read back as a double.
double MotionControl::getMotionLeftTime(int id) { return call<double>(d_, "getMotionLeftTime", {{"id", id}}); }
double MotionControl::getDuration(int id) { return call<double>(d_, "getDuration", {{"id", id}}); }
bool MotionControl::isBlending() { return call<bool>(d_, "isBlending"); }

// Pause and resume

int MotionControl::getResumeMode() { return call<int>(d_, "getResumeMode"); }
// The reply is converted to a DVec by call<DVec>, and its length is whatever the reply holds.
DVec MotionControl::getPauseJointPositions() { return call<DVec>(d_, "getPauseJointPositions"); }

// Speed fraction and eqradius

int MotionControl::setSpeedFraction(double fraction) {
  // fraction is forwarded without clamping; getSpeedFraction reads the value back with its own
  // call.
  return call<int>(d_, "setSpeedFraction", {{"fraction", fraction}});
}
double MotionControl::getSpeedFraction() { return call<double>(d_, "getSpeedFraction"); }
int MotionControl::speedFractionCritical(bool enable) {
  // enable goes as a boolean, and isSpeedFractionCritical reports the setting.
  return call<int>(d_, "speedFractionCritical", {{"enable", enable}});
}
bool MotionControl::isSpeedFractionCritical() { return call<bool>(d_, "isSpeedFractionCritical"); }
// eqradius is sent as it is, and getEqradius returns it as a double.
int MotionControl::setEqradius(double eqradius) { return call<int>(d_, "setEqradius", {{"eqradius", eqradius}}); }
double MotionControl::getEqradius() { return call<double>(d_, "getEqradius"); }

// Path end, store and restore, future path points

int MotionControl::setEndPath() { return call<int>(d_, "setEndPath"); }
int MotionControl::clearPath() { return call<int>(d_, "clearPath"); }
// keep_sync is the only argument.
int MotionControl::storePath(bool keep_sync) { return call<int>(d_, "storePath", {{"keep_sync", keep_sync}}); }
// The method name string is sent exactly as written here.
int MotionControl::restoPath() { return call<int>(d_, "restoPath"); }
int MotionControl::setFuturePointSamplePeriod(double sample_time) {
  return call<int>(d_, "setFuturePointSamplePeriod", {{"sample_time", sample_time}});
}
std::vector<DVec> MotionControl::getFuturePathPointsJoint() {
  // The reply is converted to a vector of DVec, and both the outer and the inner lengths come from
  // the reply.
  return call<std::vector<DVec>>(d_, "getFuturePathPointsJoint");
}

// Work-object hold

int MotionControl::setWorkObjectHold(const std::string& module_name, const DVec& mounting_pose) {
  // Sends a string and a DVec; getWorkObjectHold below returns a pair of the same shape.
  return call<int>(d_, "setWorkObjectHold", {{"module_name", module_name}, {"mounting_pose", mounting_pose}});
}
// Converts the pair itself: its fallback carries the plain three letters, not the quoted
// sample text of string results.
std::tuple<std::string, DVec> MotionControl::getWorkObjectHold() {
  using Hold = std::tuple<std::string, DVec>;
  // callWith takes an explicit empty parameter object, a converter for the reply and a fallback
  // value. The fallback pairs a fixed string with a six-element vector of zeros.
  return jsonrpc_client::callWith<Hold>(
      d_, "getWorkObjectHold", json::object(),
      [](const json& r) {
        // The converter builds the tuple one element at a time. Element 0 becomes a string through
        // toString, and element 1 becomes a DVec through Result<DVec>::from.
        return Hold(jsonrpc_client::toString(jsonrpc_client::tupleElement(r, 0)),
                    jsonrpc_client::Result<DVec>::from(jsonrpc_client::tupleElement(r, 1)));
      },
      Hold("str", DVec(6, 0.0)));
}

// Path buffers

int MotionControl::pathBufferAlloc(const std::string& name, int type, int size) {
  // Every later pathBuffer call and movePathBuffer address the buffer by name, so the same string
  // must be passed to each. type and size are forwarded as ints.
  return call<int>(d_, "pathBufferAlloc", {{"name", name}, {"type", type}, {"size", size}});
}
int MotionControl::pathBufferAppend(const std::string& name, const std::vector<DVec>& waypoints) {
  // waypoints is sent as an array of arrays, one inner array per DVec.
  return call<int>(d_, "pathBufferAppend", {{"name", name}, {"waypoints", waypoints}});
}
int MotionControl::pathBufferEval(const std::string& name, const DVec& a, const DVec& v, double t) {
  // Here a and v are vectors, not the scalars the move methods take; t stays a scalar.
  return call<int>(d_, "pathBufferEval", {{"name", name}, {"a", a}, {"v", v}, {"t", t}});
}
int MotionControl::pathBufferFilter(const std::string& name, int order, double fd, double fs) {
  // order is an int and fd and fs are doubles, each sent under its own name.
  return call<int>(d_, "pathBufferFilter", {{"name", name}, {"order", order}, {"fd", fd}, {"fs", fs}});
}
bool MotionControl::pathBufferValid(const std::string& name) {
  return call<bool>(d_, "pathBufferValid", {{"name", name}});
}
int MotionControl::pathBufferFree(const std::string& name) { return call<int>(d_, "pathBufferFree", {{"name", name}}); }
std::vector<std::string> MotionControl::pathBufferList() {
  // Returns the buffer names as strings, in the form the other pathBuffer methods take.
  return call<std::vector<std::string>>(d_, "pathBufferList");
}
int MotionControl::movePathBuffer(const std::string& name) { return call<int>(d_, "movePathBuffer", {{"name", name}}); }

// Joint and path offsets

int MotionControl::jointOffsetEnable() { return call<int>(d_, "jointOffsetEnable"); }
int MotionControl::jointOffsetDisable() { return call<int>(d_, "jointOffsetDisable"); }
// Sends offset and type in one request; enabling and disabling are separate calls.
int MotionControl::jointOffsetSet(const DVec& offset, int type) {
  return call<int>(d_, "jointOffsetSet", {{"offset", offset}, {"type", type}});
}
int MotionControl::pathOffsetEnable() { return call<int>(d_, "pathOffsetEnable"); }
int MotionControl::pathOffsetDisable() { return call<int>(d_, "pathOffsetDisable"); }
// Follows the same pattern as jointOffsetSet, for the path offset.
int MotionControl::pathOffsetSet(const DVec& offset, int type) {
  return call<int>(d_, "pathOffsetSet", {{"offset", offset}, {"type", type}});
}
int MotionControl::pathOffsetSupv(const DVec& min, const DVec& max, int strategy) {
  // min and max go as two separate arrays together with strategy, and nothing here relates them.
  return call<int>(d_, "pathOffsetSupv", {{"min", min}, {"max", max}, {"strategy", strategy}});
}
int MotionControl::pathOffsetLimits(double v, double a) {
  // v comes before a here, in both the signature and the request.
  return call<int>(d_, "pathOffsetLimits", {{"v", v}, {"a", a}});
}
int MotionControl::pathOffsetCoordinate(int ref_coord) {
  return call<int>(d_, "pathOffsetCoordinate", {{"ref_coord", ref_coord}});
}

// Conveyor setup

int MotionControl::setConveyorTrackEncoder(int encoder_id, int tick_per_meter) {
  // tick_per_meter is an int, so a fractional tick rate cannot be given through this method.
  return call<int>(d_, "setConveyorTrackEncoder", {{"encoder_id", encoder_id}, {"tick_per_meter", tick_per_meter}});
}
int MotionControl::setConveyorTrackStartWindow(int encoder_id, double window_min, double window_max) {
  // window_min and window_max are sent as given, and nothing here orders them.
  return call<int>(d_, "setConveyorTrackStartWindow",
                   {{"encoder_id", encoder_id}, {"window_min", window_min}, {"window_max", window_max}});
}
int MotionControl::setConveyorTrackSensorOffset(int encoder_id, double offset) {
  // Every conveyor method takes encoder_id first, which selects the encoder the request applies
  // to.
  return call<int>(d_, "setConveyorTrackSensorOffset", {{"encoder_id", encoder_id}, {"offset", offset}});
}
int MotionControl::setConveyorTrackSyncSeparation(int encoder_id, double distance, double time) {
  // distance and time are sent together in one request.
  return call<int>(d_, "setConveyorTrackSyncSeparation",
                   {{"encoder_id", encoder_id}, {"distance", distance}, {"time", time}});
}
int MotionControl::setConveyorTrackCompensate(int encoder_id, double comp) {
  return call<int>(d_, "setConveyorTrackCompensate", {{"encoder_id", encoder_id}, {"comp", comp}});
}
int MotionControl::setConveyorTrackLimit(int encoder_id, double limit) {
  return call<int>(d_, "setConveyorTrackLimit", {{"encoder_id", encoder_id}, {"limit", limit}});
}

// Conveyor items and tracking

int MotionControl::conveyorTrackCreatItem(int encoder_id, int item_id, const DVec& offset) {
  // The method name string is sent exactly as written. item_id and offset go with the encoder_id.
  return call<int>(d_, "conveyorTrackCreatItem", {{"encoder_id", encoder_id}, {"item_id", item_id}, {"offset", offset}});
}
int MotionControl::conveyorTrackClearItems(int encoder_id) {
  return call<int>(d_, "conveyorTrackClearItems", {{"encoder_id", encoder_id}});
}
int MotionControl::getConveyorTrackNextItem(int encoder_id) {
  return call<int>(d_, "getConveyorTrackNextItem", {{"encoder_id", encoder_id}});
}
std::vector<int> MotionControl::getConveyorTrackQueue(int encoder_id) {
  // Returns the queue as a list of ints taken from the reply.
  return call<std::vector<int>>(d_, "getConveyorTrackQueue", {{"encoder_id", encoder_id}});
}
bool MotionControl::hasItemOnConveyorToTrack(int encoder_id) {
  return call<bool>(d_, "hasItemOnConveyorToTrack", {{"encoder_id", encoder_id}});
}
int MotionControl::conveyorTrackCircle(int encoder_id, const DVec& center, bool rotate_tool) {
  return call<int>(d_, "conveyorTrackCircle",
                   {{"encoder_id", encoder_id}, {"center", center}, {"rotate_tool", rotate_tool}});
}
int MotionControl::conveyorTrackLine(int encoder_id, const DVec& direction) {
  return call<int>(d_, "conveyorTrackLine", {{"encoder_id", encoder_id}, {"direction", direction}});
}
bool MotionControl::conveyorTrackSwitch(int encoder_id) {
  // Returns a bool, where the other conveyor commands return an int.
  return call<bool>(d_, "conveyorTrackSwitch", {{"encoder_id", encoder_id}});
}
int MotionControl::conveyorTrackStop(int encoder_id, double a) {
  return call<int>(d_, "conveyorTrackStop", {{"encoder_id", encoder_id}, {"a", a}});
}
bool MotionControl::isConveyorTrackSync(int encoder_id) {
  return call<bool>(d_, "isConveyorTrackSync", {{"encoder_id", encoder_id}});
}
bool MotionControl::isConveyorTrackExceed(int encoder_id) {
  return call<bool>(d_, "isConveyorTrackExceed", {{"encoder_id", encoder_id}});
}

// Motion tuning

int MotionControl::setTcpMaxLinearVelocity(double v) { return call<int>(d_, "setTcpMaxLinearVelocity", {{"v", v}}); }
double MotionControl::getTcpMaxLinearVelocity() { return call<double>(d_, "getTcpMaxLinearVelocity"); }
int MotionControl::resetTcpMaxLinearVelocity() { return call<int>(d_, "resetTcpMaxLinearVelocity"); }
bool MotionControl::isSupportedTimeOptimal() { return call<bool>(d_, "isSupportedTimeOptimal"); }
// enable goes as a boolean; isSupportedTimeOptimal and isTimeOptimalEnabled are separate queries.
int MotionControl::setTimeOptimalEnable(bool enable) {
  return call<int>(d_, "setTimeOptimalEnable", {{"enable", enable}});
}
bool MotionControl::isTimeOptimalEnabled() { return call<bool>(d_, "isTimeOptimalEnabled"); }
// size is an int forwarded without a range check, and getLookAheadSize reads it back.
int MotionControl::setLookAheadSize(int size) { return call<int>(d_, "setLookAheadSize", {{"size", size}}); }
int MotionControl::getLookAheadSize() { return call<int>(d_, "getLookAheadSize"); }
int MotionControl::enableJointSoftServo(const DVec& stiffness) {
  // Only stiffness is sent; disableJointSoftServo takes no argument.
  return call<int>(d_, "enableJointSoftServo", {{"stiffness", stiffness}});
}
int MotionControl::disableJointSoftServo() { return call<int>(d_, "disableJointSoftServo"); }
bool MotionControl::isJointSoftServoEnabled() { return call<bool>(d_, "isJointSoftServoEnabled"); }
int MotionControl::enableVibrationSuppress(const DVec& omega, const DVec& zeta, int level) {
  // omega and zeta go as two arrays together with the int level.
  return call<int>(d_, "enableVibrationSuppress", {{"omega", omega}, {"zeta", zeta}, {"level", level}});
}
// The method name string is sent exactly as written, and it differs from the enable method's
// naming.
int MotionControl::disbaleVibrationSuppress() { return call<int>(d_, "disbaleVibrationSuppress"); }
int MotionControl::setCirclePathMode(int mode) { return call<int>(d_, "setCirclePathMode", {{"mode", mode}}); }

}  // namespace common_interface
}  // namespace zarn
