/*
 * Wraps synchronised motion, named frames and axis groups as JSON-RPC calls on d_, with one remote
 * method per C++ method of the same name. Poses, offsets and joint arrays travel as JSON arrays
 * straight from std::vector<double>, and taskArray turns task sets into JSON arrays. Frames and
 * axis groups are addressed by name strings, and extra string parameters name the frames they
 * relate to. No state is kept here beyond d_, so the code enforces no order between adding, moving
 * and deleting.
 */
#include "jsonrpc_client/interface_record.h"
#include "zarn/common_interface/sync_move.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::call;
using jsonrpc_client::json;
using Doubles = std::vector<double>;
using TaskSet = std::unordered_set<std::string>;

namespace {

// One string per task, in the set's iteration order; an empty set gives [].
json taskArray(const TaskSet& taskset) {
  // Starting from json::array() makes an empty set give [] rather than a null value.
  json out = json::array();
  // get_ref exposes the underlying array_t so that room for every task is reserved before the
  // pushes.
  out.get_ref<json::array_t&>().reserve(taskset.size());
  for (const auto& task : taskset) out.push_back(task);
  return out;
}

}  // namespace

// Synchronised motion.
int SyncMove::syncMoveOn(const std::string& syncident, const TaskSet& taskset) {
  // For a set {"a","b"}, taskset is sent as ["a","b"] or ["b","a"], depending on how the unordered
  // set iterates.
  return call<int>(d_, "syncMoveOn", {{"syncident", syncident}, {"taskset", taskArray(taskset)}});
}
int SyncMove::syncMoveOff(const std::string& syncident) {
  return call<int>(d_, "syncMoveOff", {{"syncident", syncident}});
}
// syncMoveSegment and isSyncMoveOn decode a bool reply, and the other sync calls decode an int.
bool SyncMove::syncMoveSegment(int id) { return call<bool>(d_, "syncMoveSegment", {{"id", id}}); }
int SyncMove::syncMoveSuspend() { return call<int>(d_, "syncMoveSuspend"); }
int SyncMove::syncMoveResume() { return call<int>(d_, "syncMoveResume"); }
int SyncMove::syncMoveUndo() { return call<int>(d_, "syncMoveUndo"); }
bool SyncMove::isSyncMoveOn() { return call<bool>(d_, "isSyncMoveOn"); }
int SyncMove::waitSyncTasks(const std::string& syncident, const TaskSet& taskset) {
  // waitSyncTasks sends the same two keys as syncMoveOn, built the same way.
  return call<int>(d_, "waitSyncTasks", {{"syncident", syncident}, {"taskset", taskArray(taskset)}});
}

// Frames.
int SyncMove::frameAdd(const std::string& name, const Doubles& pose, const std::string& ref_name) {
  // The pose is sent as given, with no check of its length, and frameMove below sends the same
  // three keys.
  return call<int>(d_, "frameAdd", {{"name", name}, {"pose", pose}, {"ref_name", ref_name}});
}
int SyncMove::frameMove(const std::string& name, const Doubles& pose, const std::string& ref_name) {
  return call<int>(d_, "frameMove", {{"name", name}, {"pose", pose}, {"ref_name", ref_name}});
}
int SyncMove::frameDelete(const std::string& name) { return call<int>(d_, "frameDelete", {{"name", name}}); }
int SyncMove::frameDeleteAll() { return call<int>(d_, "frameDeleteAll"); }
bool SyncMove::frameExist(const std::string& name) { return call<bool>(d_, "frameExist", {{"name", name}}); }
// child and parent are both sent as frame-name strings.
int SyncMove::frameAttach(const std::string& child, const std::string& parent) {
  return call<int>(d_, "frameAttach", {{"child", child}, {"parent", parent}});
}
std::string SyncMove::frameGetParent(const std::string& name) {
  return call<std::string>(d_, "frameGetParent", {{"name", name}});
}
std::vector<std::string> SyncMove::frameGetChildren(const std::string& name) {
  // The reply must decode as a JSON array of strings.
  return call<std::vector<std::string>>(d_, "frameGetChildren", {{"name", name}});
}
Doubles SyncMove::frameGetPose(const std::string& name, const std::string& rel_frame, const std::string& ref_frame) {
  // rel_frame and ref_frame are sent as given, empty strings included, and the pose comes back as
  // a JSON array read into std::vector<double>.
  return call<Doubles>(d_, "frameGetPose", {{"name", name}, {"rel_frame", rel_frame}, {"ref_frame", ref_frame}});
}
Doubles SyncMove::frameConvertPose(const Doubles& pose, const std::string& from_frame, const std::string& to_frame) {
  // This call sends a pose and two frame names, and reads the resulting pose back the same way.
  return call<Doubles>(d_, "frameConvertPose", {{"pose", pose}, {"from_frame", from_frame}, {"to_frame", to_frame}});
}

// Axis groups.
int SyncMove::axisGroupAdd(const std::string& name, const Doubles& pose, const std::string& ref_frame) {
  return call<int>(d_, "axisGroupAdd", {{"name", name}, {"pose", pose}, {"ref_frame", ref_frame}});
}
int SyncMove::axisGroupDelete(const std::string& name) { return call<int>(d_, "axisGroupDelete", {{"name", name}}); }
int SyncMove::axisGroupAddAxis(const std::string& group_name, const std::string& name, const std::string& parent,
                               const Doubles& pose) {
  // group_name, name and parent are strings, and the pose array goes last.
  return call<int>(d_, "axisGroupAddAxis",
                   {{"group_name", group_name}, {"name", name}, {"parent", parent}, {"pose", pose}});
}
int SyncMove::axisGroupUpdateAxis(const std::string& name, const Doubles& pose) {
  return call<int>(d_, "axisGroupUpdateAxis", {{"name", name}, {"pose", pose}});
}
// This call and axisGroupGetAxisName below go between an axis name and an int index in opposite
// directions.
int SyncMove::axisGroupGetAxisIndex(const std::string& name) {
  return call<int>(d_, "axisGroupGetAxisIndex", {{"name", name}});
}
std::string SyncMove::axisGroupGetAxisName(int index) {
  return call<std::string>(d_, "axisGroupGetAxisName", {{"index", index}});
}
int SyncMove::axisGroupOffsetPositions(const std::string& group_name, const Doubles& offset) {
  return call<int>(d_, "axisGroupOffsetPositions", {{"group_name", group_name}, {"offset", offset}});
}
int SyncMove::axisGroupMoveJoint(const std::string& group_name, const Doubles& q, double a, double v) {
  // The array q is sent with the scalars a and v under their own names, and axisGroupSpeedJoint
  // sends qd with a and t in the same shape.
  return call<int>(d_, "axisGroupMoveJoint", {{"group_name", group_name}, {"q", q}, {"a", a}, {"v", v}});
}
int SyncMove::axisGroupSpeedJoint(const std::string& group_name, const Doubles& qd, double a, double t) {
  return call<int>(d_, "axisGroupSpeedJoint", {{"group_name", group_name}, {"qd", qd}, {"a", a}, {"t", t}});
}
Doubles SyncMove::axisGroupGetActualPositions(const std::string& group_name) {
  // The actual and target getters both read the named group's reply as an array of doubles.
  return call<Doubles>(d_, "axisGroupGetActualPositions", {{"group_name", group_name}});
}
Doubles SyncMove::axisGroupGetTargetPositions(const std::string& group_name) {
  return call<Doubles>(d_, "axisGroupGetTargetPositions", {{"group_name", group_name}});
}

}  // namespace common_interface
}  // namespace zarn
