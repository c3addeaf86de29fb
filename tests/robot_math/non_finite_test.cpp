// Non-finite input: every function either answers NaN or refuses. Each row
// lays a function's inputs out as one list of values; every value in turn is
// replaced by NaN, +inf and -inf.
#include <fstream>
#include <functional>
#include <limits>
#include <regex>
#include <set>

#include "robot_math/math_testing.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
// Each input value is replaced by each of these in turn, so a row with n values makes 3n further
// calls.
const double kBad[] = {std::numeric_limits<double>::quiet_NaN(), kInf, -kInf};

// Copies n values starting at from; the caller keeps from + n within x.
Vec slice(const Vec& x, std::size_t from, std::size_t n) {
  return Vec(x.begin() + static_cast<long>(from), x.begin() + static_cast<long>(from + n));
}
template <std::size_t N>
std::array<double, N> arr(const Vec& x, std::size_t from) {
  std::array<double, N> a;
  std::copy(x.begin() + static_cast<long>(from), x.begin() + static_cast<long>(from + N), a.begin());
  return a;
}
template <typename M>
Vec flatten(const M& m) {
  // Eigen stores matrices column-major by default, so a Matrix3d is flattened by columns; the
  // RotationToEuler row reads it back with Eigen::Map in the same order.
  return Vec(m.data(), m.data() + m.size());
}
// Top three rows of a transform (the last is fixed), from 12 values row by row.
Eigen::Affine3d affine(const Vec& x, std::size_t from) {
  // Starts from identity so the bottom row stays 0 0 0 1 and is never perturbed; only the 12
  // values from x[from] are read, row by row.
  Eigen::Affine3d T = Eigen::Affine3d::Identity();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) T.matrix()(r, c) = x[from + static_cast<std::size_t>(4 * r + c)];
  return T;
}
Vec topRows(const Eigen::Affine3d& T) {
  // The inverse of affine: the same 12 values in the same order, so from_matrix sees the layout
  // affine builds.
  Vec out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) out.push_back(T.matrix()(r, c));
  return out;
}

