#pragma once
// Kinematics of the simulated controller's arm: a plausible six-axis arm (shoulder offset,
// two parallel links, three wrist joints) given by modified Denavit-Hartenberg rows of its
// own. Forward kinematics is the library's robot_math::forwardKinematics of these rows, so a
// program computing locally from getKinematicsParam gets the controller's poses.

#include <optional>
#include <vector>

namespace zarn::sim::arm {

constexpr int kJoints = 6;
constexpr double kJointLimit = 6.283185307179586;  // +-2 pi for every joint

// Rows alpha, a, d, theta with one value per joint (metres, radians).
const std::vector<std::vector<double>>& dh();

// Six finite values (joints within the limits for joints).
bool isPose(const std::vector<double>& pose);
bool isJoints(const std::vector<double>& q);

// Pose [x, y, z, rx, ry, rz] of the tool centre point: the flange with `tcp` applied last.
std::vector<double> forward(const std::vector<double>& q, const std::vector<double>& tcp);

// Joints that put the tool centre point at `pose`, found by a damped Newton iteration from
// `qnear` (so the solution nearest to it); nothing when it does not converge or leaves the
// joint limits.
std::optional<std::vector<double>> inverse(const std::vector<double>& pose, const std::vector<double>& qnear,
                                           const std::vector<double>& tcp);

}  // namespace zarn::sim::arm
