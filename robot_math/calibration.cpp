// Feature frames, tool-centre-point calibration, surface tilt from distance
// readings and forward kinematics of modified Denavit-Hartenberg chains.
#include <algorithm>
#include <cmath>
#include <limits>

#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include "internal.h"

namespace zarn {
namespace robot_math {

namespace detail {

Vector3d rotationVector(const Matrix3d& R) {
  double q[4];
  double aa[3];
  ceres::RotationMatrixToQuaternion(R.data(), q);  // reads column by column
  ceres::QuaternionToAngleAxis(q, aa);
  return Vector3d(aa[0], aa[1], aa[2]);
}

}  // namespace detail

using namespace detail;

namespace {

// Residual of one flange pose: the tool point mapped by the pose should land
// on the base point.
struct ToolPointEstimator {
  ToolPointEstimator(const Vector3d& angleAxis, const Vector3d& translation) {
    std::copy(angleAxis.data(), angleAxis.data() + 3, angleAxis_);
    std::copy(translation.data(), translation.data() + 3, translation_);
  }

  template <typename T>
  bool operator()(const T* tool, const T* base, T* residual) const {
    const T aa[3] = {T(angleAxis_[0]), T(angleAxis_[1]), T(angleAxis_[2])};
    T rotated[3];
    ceres::AngleAxisRotatePoint(aa, tool, rotated);
    for (int k = 0; k < 3; ++k) residual[k] = base[k] - (rotated[k] + T(translation_[k]));
    return true;
  }

