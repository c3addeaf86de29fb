#pragma once
// Whether the numbers of a legacy record are finite. A NaN or an infinity that would go to
// the controller, into a local computation or into state that later moves the arm is
// refused where it enters, with LegacySendRequestError (10008), before anything is sent or
// stored: the code a remote call gives for such a value.

#include <cmath>
#include <cstddef>

#include "zarn/legacy/legacy_records.h"

namespace kivo_robot_namespace {
namespace finite_values {

inline bool finite(double value) { return std::isfinite(value); }

inline bool finite(const double* values, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

template <size_t N>
bool finite(const double (&values)[N]) {
  return finite(values, N);
}

// Six joint angles behind a pointer (the caller has checked it for null).
inline bool finiteJoints(const double* joints) { return finite(joints, 6); }

inline bool finite(const Pos& p) { return finite(p.x) && finite(p.y) && finite(p.z); }
inline bool finite(const Ori& q) { return finite(q.w) && finite(q.x) && finite(q.y) && finite(q.z); }
inline bool finite(const Rpy& r) { return finite(r.rx) && finite(r.ry) && finite(r.rz); }
inline bool finite(const PositionAndQuaternion& p) { return finite(p.position) && finite(p.orientation); }
inline bool finite(const ToolInEndDesc& t) { return finite(t.position) && finite(t.orientation); }

// Position, orientation and joint angles.
inline bool finite(const wayPoint_S& w) {
  return finite(w.position) && finite(w.orientation) && finite(w.jointAngles);
}

// The calibration joints and the tool.
inline bool finite(const CoordCalibrateByJointAngleAndTool& f) {
  for (const auto& joints : f.calibrationJoints)
    if (!finite(joints)) return false;
  return finite(f.tool);
}

inline bool finite(const MoveRelative& r) {
  for (float v : r.offset)
    if (!std::isfinite(v)) return false;
  return finite(r.orientation);
}

inline bool finite(const ToolDynamicsParam& d) {
  return finite(d.positionX) && finite(d.positionY) && finite(d.positionZ) && finite(d.payload) &&
         finite(d.toolInertia.values);
}

inline bool finite(const MoveProfile_t& p) {
  return finite(p.jointMaxAcc) && finite(p.jointMaxVelc) && finite(p.endMaxLineAcc) && finite(p.endMaxLineVelc) &&
         finite(p.relativeMove) && finite(p.userFrame) && finite(p.blendRadius) && finite(p.tool);
}

// Every argument finite.
template <typename... T>
bool allFinite(const T&... values) {
  return (finite(values) && ...);
}

}  // namespace finite_values
}  // namespace kivo_robot_namespace
