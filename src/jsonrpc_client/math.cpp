/*
 * Runs each pose, frame and force computation on the remote controller instead of locally. Every
 * Math member sends its arguments as named JSON parameters through call<T> and returns the
 * converted reply. Nothing is computed or cached here, so each call is a round trip through the
 * client; in sample mode a sample value comes back without a request. Poses and vectors go out as
 * arrays in the order given, with no length checks on this side.
 */
#include "zarn/common_interface/math_interface.h"

#include "jsonrpc_client/interface_record.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::call;
using Doubles = std::vector<double>;
using Poses = std::vector<std::vector<double>>;
using VectorCode = std::tuple<Doubles, int>;

// Pose algebra
Doubles Math::poseAdd(const Doubles& p1, const Doubles& p2) {
  return call<Doubles>(d_, "poseAdd", {{"p1", p1}, {"p2", p2}});
}
Doubles Math::poseSub(const Doubles& p1, const Doubles& p2) {
  return call<Doubles>(d_, "poseSub", {{"p1", p1}, {"p2", p2}});
}
// alpha is sent as given, and nothing here clamps it to any range before the request.
Doubles Math::interpolatePose(const Doubles& p1, const Doubles& p2, double alpha) {
  return call<Doubles>(d_, "interpolatePose", {{"p1", p1}, {"p2", p2}, {"alpha", alpha}});
}
Doubles Math::poseTrans(const Doubles& pose_from, const Doubles& pose_from_to) {
  return call<Doubles>(d_, "poseTrans", {{"pose_from", pose_from}, {"pose_from_to", pose_from_to}});
}
Doubles Math::poseTransInv(const Doubles& pose_from, const Doubles& pose_to_from) {
  return call<Doubles>(d_, "poseTransInv", {{"pose_from", pose_from}, {"pose_to_from", pose_to_from}});
}
Doubles Math::poseInverse(const Doubles& pose) { return call<Doubles>(d_, "poseInverse", {{"pose", pose}}); }
double Math::poseDistance(const Doubles& p1, const Doubles& p2) {
  return call<double>(d_, "poseDistance", {{"p1", p1}, {"p2", p2}});
}
double Math::poseAngleDistance(const Doubles& p1, const Doubles& p2) {
  return call<double>(d_, "poseAngleDistance", {{"p1", p1}, {"p2", p2}});
}
bool Math::poseEqual(const Doubles& p1, const Doubles& p2, double eps) {
  // eps is sent with both poses, so the comparison tolerance is applied on the remote side, not
  // here.
  return call<bool>(d_, "poseEqual", {{"p1", p1}, {"p2", p2}, {"eps", eps}});
}

// Frames and rotations
Doubles Math::transferRefFrame(const Doubles& F_b_a_old, const std::array<double, 3>& V_in_a, int type) {
  // V_in_a is a std::array<double, 3>, so it always goes out as a three-element array, while
  // F_b_a_old may be any length.
  return call<Doubles>(d_, "transferRefFrame", {{"F_b_a_old", F_b_a_old}, {"V_in_a", V_in_a}, {"type", type}});
}
Doubles Math::poseRotation(const Doubles& pose, const Doubles& rotv) {
  return call<Doubles>(d_, "poseRotation", {{"pose", pose}, {"rotv", rotv}});
}
Doubles Math::rpyToQuaternion(const Doubles& rpy) { return call<Doubles>(d_, "rpyToQuaternion", {{"rpy", rpy}}); }
Doubles Math::quaternionToRpy(const Doubles& quant) {
  return call<Doubles>(d_, "quaternionToRpy", {{"quant", quant}});
}

// Identification and circles
VectorCode Math::tcpOffsetIdentify(const Poses& poses) {
  // The reply converts to a tuple of a vector and an int through Result<VectorCode>. In sample
  // mode the tuple's sample value is returned and nothing is sent.
  return call<VectorCode>(d_, "tcpOffsetIdentify", {{"poses", poses}});
}
VectorCode Math::calibrateCoordinate(const Poses& poses, int type) {
  return call<VectorCode>(d_, "calibrateCoordinate", {{"poses", poses}, {"type", type}});
}
VectorCode Math::calculateCircleFourthPoint(const Doubles& p1, const Doubles& p2, const Doubles& p3, int mode) {
  return call<VectorCode>(d_, "calculateCircleFourthPoint", {{"p1", p1}, {"p2", p2}, {"p3", p3}, {"mode", mode}});
}

// Forces, velocities and sensor-guided corrections
Doubles Math::forceTrans(const Doubles& pose_a_in_b, const Doubles& force_in_a) {
  return call<Doubles>(d_, "forceTrans", {{"pose_a_in_b", pose_a_in_b}, {"force_in_a", force_in_a}});
}
Doubles Math::getDeltaPoseBySensorDistance(const Doubles& distances, double position, double radius,
                                           double track_scale) {
  // All four arguments go out in one request, with the three scalars sent as JSON numbers next to
  // the distances array.
  return call<Doubles>(d_, "getDeltaPoseBySensorDistance",
                       {{"distances", distances}, {"position", position}, {"radius", radius},
                        {"track_scale", track_scale}});
}
Doubles Math::deltaPoseTrans(const Doubles& pose_a_in_b, const Doubles& ft_in_a) {
  return call<Doubles>(d_, "deltaPoseTrans", {{"pose_a_in_b", pose_a_in_b}, {"ft_in_a", ft_in_a}});
}
Doubles Math::deltaPoseAdd(const Doubles& pose_a_in_b, const Doubles& v_in_b) {
  return call<Doubles>(d_, "deltaPoseAdd", {{"pose_a_in_b", pose_a_in_b}, {"v_in_b", v_in_b}});
}

}  // namespace common_interface
}  // namespace zarn
