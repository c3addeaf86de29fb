// Throughput of the robot math, each next to plain Eigen code doing the same
// work where such code exists; the time ratios are printed at the end.
//
//   bench_robot_math [--benchmark_filter=...] [--benchmark_min_time=...]
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include "zarn/robot_math.h"

namespace rm = zarn::robot_math;

namespace {

using Vec = std::vector<double>;
using Eigen::AngleAxisd;
using Eigen::Isometry3d;
using Eigen::Matrix3d;
using Eigen::Vector3d;

constexpr double kPi = 3.14159265358979323846;

const Vec kPoseA{0.1, -0.2, 0.3, 0.4, -0.5, 0.6};
const Vec kPoseB{-0.3, 0.2, 0.1, -1.2, 0.3, 2.1};
const Vec kRpy{0.4, -0.5, 0.6};
// Both quaternion_to_rpy sides read this once-computed result; the Eigen side passes its four
// entries to Quaterniond in that constructor's order w, x, y, z.
const Vec kQuat = rm::rpy_to_quaternion(kRpy);

// ---------------------------------------------------------------------------
// Plain Eigen counterparts

Matrix3d eigenRotation(double rx, double ry, double rz) {
  // The product Rz * Ry * Rx turns about the fixed X axis first, then Y, then Z; closedRpy writes
  // out the same matrix, so both baselines share one angle convention.
  return (AngleAxisd(rz, Vector3d::UnitZ()) * AngleAxisd(ry, Vector3d::UnitY()) *
          AngleAxisd(rx, Vector3d::UnitX()))
      .toRotationMatrix();
}

// Pose vectors are laid out x, y, z, rx, ry, rz: the last three build the rotation and the first
// three the translation.
Isometry3d eigenPose(const Vec& p) {
  Isometry3d T = Isometry3d::Identity();
  T.linear() = eigenRotation(p[3], p[4], p[5]);
  T.translation() = Vector3d(p[0], p[1], p[2]);
  return T;
}

Vec eigenVector(const Isometry3d& T) {
  // eulerAngles(2, 1, 0) returns the Z, Y, X angles in that order, so the vector below reverses
  // them to rx, ry, rz; Eigen keeps the first angle in [0, pi], so a round trip can return a
  // different but equivalent triple.
  const Vector3d ypr = T.linear().eulerAngles(2, 1, 0);
  const Vector3d t = T.translation();
  return {t.x(), t.y(), t.z(), ypr[2], ypr[1], ypr[0]};
}

// A six-joint arm in modified Denavit-Hartenberg rows alpha, a, d, theta.
const rm::VectorList kDh = {
    {0, -kPi / 2, 0, 0, kPi / 2, -kPi / 2},
    {0, 0, 0.408, 0.376, 0, 0},
    {0.122, 0.121, 0, 0, 0.102, 0.094},
    {kPi, -kPi / 2, 0, -kPi / 2, 0, 0},
};
const Vec kJoints{0.3, -0.5, 1.1, 0.2, -0.8, 2.0};
// A pure offset of the tool tip from the flange, the same tip that touchingPoses places onto its
// base point.
const Vec kTool{0.01, 0.02, 0.15, 0, 0, 0};

// One joint, RotX(alpha) * Trans(a, 0, d) * RotZ(theta), with its entries written out.
Isometry3d dhJoint(double alpha, double a, double d, double theta) {
  const double ca = std::cos(alpha), sa = std::sin(alpha), ct = std::cos(theta), st = std::sin(theta);
  Isometry3d T;
  // The comma initializer fills row by row; these rows are RotX(alpha) * RotZ(theta).
  T.linear() << ct, -st, 0, ca * st, ca * ct, -sa, sa * st, sa * ct, ca;
  // The translation is RotX(alpha) applied to (a, 0, d): (a, -sin(alpha) d, cos(alpha) d).
  T.translation() << a, -sa * d, ca * d;
  // A default-constructed Isometry3d is uninitialized, so the bottom row 0 0 0 1 must be set here.
  T.makeAffine();
  return T;
}

// R = Rz * Ry * Rx with its entries written out.
Matrix3d closedRpy(double rx, double ry, double rz) {
  const double cx = std::cos(rx), sx = std::sin(rx), cy = std::cos(ry), sy = std::sin(ry);
  const double cz = std::cos(rz), sz = std::sin(rz);
  Matrix3d R;
  // Row by row; with all three angles zero this gives the identity.
  R << cy * cz, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz, cy * sz, sx * sy * sz + cx * cz,
      cx * sy * sz - sx * cz, -sy, sx * cy, cx * cy;
  return R;
}

// The closed-form baseline: one written-out transform per joint, multiplied in order.
void eigenForwardKinematics(Vec& pose) {
  Isometry3d T = Isometry3d::Identity();
  // Right-multiplying keeps joint 0 nearest the base; each theta is the table's offset plus the
  // joint value, so joint 0 turns by kPi + 0.3.
  for (std::size_t i = 0; i < kJoints.size(); ++i)
    T = T * dhJoint(kDh[0][i], kDh[1][i], kDh[2][i], kDh[3][i] + kJoints[i]);
  Isometry3d tool = Isometry3d::Identity();
  tool.linear() = closedRpy(kTool[3], kTool[4], kTool[5]);
  tool.translation() = Vector3d(kTool[0], kTool[1], kTool[2]);
  T = T * tool;
  const Vector3d ypr = T.linear().eulerAngles(2, 1, 0);
  const double out[6] = {T.translation().x(), T.translation().y(), T.translation().z(),
                         ypr[2], ypr[1], ypr[0]};
  // assign into a six-element vector of the same size reuses its storage, so the timed loop does
  // not reallocate.
  pose.assign(out, out + 6);
}

// Flange poses that all put one tool tip onto one base point.
rm::VectorList touchingPoses(int count) {
  const Vector3d tip(0.01, 0.02, 0.15), base(0.5, -0.2, 0.3);
  rm::VectorList poses;
  for (int i = 0; i < count; ++i) {
    const double rx = 0.5 * std::sin(1.3 * i), ry = 0.4 * std::cos(0.7 * i),
                 rz = 1.5 * std::sin(0.37 * i + 1);
    // Choosing p = base - R * tip makes R * tip + p equal base for every pose; the sin and cos
    // rates differ, so no two of the first poses repeat.
    const Vector3d p = base - eigenRotation(rx, ry, rz) * tip;
    poses.push_back({p.x(), p.y(), p.z(), rx, ry, rz});
  }
  return poses;
}

std::vector<Eigen::Affine3d> asTransforms(const rm::VectorList& poses) {
  std::vector<Eigen::Affine3d> out;
  for (const auto& p : poses) out.emplace_back(eigenPose(p).matrix());
  return out;
}

// The linear form of the same calibration: [R_i, -I] (tool, base) = -t_i.
Vector3d eigenLinearTcp(const std::vector<Eigen::Affine3d>& poses) {
  const Eigen::Index n = static_cast<Eigen::Index>(poses.size());
  Eigen::MatrixXd A(3 * n, 6);
  Eigen::VectorXd b(3 * n);
  for (Eigen::Index i = 0; i < n; ++i) {
    const auto& T = poses[static_cast<std::size_t>(i)];
    A.block<3, 3>(3 * i, 0) = T.linear();
    A.block<3, 3>(3 * i, 3) = -Matrix3d::Identity();
    b.segment<3>(3 * i) = -T.translation();
  }
  // Column-pivoting QR solves the system in the least-squares sense; head<3> keeps the tool offset
  // and drops the base point.
  return A.colPivHouseholderQr().solve(b).head<3>();
}

// A table probed at `count` points over 0.6 m around (0.5, 0, -1 mm), with up to 0.1 mm of
// noise.
rm::VectorList probedTable(int count) {
  rm::VectorList points;
  for (int i = 0; i < count; ++i)
    points.push_back({0.5 + 0.3 * std::sin(1.7 * i), 0.3 * std::cos(2.3 * i), -1e-3 + 1e-4 * std::sin(7.1 * i)});
  return points;
}

// The plain centred fit: centroid, scatter matrix, its smallest eigenvector u, and the plane
// u . P = d written as n . P + 1 = 0.
void eigenPlane(const rm::VectorList& points, Vec& plane) {
  Vector3d c = Vector3d::Zero();
  for (const auto& p : points) c += Vector3d(p[0], p[1], p[2]);
  c /= static_cast<double>(points.size());
  Matrix3d scatter = Matrix3d::Zero();
  for (const auto& p : points) {
    const Vector3d d = Vector3d(p[0], p[1], p[2]) - c;
    scatter += d * d.transpose();
  }
  // SelfAdjointEigenSolver sorts eigenvalues in ascending order, so column 0 is the direction of
  // least scatter, the normal.
  const Vector3d u = Eigen::SelfAdjointEigenSolver<Matrix3d>(scatter).eigenvectors().col(0);
  // Dividing u . P = u . c by -(u . c) gives n . P + 1 = 0; for u = (0, 0, 1) and c.z = -0.001, n
  // = (0, 0, 1000), and 1000 * -0.001 + 1 = 0. A plane through the origin makes u . c zero.
  const Vector3d n = -u / u.dot(c);
  plane = {n.x(), n.y(), n.z(), 1};
}

// ---------------------------------------------------------------------------
// Registration: every name is "<operation>/zarn" or "<operation>/eigen".

template <typename F>
void add(const std::string& name, F body, benchmark::TimeUnit unit = benchmark::kNanosecond) {
  // The lambda captures body by value, so each registered benchmark owns its copy of the data the
  // body captured.
  benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& state) {
    for (auto _ : state) body();
    // Setting items to the iteration count makes the reported items per second equal calls per
    // second.
    state.SetItemsProcessed(state.iterations());
  })->Unit(unit);
}

