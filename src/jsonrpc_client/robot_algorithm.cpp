/*
 * Exposes kinematics, dynamics, path, payload, force-sensor and vibration calculations as thin
 * remote calls on the shared handle d_. Each method builds one JSON object whose keys repeat its
 * parameter names and passes it to call or callWith, with a method-name string equal to its own.
 * call decodes the reply into the declared return type, mostly a vector or rows of doubles paired
 * by tuple position with an int. callWith is used where a mixed tuple needs a converter of its own
 * and a fallback value. No state is kept here between calls.
 */
#include "zarn/common_interface/robot_algorithm.h"

#include "jsonrpc_client/algorithm_json.h"
#include "jsonrpc_client/interface_record.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::call;
using jsonrpc_client::callWith;
using jsonrpc_client::json;
using jsonrpc_client::Result;

namespace {

using Vec = std::vector<double>;
using Rows = std::vector<std::vector<double>>;
using VecCode = std::tuple<Vec, int>;
using RowsCode = std::tuple<Rows, int>;
using ForceCalibration = std::tuple<Vec, Vec, double, Vec>;
using ForceCalibration2 = std::tuple<Vec, Vec, double, Vec, double>;

}  // namespace

// Kinematics.
VecCode RobotAlgorithm::forwardKinematics(const Vec& q) { return call<VecCode>(d_, "forwardKinematics", {{"q", q}}); }
// Same request as forwardKinematics plus a tcp_offset key; the reply is decoded into the same
// (vector, int) pair, read by position.
VecCode RobotAlgorithm::forwardKinematics1(const Vec& q, const Vec& tcp_offset) {
  return call<VecCode>(d_, "forwardKinematics1", {{"q", q}, {"tcp_offset", tcp_offset}});
}
// Sends only q, like forwardKinematics; the two differ solely in the remote method name.
VecCode RobotAlgorithm::forwardToolKinematics(const Vec& q) {
  return call<VecCode>(d_, "forwardToolKinematics", {{"q", q}});
}
// The All variants decode a list of rows instead of one vector; rows keep the order the server
// sends, with no filtering or sorting on this side.
RowsCode RobotAlgorithm::forwardKinematicsAll(const Vec& q) {
  return call<RowsCode>(d_, "forwardKinematicsAll", {{"q", q}});
}
// qnear goes out beside the target pose; nothing here checks either vector's length, so size rules
// are left to the server.
VecCode RobotAlgorithm::inverseKinematics(const Vec& qnear, const Vec& pose) {
  return call<VecCode>(d_, "inverseKinematics", {{"qnear", qnear}, {"pose", pose}});
}
VecCode RobotAlgorithm::inverseKinematics1(const Vec& qnear, const Vec& pose, const Vec& tcp_offset) {
  return call<VecCode>(d_, "inverseKinematics1", {{"qnear", qnear}, {"pose", pose}, {"tcp_offset", tcp_offset}});
}
// Takes no qnear, so the request carries only pose, plus tcp_offset in the 1 variant below.
RowsCode RobotAlgorithm::inverseKinematicsAll(const Vec& pose) {
  return call<RowsCode>(d_, "inverseKinematicsAll", {{"pose", pose}});
}
RowsCode RobotAlgorithm::inverseKinematicsAll1(const Vec& pose, const Vec& tcp_offset) {
  return call<RowsCode>(d_, "inverseKinematicsAll1", {{"pose", pose}, {"tcp_offset", tcp_offset}});
}
// Same keys as inverseKinematics; only the method string differs, so the two must not be merged on
// this side.
VecCode RobotAlgorithm::inverseToolKinematics(const Vec& qnear, const Vec& pose) {
  return call<VecCode>(d_, "inverseToolKinematics", {{"qnear", qnear}, {"pose", pose}});
}
RowsCode RobotAlgorithm::inverseToolKinematicsAll(const Vec& pose) {
  return call<RowsCode>(d_, "inverseToolKinematicsAll", {{"pose", pose}});
}
// base_or_end is written as a JSON boolean, and the Jacobian comes back as one flat vector of
// doubles paired with an int, not as rows.
VecCode RobotAlgorithm::calcJacobian(const Vec& q, bool base_or_end) {
  return call<VecCode>(d_, "calcJacobian", {{"q", q}, {"base_or_end", base_or_end}});
}
// Read by position like any tuple, but through a conversion of its own with its own fallback.
std::tuple<int, int> RobotAlgorithm::getRobotConfiguration(const Vec& q) {
  // Neither element is a vector, unlike the VecCode calls; the pair (0, 0) is handed to callWith
  // as the fallback.
  return callWith(d_, "getRobotConfiguration", {{"q", q}}, Result<std::tuple<int, int>>::from,
                  std::tuple<int, int>(0, 0));
}

