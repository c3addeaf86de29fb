// Legacy result codes and their texts, the exception mapping, the record initialisers,
// record and pose conversions, and the robot model table.

#include <cstdio>
#include <map>
#include <mutex>

#include "console.h"
#include "service_impl.h"
#include "zarn/robot_math.h"

namespace kivo_robot_namespace {

namespace rm = zarn::robot_math;

// ---- Codes ----

namespace {

// Built once, on first use (thread-safe static initialisation), read-only afterwards; never
// destroyed, so that static destructors and atexit handlers may still read it.
const std::map<int, std::string>& codeTexts() {
  static const std::map<int, std::string>& table = *new std::map<int, std::string>{
      {0, "Success."},
      {10000, "Error number base value."},
      {10001, "Failed."},
      {10002, "Parameter error."},
      {10003, "Socket connect failed."},
      {10004, "Socket disconnect."},
      {10005, "Create request failed."},
      {10006, "Internal variable error."},
      {10007, "Request timeout."},
      {10008, "Send request error."},
      {10009, "Response is NULL."},
      {10010, "Resolve response failed."},
      {10011, "forward kin failed."},
      {10012, "inverse kin failed."},
      {10013, "Tool calibration error."},
      {10014, "Tool calibration parameter error."},
      {10015, "Coordinate system calibration error."},
      {10016, "Base coordinate to user coordinate error."},
      {10017, "User coordinate to base coordinate error."},
      {10018, "Motion-related variable error."},
      {10019, "Motion-related request error."},
      {10020, "Motion-related create request error."},
      {10021, "The movement was interrupted by the event."},
      {10022, "Waypoint vector length issue."},
      {10023, "There is an error message in the response."},
      {10024, "Real robotic arm does not exist."},
      {11025, "call slowStop return error."},
      {11026, "call fastStop return error."},
      {11027, "call pause return error."},
      {11028, "call continue return error."},
  };
  // The keys are the legacy codes; any code missing from the table reads as the empty string in
  // legacyCodeText.
  return table;
}

}  // namespace

// find is used instead of operator[], so a lookup never inserts into the shared table. Known codes
// return c_str of a map that is never destroyed, so the pointer stays valid for the whole process;
// unknown codes return a static empty literal.
const char* legacyCodeText(int code) {
  const auto& table = codeTexts();
  const auto it = table.find(code);
  return it == table.end() ? "" : it->second.c_str();
}

// Unknown codes give an empty string rather than a failure.
std::string ServiceInterface::getErrDescByCode(RobotErrorCode code) { return legacyCodeText(code); }

int legacyCodeFor(int kivoCode) {
  // Negative client codes map to legacy ones; for example, -6 gives 10007 "Request timeout." and
  // -7 gives 10010 "Resolve response failed.".
  switch (kivoCode) {
    case -1:
    case -2:
      return 10004;
    case -3:
      return 10003;
    case -6:
      return 10007;
    case -7:
      return 10010;
    default:
      return 10008;  // -4, -5 and anything else
  }
}

int reportException(const zarn::common_interface::KivoException& e) {
  // The exception's text is printed before its code is mapped, so every mapped failure also leaves
  // a line on the error output.
  printErr(e.what());
  return legacyCodeFor(e.code());
}

void requireLength(const std::vector<double>& values, size_t n) {
  // The check throws LegacyFailure 10010 for short lists. Longer lists pass, and callers read only
  // their fixed leading indices.
  if (values.size() < n) throw LegacyFailure{10010};
}

// ---- Record initialisers ----

void ServiceInterface::initPosDataType(Pos& pos) { pos = Pos{0, 0, 0}; }
// The quaternion order is w first, so {1, 0, 0, 0} is the identity rotation.
void ServiceInterface::initOriDataType(Ori& ori) { ori = Ori{1, 0, 0, 0}; }
void ServiceInterface::initToolInEndDescDataType(ToolInEndDesc& tool) {
  initPosDataType(tool.position);
  initOriDataType(tool.orientation);
}
void ServiceInterface::initToolInertiaDataType(ToolInertia& inertia) { inertia = ToolInertia{}; }
void ServiceInterface::initToolDynamicsParamDataType(ToolDynamicsParam& dynamics) { dynamics = ToolDynamicsParam{}; }
void ServiceInterface::initWayPointDataType(wayPoint_S& waypoint) {
  // Only the joint angles are zeroed; the waypoint's position and orientation keep what they held.
  for (double& q : waypoint.jointAngles) q = 0.0;
}
void ServiceInterface::initMoveRelativeDataType(MoveRelative& relative) {
  relative.enable = 0;
  relative.offset[0] = relative.offset[1] = relative.offset[2] = 0.0f;
  // The relative orientation becomes the identity, matching the reset of the profile tool.
  initOriDataType(relative.orientation);
}
void ServiceInterface::initCoordCalibrateByJointAngleAndToolDataType(CoordCalibrateByJointAngleAndTool& frame) {
  frame.frameKind = 0;
  frame.calibrationMethod = 0;
  for (auto& joints : frame.calibrationJoints)
    for (double& q : joints) q = 0.0;
  initToolInEndDescDataType(frame.tool);
}

// ---- Records and poses ----

Ori rpyToOri(double rx, double ry, double rz) {
  const auto q = rm::rpy_to_quaternion({rx, ry, rz});
  // If the library returns fewer than four values, the identity orientation is used instead.
  if (q.size() < 4) return Ori{1, 0, 0, 0};
  return Ori{q[0], q[1], q[2], q[3]};
}

Rpy oriToRpy(const Ori& q) {
  const auto rpy = rm::quaternion_to_rpy({q.w, q.x, q.y, q.z});
  // If the library returns fewer than three values, zero angles are used instead.
  if (rpy.size() < 3) return Rpy{0, 0, 0};
  return Rpy{rpy[0], rpy[1], rpy[2]};
}

Pose poseOf(const Pos& p, const Ori& q) {
  const Rpy r = oriToRpy(q);
  return {p.x, p.y, p.z, r.rx, r.ry, r.rz};
}

void poseToRecord(const Pose& pose, Pos& p, Ori& q) {
  // The length check throws before either output is written, so p and q stay untouched for a short
  // pose.
  requireLength(pose, 6);
  p = Pos{pose[0], pose[1], pose[2]};
  q = rpyToOri(pose[3], pose[4], pose[5]);
}

// The pointer must reach six readable doubles; exactly six are copied.
std::vector<double> jointsOf(const double* joints) { return std::vector<double>(joints, joints + 6); }

// ---- Robot model table ----

namespace {

std::mutex& modelLock() { return zarn::processLock(zarn::ProcessLock::RobotModels); }

// The controller's robot type texts with their legacy numbers. No rows are shipped: a text
// that matches no row leaves the robot type as it was.
std::vector<RobotModel>& models() {
  static std::vector<RobotModel> rows;
  return rows;
}

}  // namespace

// A copy is returned under the lock, so callers can iterate over it without holding the lock.
std::vector<RobotModel> robotModelTable() {
  std::lock_guard<std::mutex> lock(modelLock());
  return models();
}

void setRobotModelTable(std::vector<RobotModel> rows) {
  std::lock_guard<std::mutex> lock(modelLock());
  // The whole table is replaced under the same lock that lookups take, so a lookup sees either the
  // old rows or the new ones.
  models() = std::move(rows);
}

int lookupRobotType(const std::string& text, int previous) {
  std::lock_guard<std::mutex> lock(modelLock());
  // The first row whose name equals text wins, and later duplicates are never reached; with the
  // empty default table, previous is returned.
  for (const auto& row : models())
    if (row.name == text) return row.type;
  return previous;
}

}  // namespace kivo_robot_namespace