  double angleAxis_[3];
  double translation_[3];
};

// Whether the flange rotations pin down both points: the Jacobian of all
// residuals, rows [-R_i, I], must be far enough from losing its full rank (see
// kTcpConditionLimit). It loses it when every rotation is the same or all turn
// about one axis.
Vector3d translationOf(const Eigen::Affine3d& T) { return T.translation(); }

bool determinesToolPoint(const std::vector<Eigen::Affine3d>& poses) {
  if (poses.empty()) return false;
  const double count = static_cast<double>(poses.size());
  Matrix3d sum = Matrix3d::Zero();
  for (const auto& T : poses) sum += T.linear();
  Eigen::Matrix<double, 6, 6> normal;
  normal << count * Matrix3d::Identity(), -sum.transpose(), -sum, count * Matrix3d::Identity();
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix<double, 6, 6>> solver(
      normal, Eigen::EigenvaluesOnly);
  return solver.eigenvalues()[0] / count >= kTcpConditionLimit;
}

}  // namespace

bool calibrate_feature(const VectorList& points, int type, std::vector<double>& frame) {
  if (points.size() != 3 || !std::all_of(points.begin(), points.end(), isPose) || !finite(points))
    return false;
  const Vector3d p0 = vec3(points[0]);
  const Vector3d x = unit(Vector3d(vec3(points[1]) - p0));
  const Vector3d v = unit(Vector3d(vec3(points[2]) - p0));
  const Vector3d z = unit(Vector3d(x.cross(v)));
  if (x.isZero(1e-12) || v.isZero(1e-12) || z.isZero(1e-12)) return false;
  const Vector3d y = z.cross(x);
  // Orders that would be left-handed get their third column negated.
  Matrix3d R;
  switch (type) {
    case 1: R << x, z, -y; break;
    case 2: R << y, z, x; break;
    case 3: R << y, x, -z; break;
    case 4: R << z, x, y; break;
    case 5: R << z, y, -x; break;
    default: R << x, y, z; break;
  }
  frame = makePose(p0, R);
  return true;
}

TcpCalibrationResult calibrateTcp(const std::vector<Eigen::Affine3d>& flangePoses,
                                  const Eigen::Vector3d& toolStart,
                                  const Eigen::Vector3d& baseStart) {
  TcpCalibrationResult result{toolStart, baseStart, 0.0, false};
  // Nothing to solve, or input the solver would reject (and log about).
  const bool finite = toolStart.allFinite() && baseStart.allFinite() &&
                      std::all_of(flangePoses.begin(), flangePoses.end(),
                                  [](const Eigen::Affine3d& T) { return T.matrix().allFinite(); });
  if (flangePoses.empty() || !finite) return result;
  // The solver works on lengths divided by a power of two near the largest one, so that
  // its squared residuals neither overflow nor underflow (on an overflow it would give up
  // and log to standard error). Powers of two scale exactly.
  const int e = binaryExponent(largestMagnitude(
      flangePoses, translationOf, std::max(toolStart.cwiseAbs().maxCoeff(), baseStart.cwiseAbs().maxCoeff())));
  Vector3d tool = timesPow2(toolStart, -e), base = timesPow2(baseStart, -e);
  ceres::Problem problem;
  for (const auto& T : flangePoses) {
    auto* cost = new ceres::AutoDiffCostFunction<ToolPointEstimator, 3, 3, 3>(
        new ToolPointEstimator(rotationVector(T.rotation()), timesPow2(T.translation(), -e)));
    problem.AddResidualBlock(cost, nullptr, tool.data(), base.data());
  }
  ceres::Solver::Options options;
  options.logging_type = ceres::SILENT;  // the robot mathematics logs nothing
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  result.tool_point = timesPow2(tool, e);
  result.base_point = timesPow2(base, e);
  result.cost = std::ldexp(summary.final_cost / summary.num_parameter_blocks, 2 * e);
  result.converged = summary.termination_type == ceres::CONVERGENCE;
  return result;
}

int calibrate_tcp(const VectorList& poses, std::vector<double>& tool) {
  std::vector<Eigen::Affine3d> transforms;
  transforms.reserve(poses.size());
  for (const auto& p : poses) {
    if (!isPose(p) || !finite(p)) return 0;
    transforms.push_back(to_matrix(p));
  }
  if (!determinesToolPoint(transforms)) return 0;
  // Lengths divided by a power of two near the largest, as calibrateTcp does, here so
  // that the step below works on the same scale.
  const int e = binaryExponent(largestMagnitude(transforms, translationOf));
  for (auto& T : transforms) T.translation() = timesPow2(T.translation(), -e);
  const TcpCalibrationResult r = calibrateTcp(transforms, Vector3d::Zero(), Vector3d::Zero());
  if (!r.converged) return 0;
  // The residuals are linear in the two points, so one Gauss-Newton step from the
  // solver's answer lands on the least-squares solution to rounding. The solver's
  // tolerances stop it early along directions that small turns barely determine (a
  // millimetre off for turns of 1e-4 rad).
  const Eigen::Index count = static_cast<Eigen::Index>(transforms.size());
  Eigen::MatrixXd J(3 * count, 6);
  Eigen::VectorXd residual(3 * count);
  for (Eigen::Index i = 0; i < count; ++i) {
    const Eigen::Affine3d& T = transforms[static_cast<std::size_t>(i)];
    J.block<3, 3>(3 * i, 0) = -T.linear();
    J.block<3, 3>(3 * i, 3).setIdentity();
    residual.segment<3>(3 * i) = r.base_point - T.linear() * r.tool_point - T.translation();
  }
  Eigen::Matrix<double, 6, 1> x;
  x << r.tool_point, r.base_point;
  x -= J.colPivHouseholderQr().solve(residual);
  const Vector3d t = timesPow2(x.head<3>(), e);
  if (!t.allFinite()) return 0;
  tool.assign(t.data(), t.data() + 3);
  return 1;
}

int calibrateTCPBasePlane(std::vector<double>& tcp, std::vector<double>& statistics,
                          const VectorList& planePoints, const VectorList& poses) {
  if (planePoints.size() < 3) return -1;
  if (poses.size() < 4) return -2;
  if (!std::all_of(poses.begin(), poses.end(), isPose)) return -3;
  if (!finitePoints(planePoints) || !finite(poses)) return -5;
  Vector3d n = fitPlaneToPoints(planePoints);
  if (n.norm() < 1e-6) return -4;
  n.normalize();
  // n . (R * tcp + t) + d = 0 for every pose, unknowns tcp and d.
  const Eigen::Index count = static_cast<Eigen::Index>(poses.size());
  Eigen::MatrixX4d A(count, 4);
  Eigen::VectorXd b(count);
  for (Eigen::Index i = 0; i < count; ++i) {
    const auto& pose = poses[static_cast<std::size_t>(i)];
    A.row(i) << (n.transpose() * poseRotation(pose)), 1.0;
    b[i] = -n.dot(vec3(pose));
  }
  // Row i holds the plane normal seen from the flange, R_i^T n. When those
  // directions all lie on one circle of the sphere (one orientation, or turns
  // about one axis) A is singular and the tool point open; nearly singular when
  // they differ too little to pin it down.
  const Eigen::Vector4d sv = Eigen::JacobiSVD<Eigen::MatrixX4d>(A).singularValues();
  if (!(sv[3] >= kTcpPlaneConditionLimit * sv[0])) return -5;
  const Eigen::Vector4d x = (A.transpose() * A).ldlt().solve(A.transpose() * b);
  const Eigen::ArrayXd r = (A * x - b).array().abs();
  tcp.assign(x.data(), x.data() + 3);
  statistics.push_back(r.mean());
  statistics.push_back(std::sqrt(r.square().mean()));
  statistics.push_back(r.maxCoeff());
  return 0;
}

bool utlCalDeltaPose(const std::vector<double>& readings, const double& reference,
                     const double& radius, const double& scale, std::vector<double>& delta) {
  const std::size_t count = readings.size();
  if (count < 4 || !allFinite(readings, reference, radius, scale)) return false;
  // The mean summed on the readings divided by a power of two near the largest, so that
  // the sum does not overflow.
  const int e = binaryExponentOf(Eigen::Map<const Eigen::VectorXd>(readings.data(),
                                                                   static_cast<Eigen::Index>(count)));
  double mean = 0;
  VectorList points;
  points.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double a = 2 * kPi * static_cast<double>(i) / static_cast<double>(count);
    points.push_back({radius * std::cos(a), radius * std::sin(a), readings[i]});
    mean += std::ldexp(readings[i], -e);
  }
  mean = std::ldexp(mean / static_cast<double>(count), e);
  // The tilt is the normal of the points' best plane, which the fit finds from the points
  // less their centroid: the readings' common offset does not change it, and only points
  // that determine no plane (one line: a radius of 0) leave it open. Turned to a
  // non-negative z component.
  BestPlane fit;
  if (!fitBestPlane(points, fit)) return false;
  Vector3d n = fit.normal.z() < 0 ? Vector3d(-fit.normal) : fit.normal;
  for (int k = 0; k < 3; ++k)
    if (std::abs(n[k]) < 1e-6) n[k] = 0;
  const double h = scale * (mean - reference);
  Vector3d tilt = Vector3d::Zero();
  if (n.x() != 0 || n.y() != 0) {
    // The turn taking Z to the normal.
    const double angle = std::acos(n.z() / n.norm());
    if (angle >= 1e-6)
      tilt = matrixRpy(
          Eigen::AngleAxisd(angle, Vector3d(-n.y(), n.x(), 0).normalized()).toRotationMatrix());
  }
  delta = {0.0, 0.0, h, scale * tilt[0], scale * tilt[1], scale * tilt[2]};
  return true;
}

int forwardKinematics(std::vector<double>& pose, const std::vector<double>& q,
                      const std::vector<double>& tool, const VectorList& dh,
                      const VectorList& comp, int index) {
  const std::size_t n = q.size();
  if (n == 0 || dh.empty()) return -1;
  // An empty compensation table stands for zeros.
  if (dh.size() != 4 || (!comp.empty() && comp.size() != 4)) return -2;
  for (std::size_t row = 0; row < 4; ++row)
    if (dh[row].size() < n || (!comp.empty() && comp[row].size() < n)) return -3;
  if (index == -1 && !isPose(tool)) return -3;
  if (index < -1 || index >= static_cast<long>(n)) return -4;
  const std::size_t last = index == -1 ? n - 1 : static_cast<std::size_t>(index);
  // The values read: joints 0..last of q and of every row, and the tool when applied.
  bool readFinite = finite(q.data(), last + 1) && (index != -1 || finite(tool));
  for (std::size_t row = 0; row < 4; ++row)
    readFinite = readFinite && finite(dh[row].data(), last + 1) &&
                 (comp.empty() || finite(comp[row].data(), last + 1));
  if (!readFinite) return -5;

  const auto entry = [&](std::size_t row, std::size_t i) {
    return dh[row][i] + (comp.empty() ? 0.0 : comp[row][i]);
  };
  Matrix3d R = Matrix3d::Identity();
  Vector3d t = Vector3d::Zero();
  for (std::size_t i = 0; i <= last; ++i) {
    // RotX(alpha) * Trans(a, 0, d) * RotZ(theta + q), written out on the columns of R:
    // RotX mixes columns 1 and 2, the translation adds a * col0 + d * col2, RotZ mixes
    // columns 0 and 1.
    const double alpha = entry(0, i), a = entry(1, i), d = entry(2, i), theta = entry(3, i) + q[i];
    const double ca = std::cos(alpha), sa = std::sin(alpha);
    const double ct = std::cos(theta), st = std::sin(theta);
    const Vector3d y = R.col(1), z = R.col(2);
    R.col(1) = ca * y + sa * z;
    R.col(2) = ca * z - sa * y;
    t += a * R.col(0) + d * R.col(2);
    const Vector3d x = R.col(0), y2 = R.col(1);
    R.col(0) = ct * x + st * y2;
    R.col(1) = ct * y2 - st * x;
  }
  if (index == -1) {
    t += R * vec3(tool);
    R = R * poseRotation(tool);
  }
  const Vector3d angles = matrixRpy(R);
  const double result[6] = {t[0], t[1], t[2], angles[0], angles[1], angles[2]};
  pose.assign(result, result + 6);  // reuses the caller's storage
  return 0;
}

}  // namespace robot_math
}  // namespace zarn