// Dynamics.
VecCode RobotAlgorithm::forwardDynamics(const Vec& q, const Vec& torqs) {
  // Key strings are literals, so the request keeps the name "torqs" even if the C++ parameter is
  // renamed.
  return call<VecCode>(d_, "forwardDynamics", {{"q", q}, {"torqs", torqs}});
}
VecCode RobotAlgorithm::forwardDynamics1(const Vec& q, const Vec& torqs, const Vec& tcp_offset) {
  return call<VecCode>(d_, "forwardDynamics1", {{"q", q}, {"torqs", torqs}, {"tcp_offset", tcp_offset}});
}
// All four arguments are rows of samples sent as nested arrays; the reply is read as a bool rather
// than an int.
bool RobotAlgorithm::frictionModelIdentify(const Rows& q, const Rows& qd, const Rows& qdd, const Rows& temp) {
  return call<bool>(d_, "frictionModelIdentify", {{"q", q}, {"qd", qd}, {"qdd", qdd}, {"temp", temp}});
}

// Paths.
Rows RobotAlgorithm::pathMovej(const Vec& q1, double r1, const Vec& q2, double r2, double d) {
  // Returns plain rows with no int paired to them, unlike the kinematics calls.
  return call<Rows>(d_, "pathMovej", {{"q1", q1}, {"r1", r1}, {"q2", q2}, {"r2", r2}, {"d", d}});
}
Rows RobotAlgorithm::pathBlend3Points(int type, const Vec& q_start, const Vec& q_via, const Vec& q_to, double r,
                                      double d) {
  // type goes out as a plain integer whose meaning is decided by the server; the remaining keys
  // mirror the parameter names.
  return call<Rows>(d_, "pathBlend3Points",
                    {{"type", type}, {"q_start", q_start}, {"q_via", q_via}, {"q_to", q_to}, {"r", r}, {"d", d}});
}
Rows RobotAlgorithm::pathMoveS(const Rows& qs, double d) { return call<Rows>(d_, "pathMoveS", {{"qs", qs}, {"d", d}}); }
// Sends the same type, radius and d keys as the path builders but reads back an int instead of
// rows.
int RobotAlgorithm::validatePath(int type, const Vec& start, double r1, const Vec& end, double r2, double d) {
  return call<int>(d_, "validatePath",
                   {{"type", type}, {"start", start}, {"r1", r1}, {"end", end}, {"r2", r2}, {"d", d}});
}

// Payload identification.
int RobotAlgorithm::payloadIdentify(const std::string& data_no_payload, const std::string& data_with_payload) {
  // Both recordings go out as strings under their parameter names; payloadIdentify1 below sends
  // one file name instead.
  return call<int>(d_, "payloadIdentify",
                   {{"data_no_payload", data_no_payload}, {"data_with_payload", data_with_payload}});
}
int RobotAlgorithm::payloadIdentify1(const std::string& file_name) {
  return call<int>(d_, "payloadIdentify1", {{"file_name", file_name}});
}
int RobotAlgorithm::payloadCalculateFinished() { return call<int>(d_, "payloadCalculateFinished"); }
// Nothing here ties this result to an earlier payloadIdentify or payloadCalculateFinished call;
// sequencing is left to the caller and the server.
PayloadResult RobotAlgorithm::getPayloadIdentifyResult() { return call<PayloadResult>(d_, "getPayloadIdentifyResult"); }
int RobotAlgorithm::generatePayloadIdentifyTraj(const std::string& name, const TrajConfig& traj_conf) {
  // The config goes out under the key "TrajConfig", not the parameter name, through whatever
  // to_json is in scope for TrajConfig.
  return call<int>(d_, "generatePayloadIdentifyTraj", {{"name", name}, {"TrajConfig", traj_conf}});
}
int RobotAlgorithm::payloadIdentifyTrajGenFinished() { return call<int>(d_, "payloadIdentifyTrajGenFinished"); }

