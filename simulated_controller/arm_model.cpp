/*
 * Computes the simulated arm's kinematics from the fixed table of modified Denavit-Hartenberg rows
 * returned by dh(). forward hands that table, the joints and the tool offset to
 * robot_math::forwardKinematics. inverse repeatedly calls forward and error: it estimates a
 * Jacobian by finite differences and takes bounded damped least-squares steps from qnear. The only
 * shared state is the table, which is built once on first use.
 */
#include "simulated_controller/arm_model.h"

#include <cmath>

#include <Eigen/Dense>

#include "zarn/robot_math.h"

namespace zarn::sim::arm {

namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;
using Vector6d = Eigen::Matrix<double, 6, 1>;
using Matrix6d = Eigen::Matrix<double, 6, 6>;

constexpr double kPi = 3.141592653589793;

Matrix3d rotation(const std::vector<double>& pose) {
  // This reads entries 3 to 5 without checks, so callers must pass six values.
  return robot_math::eulerToRotationMatrix(pose[3], pose[4], pose[5]);
}

// Rotation vector of R (angle times unit axis).
Vector3d rotationVector(const Matrix3d& R) {
  const Eigen::AngleAxisd aa(R);
  return aa.angle() * aa.axis();
}

// Position and rotation error from `pose` to `target`, both in the base frame.
Vector6d error(const std::vector<double>& target, const std::vector<double>& pose) {
  Vector6d e;
  e.head<3>() = Vector3d(target[0] - pose[0], target[1] - pose[1], target[2] - pose[2]);
  // R_target·R_poseᵀ is the base-frame rotation taking pose's orientation to target's, and its
  // rotation vector is the orientation part of the error.
  e.tail<3>() = rotationVector(rotation(target) * rotation(pose).transpose());
  return e;
}

}  // namespace

const std::vector<std::vector<double>>& dh() {
  // There is one row per parameter and one column per joint. The table is built on the first call,
  // and the returned reference stays valid for the rest of the program.
  static const std::vector<std::vector<double>> rows = {
      {0.0, -kPi / 2, 0.0, 0.0, -kPi / 2, kPi / 2},    // alpha
      {0.0, 0.0, 0.425, 0.385, 0.0, 0.0},              // a
      {0.160, 0.140, 0.0, -0.120, 0.105, 0.090},       // d
      {0.0, -kPi / 2, 0.0, -kPi / 2, 0.0, 0.0},        // theta
  };
  return rows;
}

bool isPose(const std::vector<double>& pose) {
  if (pose.size() != kJoints) return false;
  for (double v : pose)
    if (!std::isfinite(v)) return false;
  return true;
}

bool isJoints(const std::vector<double>& q) {
  if (!isPose(q)) return false;
  for (double v : q)
    if (std::fabs(v) > kJointLimit + 1e-9) return false;
  return true;
}

std::vector<double> forward(const std::vector<double>& q, const std::vector<double>& tcp) {
  std::vector<double> pose(6, 0.0);
  // A tcp that is not a valid pose is replaced by zeros, which puts the result at the flange.
  robot_math::forwardKinematics(pose, q, isPose(tcp) ? tcp : std::vector<double>(6, 0.0), dh(), {}, -1);
  return pose;
}

std::optional<std::vector<double>> inverse(const std::vector<double>& pose, const std::vector<double>& qnear,
                                           const std::vector<double>& tcp) {
  if (!isPose(pose) || !isJoints(qnear)) return std::nullopt;
  std::vector<double> q = qnear;
  for (int iteration = 0; iteration < 200; ++iteration) {
    const std::vector<double> at = forward(q, tcp);
    const Vector6d e = error(pose, at);
    // Convergence requires both the position error (metres) and the rotation error (radians) below
    // 1e-10.
    if (e.head<3>().norm() < 1e-10 && e.tail<3>().norm() < 1e-10) {
      for (double v : q)
        if (std::fabs(v) > kJointLimit) return std::nullopt;
      return q;
    }
    // Jacobian by differences: the change of position and orientation per joint.
    Matrix6d J;
    const double h = 1e-7;
    for (int j = 0; j < kJoints; ++j) {
      std::vector<double> qh = q;
      qh[j] += h;
      // The column is the change of error per radian of joint j. It uses the same error function
      // as e, so its position and rotation rows match.
      J.col(j) = error(forward(qh, tcp), at) / h;
    }
    // Damped least squares, with the step bounded so the iteration stays on its branch.
    const double lambda = 1e-4;
    // step = Jᵀ(J·Jᵀ + λ²I)⁻¹e. The damping keeps the solve defined when J is near singular.
    Vector6d step = J.transpose() * (J * J.transpose() + lambda * lambda * Matrix6d::Identity()).ldlt().solve(e);
    const double largest = step.cwiseAbs().maxCoeff();
    // Example: a largest component of 0.9 scales the whole step by 1/3, keeping its direction and
    // capping each joint at 0.3 rad.
    if (largest > 0.3) step *= 0.3 / largest;
    for (int j = 0; j < kJoints; ++j) q[j] += step[j];
  }
  // 200 iterations without convergence give nothing.
  return std::nullopt;
}

}  // namespace zarn::sim::arm