// Two poses whose six values are all nonzero and distinct.
const Vec kP1{0.1, -0.2, 0.3, 0.4, -0.5, 0.6}, kP2{1.0, 0.5, -0.7, -0.3, 0.2, 1.1};
// Joins argument lists into one flat input so that every position in it can be perturbed.
Vec cat(std::initializer_list<Vec> parts) {
  Vec out;
  for (const Vec& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---------------------------------------------------------------------------
// Functions without a failure channel: NaN in every value they compute.

struct NanRow {
  const char* name;
  Vec input;
  std::function<Vec(const Vec&)> call;
};

const std::vector<NanRow>& nanRows() {
  static const std::vector<NanRow> rows = {
      {"eulerToRotation", {0.1, 0.2, 0.3}, [](const Vec& x) {
         double R[3][3];
         // The raw 3x3 result is returned row by row, all nine values checked.
         rm::eulerToRotation(x.data(), R);
         return Vec(&R[0][0], &R[0][0] + 9);
       }},
      {"eulerToRotationMatrix", {0.1, 0.2, 0.3},
       [](const Vec& x) { return flatten(rm::eulerToRotationMatrix(x[0], x[1], x[2])); }},
      {"RotationToEuler", flatten(rpyRef(0.1, 0.2, 0.3)),
       [](const Vec& x) { return rm::RotationToEuler(Eigen::Map<const Matrix3d>(x.data())); }},
      {"rpy_to_quaternion", {0.1, 0.2, 0.3}, [](const Vec& x) { return rm::rpy_to_quaternion(x); }},
      {"quaternion_to_rpy", {0.9, 0.1, 0.2, 0.3}, [](const Vec& x) { return rm::quaternion_to_rpy(x); }},
      {"slerp_interp", {1, 0, 0, 0, 0.8, 0, 0, 0.6, 0.3},
       [](const Vec& x) { return rm::slerp_interp(slice(x, 0, 4), slice(x, 4, 4), x[8]); }},
      {"axisAngleToEuler", {0, 0.6, 0.8, 0.5},
       [](const Vec& x) { return rm::axisAngleToEuler(slice(x, 0, 3), x[3]); }},
      {"to_matrix", kP1, [](const Vec& x) { return topRows(rm::to_matrix(x)); }},
      {"from_matrix", topRows(rm::to_matrix(kP1)), [](const Vec& x) { return rm::from_matrix(affine(x, 0)); }},
      {"cross", {1, 2, 3, -1, 0.5, 2}, [](const Vec& x) { return rm::cross(slice(x, 0, 3), slice(x, 3, 3)); }},
      {"cross_product", {1, 2, 3, -1, 0.5, 2},
       [](const Vec& x) { return rm::cross_product(slice(x, 0, 3), slice(x, 3, 3)); }},
      {"sub", {1, 2, 3, -1, 0.5, 2}, [](const Vec& x) { return rm::sub(slice(x, 0, 3), slice(x, 3, 3)); }},
      {"div_num", {1, 2, 3, 4}, [](const Vec& x) { return rm::div_num(slice(x, 0, 3), x[3]); }},
      {"dot", {1, 2, 3, -1, 0.5, 2}, [](const Vec& x) { return Vec{rm::dot(slice(x, 0, 3), slice(x, 3, 3))}; }},
      {"norm", {1, 2, 3}, [](const Vec& x) { return Vec{rm::norm(x)}; }},
      {"NORM", {1, 2, 3, 4}, [](const Vec& x) { return Vec{rm::NORM(x[0], x[1], x[2], x[3])}; }},
      {"angleBetweenVectors", {1, 2, 3, -1, 0.5, 2}, [](const Vec& x) {
         return Vec{rm::angleBetweenVectors(posOf(x), posOf(slice(x, 3, 3)))};
       }},
      {"pose_trans", cat({kP1, kP2}), [](const Vec& x) { return rm::pose_trans(slice(x, 0, 6), slice(x, 6, 6)); }},
      {"pose_inverse", kP1, [](const Vec& x) { return rm::pose_inverse(x); }},
      {"pose_add", cat({kP1, kP2}), [](const Vec& x) { return rm::pose_add(slice(x, 0, 6), slice(x, 6, 6)); }},
      {"pose_sub", cat({kP1, kP2}), [](const Vec& x) { return rm::pose_sub(slice(x, 0, 6), slice(x, 6, 6)); }},
      {"pose_distance", cat({kP1, kP2}),
       [](const Vec& x) { return Vec{rm::pose_distance(slice(x, 0, 6), slice(x, 6, 6))}; }},
      {"pose_angle_distance", cat({kP1, kP2}),
       [](const Vec& x) { return Vec{rm::pose_angle_distance(slice(x, 0, 6), slice(x, 6, 6))}; }},
      {"interpolate_pose", cat({kP1, kP2, {0.4}}),
       [](const Vec& x) { return rm::interpolate_pose(slice(x, 0, 6), slice(x, 6, 6), x[12]); }},
      {"poseToHomMatrix", kP1, [](const Vec& x) { return slice(rm::poseToHomMatrix(x), 0, 12); }},
      {"homMatrixToPose", slice(rm::poseToHomMatrix(kP1), 0, 12),
       [](const Vec& x) { return rm::homMatrixToPose(cat({x, {0, 0, 0, 1}})); }},
      {"pose_axis_angle", cat({kP1, kP2}),
       [](const Vec& x) { return Vec{rm::pose_axis_angle(slice(x, 0, 6), slice(x, 6, 6), 1)}; }},
      {"changePoseWithXYRef", cat({kP1, kP2}),
       [](const Vec& x) { return rm::changePoseWithXYRef(slice(x, 0, 6), slice(x, 6, 6)); }},
      {"addDeltaPose", cat({kP1, kP2}), [](const Vec& x) { return rm::addDeltaPose(slice(x, 0, 6), slice(x, 6, 6)); }},
      {"transferRefFrame", cat({kP1, {0.3, 0.4, 0.5}}),
       [](const Vec& x) { return rm::transferRefFrame(slice(x, 0, 6), x.data() + 6, 1); }},
      {"getPlaneDistance", {0, 0, 1, -0.5, 1, 2, 3},
       [](const Vec& x) { return Vec{rm::getPlaneDistance(x.data(), x.data() + 4)}; }},
      {"getCubic", cat({kP1, {1, 2, 3}}), [](const Vec& x) {
         double planes[6][4];
         // A pose of 6 values and a size of 3 give six planes of four coefficients; all 24 must
         // turn NaN.
         rm::getCubic(x.data(), x.data() + 6, planes);
         return Vec(&planes[0][0], &planes[0][0] + 24);
       }},
      {"calculatePlaneFromPose", cat({kP1, {0.1}}),
       [](const Vec& x) { return rm::calculatePlaneFromPose(slice(x, 0, 6), x[6]); }},
      {"calculatePlaneFromReferenceDisplacement", {0, 0, 1, 0.2, 0.3}, [](const Vec& x) {
         // The bool stays fixed; only the five numbers are perturbed.
         return rm::calculatePlaneFromReferenceDisplacement(slice(x, 0, 3), x[3], x[4], true);
       }},
      {"getPlanePose", {0, 0, 2, 0.2, 0.3},
       [](const Vec& x) { return rm::getPlanePose(slice(x, 0, 3), x[3], x[4], true); }},
      {"changeFTBase", cat({kP1, kP2}), [](const Vec& x) { return rm::changeFTBase(slice(x, 0, 6), slice(x, 6, 6)); }},
      {"changeFTFrame", cat({kP1, kP2}), [](const Vec& x) { return rm::changeFTFrame(slice(x, 0, 6), slice(x, 6, 6)); }},
      {"combineCenterOfMass", {1, 1, 0, 0, 3, -1, 0, 0}, [](const Vec& x) {
         const auto c = rm::combineCenterOfMass(x[0], arr<3>(x, 1), x[4], arr<3>(x, 5));
         return Vec(c.begin(), c.end());
       }},
      {"skewSymmetricMatrixFromVector", {1, 2, 3}, [](const Vec& x) {
         const auto s = rm::skewSymmetricMatrixFromVector(arr<3>(x, 0));
         return Vec(s.begin(), s.end());
       }},
      {"combineInertiaTensor",
       cat({{1, 1, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, -1, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {2, 0, 0, 0}}),
       [](const Vec& x) {
         // Layout: mass at 0, centre at 1 to 3 and tensor at 4 to 12 for the first body; the same
         // at 13, 14 and 17 for the second; then the values at 26 and 27 to 29.
         const auto I = rm::combineInertiaTensor(x[0], arr<3>(x, 1), arr<9>(x, 4), x[13], arr<3>(x, 14),
                                                 arr<9>(x, 17), x[26], arr<3>(x, 27));
         return Vec(I.begin(), I.end());
       }},
      {"calJointStiffRatio", {0.25, 0.5, 0.9}, [](const Vec& x) { return cat({rm::calJointStiffRatio(x)[0], rm::calJointStiffRatio(x)[1]}); }},
  };
  return rows;
}

bool allNaN(const Vec& v) {
  // An empty result fails, so returning nothing does not pass as NaN; one finite element also
  // fails.
  return !v.empty() && std::all_of(v.begin(), v.end(), [](double d) { return std::isnan(d); });
}

TEST(NonFinite, AnsweredWithNaNByFunctionsWithoutFailureChannel) {
  for (const auto& row : nanRows()) {
    SCOPED_TRACE(row.name);
    const Vec base = row.call(row.input);
    ASSERT_FALSE(base.empty());
    // The baseline must be non-empty and fully finite, so any NaN below comes from the perturbed
    // value and not from the baseline.
    ASSERT_TRUE(std::all_of(base.begin(), base.end(), [](double d) { return std::isfinite(d); })) << show(base);
    for (std::size_t i = 0; i < row.input.size(); ++i)
      for (double bad : kBad) {
        // Only one value differs from the baseline in each call.
        Vec x = row.input;
        x[i] = bad;
        const Vec out = row.call(x);
        EXPECT_TRUE(allNaN(out)) << "value " << i << " = " << bad << ": " << show(out);
        // The result must keep its baseline size as well as turn NaN.
        EXPECT_EQ(out.size(), base.size()) << "value " << i << " = " << bad;
      }
  }
}

// ---------------------------------------------------------------------------
// Functions with a failure channel: the input is refused, outputs untouched.

enum class Outcome { kAnswered, kRefused, kOther };

struct RefusalRow {
  const char* name;
  Vec input;
  std::function<Outcome(const Vec&)> call;
};

// For plain bool results with no output to inspect.
Outcome answered(bool ok) { return ok ? Outcome::kAnswered : Outcome::kRefused; }
// A bool or code result with an output that must stay as it was on refusal.
template <typename T>
Outcome refusal(bool ok, const T& output, const T& before) {
  if (ok) return Outcome::kAnswered;
  // Tells a refusal that left the output alone from one that wrote to it; T needs operator==.
  return output == before ? Outcome::kRefused : Outcome::kOther;
}

// Three points at z = 0.1: (0, 0, 0.1), (1, 0, 0.1) and (0, 1, 0.1).
const Vec kTouchPlane = {0, 0, 0.1, 1, 0, 0.1, 0, 1, 0.1};

// Flange poses (4, or 5 for the plane touch) whose tip (0.01, 0.02, 0.15) meets the
// point (0.5, -0.2, 0.3) or the plane z = 0.1.
Vec touchPoses(bool onPlane) {
  const Vector3d tip(0.01, 0.02, 0.15);
  const std::vector<Vec> angles = {{0, 0, 0}, {0.4, 0, 0.1}, {0, 0.5, -0.3}, {-0.3, 0.2, 0.8}, {0.2, -0.4, 2}};
  Vec out;
  for (std::size_t i = 0; i < (onPlane ? 5u : 4u); ++i) {
    // The plane contacts (0.3i, 0.5 - 0.2i, 0.1) all lie on z = 0.1; the point touches share one
    // contact.
    const Vector3d contact = onPlane ? Vector3d(0.3 * i, 0.5 - 0.2 * i, 0.1) : Vector3d(0.5, -0.2, 0.3);
    const Vec& a = angles[i];
    // Subtracting the rotated tip from the contact puts the tip exactly on the contact.
    const Vec pose = poseOf(contact - rpyRef(a[0], a[1], a[2]) * tip, a);
    out.insert(out.end(), pose.begin(), pose.end());
  }
  return out;
}
// Splits a flat list into count rows of width values, starting at from.
rm::VectorList rowsOf(const Vec& x, std::size_t from, std::size_t count, std::size_t width) {
  rm::VectorList out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(slice(x, from + i * width, width));
  return out;
}

// The six planes of a box about the origin, then a point inside it.
Vec cubicInput() {
  double planes[6][4];
  // A box about the zero pose with sides 2, 4 and 6; the point (0.5, 0.5, 0.5) is inside, so the
  // baseline answers 1.
  const Vec pose(6, 0.0), size{2, 4, 6};
  rm::getCubic(pose.data(), size.data(), planes);
  return cat({Vec(&planes[0][0], &planes[0][0] + 24), {0.5, 0.5, 0.5}});
}
// Four flange transforms of 12 values each.
Vec transformsInput() {
  Vec out;
  // The four point-touch poses become 48 values, 12 per transform.
  for (const auto& pose : rowsOf(touchPoses(false), 0, 4, 6)) {
    const Vec t = topRows(rm::to_matrix(pose));
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}
// Equal values, NaN matching NaN.
bool same(const Vector3d& a, const Vector3d& b) {
  // A plain == would fail on an output that faithfully kept a NaN taken from the perturbed input,
  // so NaN is matched to NaN.
  return ((a.array() == b.array()) || (a.array().isNaN() && b.array().isNaN())).all();
}

const std::vector<RefusalRow>& refusalRows() {
  static const std::vector<RefusalRow> rows = {
      {"MatrixToQuaternion", flatten(Matrix3d(rpyRef(0.1, 0.2, 0.3).transpose())), [](const Vec& x) {
         Vec q{7};
         rm::MatrixToQuaternion(x.data(), q);
         return q.size() == 5 ? Outcome::kAnswered : q == Vec{7} ? Outcome::kRefused : Outcome::kOther;
       }},
      {"arePointsCollinear", {0, 0, 0, 1, 1, 1, 2, 2, 2}, [](const Vec& x) {
         // Three points on one line; a NaN must turn the answer to false.
         return answered(rm::arePointsCollinear(slice(x, 0, 3), slice(x, 3, 3), slice(x, 6, 3)));
       }},
      {"pose_equal", cat({kP1, kP1, {0.01}}),
       [](const Vec& x) { return answered(rm::pose_equal(slice(x, 0, 6), slice(x, 6, 6), x[12])); }},
      {"isIncludeCubic", cubicInput(), [](const Vec& x) {
         double planes[6][4];
         // Copies the 24 plane values back into the array the function takes; the point follows at
         // 24.
         std::copy(x.begin(), x.begin() + 24, &planes[0][0]);
         const int in = rm::isIncludeCubic(planes, x.data() + 24);
         // 1 means inside, 0 counts as refusal, and any other value is kOther.
         return in == 1 ? Outcome::kAnswered : in == 0 ? Outcome::kRefused : Outcome::kOther;
       }},
      {"fitPlaneToPoints", {0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1},
       [](const Vec& x) { return answered(!rm::fitPlaneToPoints(rowsOf(x, 0, 4, 3)).isZero(0.0)); }},
      {"definePlane", cat({kTouchPlane, {0, 0, 1}}), [](const Vec& x) {
         // The sentinel {1, 2, 3, 4} must survive a refusal unchanged.
         Vec plane{1, 2, 3, 4};
         return refusal(rm::definePlane(rowsOf(x, 0, 3, 3), slice(x, 9, 3), plane), plane, Vec{1, 2, 3, 4});
       }},
      {"circleCenter", {0, 0, 0, 1, 0, 0, 0, 1, 0}, [](const Vec& x) {
         Vec centre{7};
         double radius = 9;
         const bool ok = rm::circleCenter(slice(x, 0, 3), slice(x, 3, 3), slice(x, 6, 3), centre, radius);
         // Centre and radius are compared together as a pair against their sentinels.
         return refusal(ok, std::make_pair(centre, radius), std::make_pair(Vec{7}, 9.0));
       }},
      {"circleFourthPoint", {1, 0, 0, 0, 0, 0, 0, 1, 0, 0.1, 0, 0, -1, 0, 0, 0, 0.2, 0}, [](const Vec& x) {
         Vec out{7};
         return refusal(rm::circleFourthPoint(slice(x, 0, 6), slice(x, 6, 6), slice(x, 12, 6), 0, out), out, Vec{7});
       }},
      {"calculateArcPoint", {1, 0, 0, 0, 0, 0, 0, 1, 0, 0.1, 0, 0, -1, 0, 0, 0, 0.2, 0, 0.5}, [](const Vec& x) {
         rm::VectorList list{{7}};
         const bool ok = rm::calculateArcPoint(slice(x, 0, 6), slice(x, 6, 6), slice(x, 12, 6), 0, x[18], list);
         return refusal(ok, list, rm::VectorList{{7}});
       }},
      {"pathMovel", cat({kP1, {0.01}, kP2, {0.02}, {0.1}}), [](const Vec& x) {
         // Layout: start pose at 0 to 5, a value at 6, end pose at 7 to 12, a value at 13, step at
         // 14. An empty path counts as refusal.
         return answered(!rm::pathMovel(slice(x, 0, 6), x[6], slice(x, 7, 6), x[13], x[14]).empty());
       }},
      {"pathMovec", {0, 0, 0, 0, 0, 0, 0.01, 1, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0.02, 0.5}, [](const Vec& x) {
         // Layout: start at 0 to 5, a value at 6, via pose at 7 to 12, end pose at 13 to 18, then
         // values at 19 and 20.
         return answered(!rm::pathMovec(slice(x, 0, 6), x[6], slice(x, 7, 6), slice(x, 13, 6), x[19], x[20]).empty());
       }},
      {"pathMoveSpiral", cat({{1, 0, 0, 0, 0, 0}, Vec(6, 0.0), {3, 0.1, 0.05, 0.5}}), [](const Vec& x) {
         return answered(!rm::pathMoveSpiral(slice(x, 0, 6), slice(x, 6, 6), 0, x[12], x[13], x[14], x[15]).empty());
       }},
      {"calibrate_feature", cat({kP1, kP2, {0, 1, 0, 0, 0, 0}}), [](const Vec& x) {
         Vec frame{7};
         return refusal(rm::calibrate_feature(rowsOf(x, 0, 3, 6), 0, frame), frame, Vec{7});
       }},
      {"calibrateTcp", cat({transformsInput(), Vec(6, 0.0)}), [](const Vec& x) {
         std::vector<Eigen::Affine3d> transforms;
         // The first 48 values are four transforms, then the tool guess at 48 to 50 and the base
         // guess at 51 to 53.
         for (std::size_t i = 0; i < 4; ++i) transforms.push_back(affine(x, 12 * i));
         const Vector3d tool = posOf(slice(x, 48, 3)), base = posOf(slice(x, 51, 3));
         const auto r = rm::calibrateTcp(transforms, tool, base);
         if (r.converged) return Outcome::kAnswered;
         // A refusal must leave the cost at 0 and return both guesses exactly as given.
         return r.cost == 0 && same(r.tool_point, tool) && same(r.base_point, base) ? Outcome::kRefused
                                                                                  : Outcome::kOther;
       }},
      {"calibrate_tcp", touchPoses(false), [](const Vec& x) {
         Vec tool{7};
         // Code 1 is success; anything else must leave the sentinel tool unchanged.
         return refusal(rm::calibrate_tcp(rowsOf(x, 0, 4, 6), tool) == 1, tool, Vec{7});
       }},
      {"calibrateTCPBasePlane", cat({kTouchPlane, touchPoses(true)}), [](const Vec& x) {
         Vec tcp{7}, stats{8};
         const int code = rm::calibrateTCPBasePlane(tcp, stats, rowsOf(x, 0, 3, 3), rowsOf(x, 9, 5, 6));
         // Code 0 is success; only -5 with both sentinels intact counts as refusal.
         if (code == 0) return Outcome::kAnswered;
         return code == -5 && tcp == Vec{7} && stats == Vec{8} ? Outcome::kRefused : Outcome::kOther;
       }},
      {"utlCalDeltaPose", {1, 1.01, 1, 0.99, 0.5, 0.05, 2}, [](const Vec& x) {
         Vec delta{7};
         return refusal(rm::utlCalDeltaPose(slice(x, 0, 4), x[4], x[5], x[6], delta), delta, Vec{7});
       }},
      {"forwardKinematics", cat({{0.3}, kP1, {0.1, 0.5, 0.1, 0.2}, {0.01, 0.02, 0.03, 0.04}}), [](const Vec& x) {
         Vec pose{7};
         // The value at 0 is the only joint value, kP1 sits at 1 to 6, and the two four-value
         // groups become single-value rows.
         const int code = rm::forwardKinematics(pose, {x[0]}, slice(x, 1, 6), rowsOf(x, 7, 4, 1),
                                                rowsOf(x, 11, 4, 1), -1);
         if (code == 0) return Outcome::kAnswered;
         return code == -5 && pose == Vec{7} ? Outcome::kRefused : Outcome::kOther;
       }},
  };
  return rows;
}

TEST(NonFinite, RefusedByFunctionsWithFailureChannel) {
  for (const auto& row : refusalRows()) {
    SCOPED_TRACE(row.name);
    // Guards against an empty std::function, which would throw when called.
    ASSERT_TRUE(row.call) << "row without a call";
    // The baseline must be answered, or a refusal below would prove nothing.
    ASSERT_EQ(row.call(row.input), Outcome::kAnswered);
    for (std::size_t i = 0; i < row.input.size(); ++i)
      for (double bad : kBad) {
        Vec x = row.input;
        x[i] = bad;
        // Every single perturbed value must be refused.
        EXPECT_EQ(row.call(x), Outcome::kRefused) << "value " << i << " = " << bad;
      }
  }
}

// Every function of the public header has a row above; SIGN answers a sign as documented.
TEST(NonFinite, TablesCoverEveryFunctionOfTheHeader) {
  // ZARN_SOURCE_DIR must be defined when building the test.
  const std::string path = std::string(ZARN_SOURCE_DIR) + "/include/zarn/robot_math.h";
  std::ifstream header(path);
  ASSERT_TRUE(header) << path;
  const std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
  // SIGN needs no row; every other declared function must match a row name exactly.
  std::set<std::string> covered{"SIGN"};
  for (const auto& row : nanRows()) covered.insert(row.name);
  for (const auto& row : refusalRows()) covered.insert(row.name);
  // Captures the word just before the first parenthesis after ZARN_API, with no semicolon in
  // between, so "ZARN_API double norm(" gives norm; overloads share one row.
  const std::regex declaration(R"(ZARN_API[^;(]*?\b(\w+)\s*\()");
  int functions = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it, ++functions)
    EXPECT_TRUE(covered.count((*it)[1].str())) << (*it)[1].str() << " has no row";
  // Guards against the pattern matching nothing, which would let the coverage loop pass with no
  // checks.
  EXPECT_GE(functions, 60);  // the pattern still finds the declarations
}

}  // namespace
