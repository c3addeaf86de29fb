// Finite input of extreme magnitude: each row builds a function's input at a length scale s
// and scales the answer back, so that the unit-length control (s = 1), a long input
// (s = 1e160, squares overflow) and a tiny one (s = 1e-170, squares underflow) must all give
// the unit answer. A wrong finite value, NaN or a refusal at any scale fails the row.
#include <functional>
#include <limits>

#include "robot_math/math_testing.h"

namespace {

// The scales are chosen against the double range: at 1e160 a squared length (1e320) exceeds the
// largest double, and at 1e-170 it (1e-340) falls below the smallest subnormal, so any step that
// squares a raw length loses the answer.
const double kScales[] = {1.0, 1e160, 1e-170};
// Serves as cos(pi/4) and sin(pi/4); the quaternion {kH, 0, 0, kH} is a quarter turn about z, so
// halfway from identity is an eighth turn, {cos(pi/8), 0, 0, sin(pi/8)}.
const double kH = std::sqrt(0.5);

// One function under test; the body loops over every row and every scale in it.
struct MagnitudeRow {
  const char* name;
  std::function<Vec(double s)> call;  // the answer with lengths divided by s again
  Vec expected;                       // the unit answer
  // Absolute bound per component, applied by VecNear.
  double tol;
  // Defaults to all three scales; a row lists fewer only where its function cannot meet the unit
  // answer at some scale.
  std::vector<double> scales = {std::begin(kScales), std::end(kScales)};
};

// Divides only the first count components, so with the default of 3 the position is scaled back
// and the angles at 3 to 5 are left alone; the size check keeps a short or empty refusal result
// from being overrun.
Vec scaledBack(Vec v, double s, std::size_t count = 3) {
  for (std::size_t i = 0; i < count && i < v.size(); ++i) v[i] /= s;
  return v;
}
Vec asVec(const Vector3d& v) { return {v.x(), v.y(), v.z()}; }
// Maps a bool to 1 or 0 so yes or no answers go through VecNear with tolerance 0.
Vec asVec(bool b) { return {b ? 1.0 : 0.0}; }

// Flange poses (six orientations spread by about 0.5 rad) that put the tool point s * tip
// onto s * base.
rm::VectorList touching(double s) {
  const Vector3d tip(0.01, -0.02, 0.15), base(0.5, -0.2, 0.3);
  const std::vector<Vec> angles = {{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 0.5}, {-0.5, 0.25, 0}, {0.15, -0.5, 0.35}};
  rm::VectorList poses;
  // The flange sits at s*base minus the rotated scaled tip, so flange plus R times (s*tip) lands
  // on s*base for every orientation; calibrate_tcp must recover s*tip.
  for (const Vec& a : angles) poses.push_back(poseOf(s * base - rpyRef(a[0], a[1], a[2]) * (s * tip), a));
  return poses;
}

const std::vector<MagnitudeRow>& rows() {
  // Built once on first call and reused by the test.
  static const std::vector<MagnitudeRow> table = {
      {"norm", [](double s) { return Vec{rm::norm({3 * s, 4 * s, 0}) / s}; }, {5}, 1e-15},
      {"NORM", [](double s) { return Vec{rm::NORM(s, -s, s, s) / s}; }, {2}, 1e-15},
      {"angleBetweenVectors", [](double s) { return Vec{rm::angleBetweenVectors({s, 0, 0}, {s, s, 0})}; },
       {kPi / 4}, 1e-15},
      {"angleBetweenVectors equal", [](double s) {
         // Identical inputs must give exactly 0, because the tolerance is 0.
         return Vec{rm::angleBetweenVectors({s, 2 * s, 3 * s}, {s, 2 * s, 3 * s})};
       }, {0}, 0},
      {"axisAngleToEuler", [](double s) { return rm::axisAngleToEuler({0, 0, s}, kPi / 2); }, {0, 0, kPi / 2}, 1e-15},
      {"slerp_interp", [](double s) { return rm::slerp_interp({s, 0, 0, 0}, {kH * s, 0, 0, kH * s}, 0.5); },
       {std::cos(kPi / 8), 0, 0, std::sin(kPi / 8)}, 1e-15},
      {"RotationToEuler", [](double s) { return rm::RotationToEuler(s * rpyRef(0.1, 0.2, 0.3)); }, {0.1, 0.2, 0.3},
       1e-14},
      {"pose_distance", [](double s) { return Vec{rm::pose_distance({3 * s, 0, 0, 0, 0, 0}, {0, 4 * s, 0, 1, 0, 0}) / s}; },
       {5}, 1e-15},
      {"pose_equal", [](double s) {
         // With the expected {1, 0} at every scale, pose_equal must judge its 0.01 relative to the
         // pose: at s = 1e-170 the doubled pose differs by only 1e-170, and at s = 1e160 the near
         // one differs by 1e157.
         const Vec p{s, 0, 0, 0, 0, 0}, near{1.001 * s, 0, 0, 0, 0, 0}, twice{2 * s, 0, 0, 0, 0, 0};
         return Vec{double(rm::pose_equal(p, near, 0.01)), double(rm::pose_equal(p, twice, 0.01))};
       }, {1, 0}, 0},
      {"transferRefFrame type 1", [](double s) {
         // A direction 45 degrees between y and z; the expected roll of pi/4 depends only on
         // direction, so nothing is scaled back.
         const double dir[3] = {0, s, s};
         return rm::transferRefFrame(Vec(6, 0.0), dir, 1);
       }, {0, 0, 0, kPi / 4, 0, 0}, 1e-15},
      {"transferRefFrame type 2", [](double s) {
         // The same check in the x–y plane, where the turn shows up as yaw.
         const double dir[3] = {s, s, 0};
         return rm::transferRefFrame(Vec(6, 0.0), dir, 2);
       }, {0, 0, 0, 0, 0, kPi / 4}, 1e-15},
      {"arePointsCollinear", [](double s) {
         // Differences from the first point are (s, s, -s) and (3s, 3s, -3s), which are parallel.
         return asVec(rm::arePointsCollinear({s, 0, 0}, {2 * s, s, -s}, {4 * s, 3 * s, -3 * s}));
       }, {1}, 0},
      {"getPlanePose", [](double s) { return rm::getPlanePose({0, 0.6 * s, 0.8 * s}, 0.2, 0.3, true); },
       {0, 0.3, 0.4, -std::atan2(0.6, 0.8), 0, 0}, 1e-15},
      {"fitPlaneToPoints", [](double s) {
         // The plane x + 2y + 2z = 3s.
         return asVec(rm::fitPlaneToPoints({{3 * s, 0, 0}, {0, 1.5 * s, 0}, {0, 0, 1.5 * s}, {s, s, 0}}));
       }, {1.0 / 3, 2.0 / 3, 2.0 / 3}, 1e-15},
      {"combineCenterOfMass", [](double s) {
         // At the large scale the masses are 0.6 and 0.9 times the largest double, so their sum
         // overflows; the other scales use s itself.
         const double m = s > 1 ? 0.6 * std::numeric_limits<double>::max() : s;  // a sum that overflows
         // The weighted mean is (1*(1, 2, 3) + 1.5*(3, 2, 1)) / 2.5 = (2.2, 2, 1.8) for any common
         // mass factor.
         const auto c = rm::combineCenterOfMass(m, {1, 2, 3}, 1.5 * m, {3, 2, 1});
         return Vec(c.begin(), c.end());
       }, {2.2, 2, 1.8}, 1e-15},
      {"circleCenter", [](double s) {
         Vec centre;
         double radius = 0;
         // The triangle has a right angle at (s, s), so the centre is the midpoint of the
         // hypotenuse, (1.5s, 1.5s, 0), with radius sqrt(0.5)*s. A refusal returns an empty list,
         // which fails the size check.
         if (!rm::circleCenter({s, s, 0}, {2 * s, s, 0}, {s, 2 * s, 0}, centre, radius)) return Vec{};
         // Appended so that the count of 4 below scales the radius back along with the centre.
         centre.push_back(radius);
         return scaledBack(centre, s, 4);
       }, {1.5, 1.5, 0, std::sqrt(0.5)}, 1e-15},
      {"circleFourthPoint", [](double s) {
         Vec out;
         // Three points on the circle of radius s about the origin; the expected fourth point is
         // (0, -s), with yaw -pi/2.
         if (!rm::circleFourthPoint({s, 0, 0, 0, 0, 0}, {0, s, 0, 0, 0, 0}, {-s, 0, 0, 0, 0, 0}, 0, out)) return Vec{};
         return scaledBack(out, s);
       }, {0, -1, 0, 0, 0, -kPi / 2}, 1e-15},
      {"pathMovel", [](double s) {
         // Steps of 0.3s towards x = s give 0, 0.3, 0.6, 0.9 and then the end point 1 itself, five
         // points in all.
         const auto path = rm::pathMovel(Vec(6, 0.0), 0, {s, 0, 0, 0, 0, 0.4}, 0, 0.3 * s);
         Vec xs;
         for (const Vec& p : path) xs.push_back(p[0] / s);
         // The final yaw is appended; -1 marks an empty path so the row fails instead of indexing
         // nothing.
         xs.push_back(path.empty() ? -1 : path.back()[5]);
         return xs;
       }, {0, 0.3, 0.6, 0.9, 1, 0.4}, 1e-15},
      {"pathMovec", [](double s) {
         // The arc through (s, s) from the origin to (2s, 0) has centre (s, 0); the expected seven
         // points end 3 rad round at s*(1 - cos 3, sin 3, 0).
         const auto path = rm::pathMovec(Vec(6, 0.0), 0, {s, s, 0, 0, 0, 0}, {2 * s, 0, 0, 0, 0, 0}, 0, 0.5);
         if (path.empty()) return Vec{};
         return Vec{double(path.size()), path.back()[0] / s, path.back()[1] / s, path.back()[2] / s};
       }, {7, 1 - std::cos(3.0), std::sin(3.0), 0}, 1e-15,
       {1, 1e160}},  // tiny points coincide by its absolute 1e-4 test
      {"pathMoveSpiral", [](double s) {
         // The expected answer circles the origin from (s, 0, 0), with the radius growing by 0.1s
         // and the height by 0.05s per full turn. Seven points end 3 rad round, so the radius is 1
         // + 0.1*3/(2pi) and the height is 0.05*3/(2pi).
         const auto path = rm::pathMoveSpiral({s, 0, 0, 0, 0, 0}, Vec(6, 0.0), 0, 3, 0.1 * s, 0.05 * s, 0.5);
         // On a wrong count only the count is returned, so the failure message shows it.
         if (path.size() != 7) return Vec{double(path.size())};
         return scaledBack(path.back(), s);
       }, {(1 + 0.3 / (2 * kPi)) * std::cos(3.0), (1 + 0.3 / (2 * kPi)) * std::sin(3.0), 0.15 / (2 * kPi)}, 1e-15},
      {"calibrate_feature", [](double s) {
         Vec frame;
         // The first pose is the origin at (s, 0, 0) and the second lies along (1, 1, 0) from it,
         // so the frame has yaw pi/4.
         if (!rm::calibrate_feature({{s, 0, 0, 0, 0, 0}, {2 * s, s, 0, 0, 0, 0}, {0, s, 0, 0, 0, 0}}, 0, frame)) return Vec{};
         return scaledBack(frame, s);
       }, {1, 0, 0, 0, 0, kPi / 4}, 1e-15},
      {"calibrate_tcp", [](double s) {
         Vec tool;
         // Only result code 1 counts as success.
         if (rm::calibrate_tcp(touching(s), tool) != 1) return Vec{};
         return scaledBack(tool, s);
       }, {0.01, -0.02, 0.15}, 1e-14},
  };
  return table;
}

TEST(Magnitudes, LongAndTinyInputGiveTheUnitAnswer) {
  for (const auto& row : rows())
    for (double s : row.scales) {
      // Prints the scale to 17 digits so that a failure names the scale it came from.
      SCOPED_TRACE(std::string(row.name) + " at scale " + show({s}));
      EXPECT_TRUE(VecNear(row.call(s), row.expected, row.tol));
    }
}

}  // namespace