// Force-sensor and workpiece calibration. The first two read mixed arrays by position through
// conversions of their own, each with its own fallback.
ForceCalibration RobotAlgorithm::calibrateTcpForceSensor(const Rows& forces, const Rows& poses) {
  // The fallback holds three six-element vectors of 0.0, with 0.0 in the scalar slot between them.
  return callWith(d_, "calibrateTcpForceSensor", {{"forces", forces}, {"poses", poses}},
                  Result<ForceCalibration>::from, ForceCalibration(Vec(6, 0.0), Vec(6, 0.0), 0.0, Vec(6, 0.0)));
}
ForceCalibration2 RobotAlgorithm::calibrateTcpForceSensor2(const Rows& forces, const Rows& poses) {
  // The fallback's vectors have lengths 6, 3 and 2, each filled with 0.0, with 0.0 in both scalar
  // slots, so a positional reader sees those sizes whenever it is used.
  return callWith(d_, "calibrateTcpForceSensor2", {{"forces", forces}, {"poses", poses}},
                  Result<ForceCalibration2>::from,
                  ForceCalibration2(Vec(6, 0.0), Vec(3, 0.0), 0.0, Vec(2, 0.0), 0.0));
}
VecCode RobotAlgorithm::calibrateTcpForceSensor3(const Rows& forces, const Rows& poses, const double& mass,
                                                 const Vec& cog) {
  // mass arrives by const reference but is written into the JSON as a number beside forces, poses
  // and cog.
  return call<VecCode>(d_, "calibrateTcpForceSensor3",
                       {{"forces", forces}, {"poses", poses}, {"mass", mass}, {"cog", cog}});
}
// q here is rows of samples, not one joint vector as in the kinematics calls.
VecCode RobotAlgorithm::calibWorkpieceCoordinatePara(const Rows& q, int type) {
  return call<VecCode>(d_, "calibWorkpieceCoordinatePara", {{"q", q}, {"type", type}});
}

// Vibration model.
RowsCode RobotAlgorithm::calibVibrationParams(const Rows& q, const Rows& qd, const Rows& target_q,
                                              const Rows& target_qd, const Rows& target_qdd, const Vec& tool_offset) {
  // Six keys, five of them rows; tool_offset is the only flat vector.
  return call<RowsCode>(d_, "calibVibrationParams",
                        {{"q", q},
                         {"qd", qd},
                         {"target_q", target_q},
                         {"target_qd", target_qd},
                         {"target_qdd", target_qdd},
                         {"tool_offset", tool_offset}});
}
RowsCode RobotAlgorithm::calibVibrationParams1(const std::string& record_cache_name, const Vec& tool_offset) {
  // Takes a cache name in place of sample rows, a plain string like the one
  // RobotManage::startRecordCache sends; the reply has the same RowsCode shape.
  return call<RowsCode>(d_, "calibVibrationParams1",
                        {{"record_cache_name", record_cache_name}, {"tool_offset", tool_offset}});
}
int RobotAlgorithm::needVibrationRecalib(const VibrationRecalibrationParameter& param1,
                                         const VibrationRecalibrationParameter& param2, double threshold) {
  // Both parameter sets pass through the serializer for VibrationRecalibrationParameter; threshold
  // is sent as a plain double.
  return call<int>(d_, "needVibrationRecalib", {{"param1", param1}, {"param2", param2}, {"threshold", threshold}});
}

}  // namespace common_interface
}  // namespace zarn