void registerAll() {
  add("pose_trans/zarn", [] { benchmark::DoNotOptimize(rm::pose_trans(kPoseA, kPoseB)); });
  add("pose_trans/eigen", [] { benchmark::DoNotOptimize(eigenVector(eigenPose(kPoseA) * eigenPose(kPoseB))); });
  add("pose_inverse/zarn", [] { benchmark::DoNotOptimize(rm::pose_inverse(kPoseA)); });
  add("pose_inverse/eigen", [] { benchmark::DoNotOptimize(eigenVector(eigenPose(kPoseA).inverse())); });
  add("rpy_to_quaternion/zarn", [] { benchmark::DoNotOptimize(rm::rpy_to_quaternion(kRpy)); });
  add("rpy_to_quaternion/eigen", [] {
    const Eigen::Quaterniond q(eigenRotation(kRpy[0], kRpy[1], kRpy[2]));
    benchmark::DoNotOptimize(Vec{q.w(), q.x(), q.y(), q.z()});
  });
  add("quaternion_to_rpy/zarn", [] { benchmark::DoNotOptimize(rm::quaternion_to_rpy(kQuat)); });
  add("quaternion_to_rpy/eigen", [] {
    const Vector3d ypr = Eigen::Quaterniond(kQuat[0], kQuat[1], kQuat[2], kQuat[3])
                             .toRotationMatrix()
                             .eulerAngles(2, 1, 0);
    benchmark::DoNotOptimize(Vec{ypr[2], ypr[1], ypr[0]});
  });
  // Static, so the captureless lambdas can reach it; both forward-kinematics sides write into this
  // one preallocated vector.
  static Vec pose(6);
  add("forward_kinematics_6/zarn", [] {
    benchmark::DoNotOptimize(rm::forwardKinematics(pose, kJoints, kTool, kDh, {}, -1));
  });
  add("forward_kinematics_6/eigen", [] {
    eigenForwardKinematics(pose);
    benchmark::DoNotOptimize(pose.data());
  });
  for (int count : {4, 20}) {
    // The transforms are built once here, outside the timed loop, and copied into each lambda's
    // capture.
    const auto transforms = asTransforms(touchingPoses(count));
    const std::string name = "calibrate_tcp_" + std::to_string(count);
    add(name + "/zarn", [transforms] {
      benchmark::DoNotOptimize(rm::calibrateTcp(transforms, Vector3d::Zero(), Vector3d::Zero()));
    }, benchmark::kMicrosecond);
    add(name + "/eigen", [transforms] { benchmark::DoNotOptimize(eigenLinearTcp(transforms)); },
        benchmark::kMicrosecond);
  }
  for (int count : {25, 100000}) {
    const auto points = probedTable(count);
    const std::string name = "define_plane_" + std::to_string(count);
    // 100,000 points take long enough to report in milliseconds; 25 points report in microseconds.
    const auto unit = count > 1000 ? benchmark::kMillisecond : benchmark::kMicrosecond;
    add(name + "/zarn", [points] {
      // One lambda expression serves both counts, so this static vector is shared by both
      // define_plane/zarn benchmarks.
      static Vec plane(4);
      benchmark::DoNotOptimize(rm::definePlane(points, {0, 0, 1}, plane));
    }, unit);
    add(name + "/eigen", [points] {
      static Vec plane(4);
      eigenPlane(points, plane);
      benchmark::DoNotOptimize(plane.data());
    }, unit);
  }
}

// Console output plus a closing table of zarn / Eigen time ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        seconds_[run.benchmark_name()] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    auto& out = GetOutputStream();
    out << "\nTime ratio zarn / plain Eigen (below 1: zarn is faster)\n";
    // The map iterates in name order; each "/zarn" entry is paired with the entry of the same
    // prefix ending in "/eigen", and entries without a partner are skipped. For 50 ns against 100
    // ns it prints 0.5.
    for (const auto& entry : seconds_) {
      const std::string& name = entry.first;
      const auto slash = name.rfind("/zarn");
      if (slash == std::string::npos) continue;
      const auto eigen = seconds_.find(name.substr(0, slash) + "/eigen");
      if (eigen == seconds_.end()) continue;
      out << "  " << name.substr(0, slash) << ": " << entry.second / eigen->second << "\n";
    }
  }

 private:
  // Keyed by full benchmark name; a later run with the same name overwrites the earlier time.
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Arguments the library does not recognize end the program before any benchmark is registered.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerAll();
  RatioReporter reporter;
  // Runs go through RatioReporter, so the ratio table follows the usual console output.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
