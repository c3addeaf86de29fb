// Local robot mathematics: stateless free functions on poses, rotations, planes,
// paths and calibration. No function throws, logs or keeps state; every one may
// run on any thread. A wrong input length gives the fixed result named below.
//
// Non-finite input: a NaN or an infinity among the values a function reads (every
// element of a pose, wrench, quaternion, list or fixed array; the elements read
// of a longer vector) never yields a finite answer. A function with a failure
// channel refuses it like other unusable input: false, 0 (`isIncludeCubic`,
// `calibrate_tcp`), an empty list (the path samplers), the zero vector
// (`fitPlaneToPoints`), the code -5 (`calibrateTCPBasePlane`,
// `forwardKinematics`), nothing appended (`MatrixToQuaternion`), its outputs
// untouched. Every other function returns NaN in each value it computes (a
// homogeneous matrix keeps its last row 0, 0, 0, 1); only `SIGN` answers a sign
// as documented. Lengths are checked first: a wrong length keeps its fixed result.
//
// Finite input of any magnitude: lengths, unit vectors and least-squares fits are
// computed without squaring raw values, so vectors far longer than 1e154 or shorter
// than 1e-154 give the same answers as their unit-length counterparts scaled. Input
// whose largest magnitude lies between about 3e-151 and 3e150 (2^-500 and 2^500) is
// not scaled at all: a length is then the plain sqrt(x^2 + y^2 + z^2) to the bit, and
// a unit vector the vector divided by it. Where
// an answer cannot be had that way (its value overflows, or a plane normal would
// lose its precision) the function answers NaN, an infinity for a value beyond the
// largest double, or refuses; never a wrong finite value.
//
// Conventions
// - Angles in radians; lengths in the caller's unit.
// - Pose: [x, y, z, rx, ry, rz]; the orientation is R = Rz(rz) * Ry(ry) * Rx(rx)
//   (turns about the fixed X, then Y, then Z axis). The columns of R are the
//   pose frame's axes expressed in the reference frame. A pose p stands for the
//   transform v -> R * v + (x, y, z).
// - Quaternion: [w, x, y, z], scalar first.
// - Rotation to angles: pitch = atan2(-r20, sqrt(r00^2 + r10^2)); when |pitch|
//   exceeds 1.5707963267938965 (within 1e-12 of +-pi/2) roll is 0 and yaw
//   carries the whole turn about the vertical. Every function returning angles
//   uses this rule: pitch lies in [-pi/2, pi/2], roll and yaw in [-pi, pi].
// - Homogeneous matrix as a vector: 16 values, the 4x4 matrix row by row.
// - Plane: [a, b, c, d] for a*x + b*y + c*z + d = 0; a point whose plane value
//   (not divided by the normal's length) is <= 0 lies on the inner side.
// - Wrench: [fx, fy, fz, tx, ty, tz].
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include <Eigen/Geometry>

#include "zarn/export.h"

namespace zarn {
namespace robot_math {

using VectorList = std::vector<std::vector<double>>;

// ---------------------------------------------------------------------------
// Rotations and conversions
// ---------------------------------------------------------------------------

// R of rpy[0..2] written row by row into R. A null pointer writes nothing.
ZARN_API void eulerToRotation(const double* rpy, double R[3][3]);
ZARN_API Eigen::Matrix3d eulerToRotationMatrix(double rx, double ry, double rz);
// [rx, ry, rz] of a rotation matrix.
ZARN_API std::vector<double> RotationToEuler(const Eigen::Matrix3d& R);

// [rx, ry, rz] -> unit [w, x, y, z]; a length other than 3 gives four zeros.
ZARN_API std::vector<double> rpy_to_quaternion(const std::vector<double>& rpy);
// [w, x, y, z] (not normalised first) -> [rx, ry, rz]; a length other than 4
// gives three zeros.
ZARN_API std::vector<double> quaternion_to_rpy(const std::vector<double>& q);
// Appends [w, x, y, z] of the row-major 3x3 matrix R (9 doubles) to q, which
// is not cleared. Returns 0; appends nothing for a null R or a NaN entry.
ZARN_API int MatrixToQuaternion(const double* R, std::vector<double>& q);
// Spherical interpolation along the shorter arc; t is not clamped (values
// outside [0, 1] extrapolate). Quaternions shorter than 4 give four zeros.
ZARN_API std::vector<double> slerp_interp(const std::vector<double>& q1,
                                 const std::vector<double>& q2, double t);
// [rx, ry, rz] of a turn by angle about axis (first 3 elements, normalised
// here). Angles below 1e-6, negative ones included, give no turn. With angle
// exactly 0 the axis vector is taken as a rotation vector (its length is the
// angle). An axis shorter than 3 or of zero length gives three zeros.
ZARN_API std::vector<double> axisAngleToEuler(const std::vector<double>& axis, double angle);

// Pose <-> 3-D affine transform. A pose of length other than 6 gives the
// identity. from_matrix takes the rotation factor of the linear block's polar
// decomposition, so a block with scale or shear still yields a proper rotation.
ZARN_API Eigen::Affine3d to_matrix(const std::vector<double>& pose);
ZARN_API std::vector<double> from_matrix(const Eigen::Affine3d& T);

// ---------------------------------------------------------------------------
// Small vector helpers (first 3 elements; shorter input gives zeros / 0)
// ---------------------------------------------------------------------------

ZARN_API std::vector<double> cross(const std::vector<double>& a, const std::vector<double>& b);
ZARN_API std::vector<double> cross_product(const std::vector<double>& a, const std::vector<double>& b);
ZARN_API std::vector<double> sub(const std::vector<double>& a, const std::vector<double>& b);
ZARN_API std::vector<double> div_num(const std::vector<double>& a, double s);
ZARN_API double dot(const std::vector<double>& a, const std::vector<double>& b);
ZARN_API double norm(const std::vector<double>& a);
// 1 when x >= 0 (also for -0.0), else -1 (NaN gives -1).
ZARN_API double SIGN(double x);
// sqrt(a^2 + b^2 + c^2 + d^2)
ZARN_API double NORM(double a, double b, double c, double d);
// True when every component of (p2 - p1) x (p3 - p1) is below 0.001 in
// magnitude (an absolute threshold); false for points shorter than 3.
ZARN_API bool arePointsCollinear(const std::vector<double>& p1, const std::vector<double>& p2,
                        const std::vector<double>& p3);
// Angle in [0, pi], accurate near 0 and pi: exactly 0 for v and 2^k * v and
// exactly pi for v and -2^k * v (any whole k); for another factor s > 0 within
// a few epsilon (below 1.5e-15) of 0 for v and s * v, and of pi for v and
// -s * v, whether s * v is exact or rounded. A zero vector counts as
// perpendicular (pi/2). Any finite magnitude: subnormal components and
// lengths beyond the largest double give the same angles.
ZARN_API double angleBetweenVectors(const Eigen::Vector3d& u, const Eigen::Vector3d& v);

// ---------------------------------------------------------------------------
// Pose algebra. Poses must have 6 elements; otherwise the result is six zeros
// (0 / false / empty where stated).
// ---------------------------------------------------------------------------

// p1 * p2: a point given in p2's frame mapped through p2 and then p1.
ZARN_API std::vector<double> pose_trans(const std::vector<double>& p1, const std::vector<double>& p2);
ZARN_API std::vector<double> pose_inverse(const std::vector<double>& p);
// Positions added / subtracted component by component, rotations R1 * R2 and
// R1 * R2^T; pose_sub(pose_add(a, b), b) gives a back.
ZARN_API std::vector<double> pose_add(const std::vector<double>& p1, const std::vector<double>& p2);
ZARN_API std::vector<double> pose_sub(const std::vector<double>& p1, const std::vector<double>& p2);
// |t1 - t2|; 0 for wrong lengths.
ZARN_API double pose_distance(const std::vector<double>& p1, const std::vector<double>& p2);
// Turn between the two orientations, in [0, pi]; 0 for wrong lengths.
ZARN_API double pose_angle_distance(const std::vector<double>& p1, const std::vector<double>& p2);
// Relative comparison with precision eps: |a - b| <= |eps| * min(|a|, |b|) for
// the positions and for the quaternions (q or -q); false for wrong lengths.
ZARN_API bool pose_equal(const std::vector<double>& p1, const std::vector<double>& p2, double eps);
// Linear position, slerp orientation. t < 0 gives p1, t > 1 gives p2 (as
// given); wrong lengths give an empty vector.
ZARN_API std::vector<double> interpolate_pose(const std::vector<double>& p1,
                                     const std::vector<double>& p2, double t);
// Pose <-> 16 values row by row. poseToHomMatrix of a wrong length gives 16
// zeros; homMatrixToPose of a length other than 16 gives six zeros.
ZARN_API std::vector<double> poseToHomMatrix(const std::vector<double>& pose);
ZARN_API std::vector<double> homMatrixToPose(const std::vector<double>& m);
// Angle between the same frame axis (0 X, 1 Y, 2 Z) of both poses; 0 for an
// axis outside 0..2 or wrong lengths.
ZARN_API double pose_axis_angle(const std::vector<double>& p1, const std::vector<double>& p2, int axis);
// p turned about its own Z axis so that its X axis is perpendicular to ref's
// Y axis; position and Z axis kept. When ref's Y axis is parallel to p's Z
// axis, p is returned unchanged.
ZARN_API std::vector<double> changePoseWithXYRef(const std::vector<double>& p, const std::vector<double>& ref);
// Delta [dx, dy, dz, drx, dry, drz] in the base frame: translation plus a turn
// about the base axis dr by |dr|.
ZARN_API std::vector<double> addDeltaPose(const std::vector<double>& p, const std::vector<double>& delta);
// Re-orients p's frame by the direction dir (3 doubles), keeping its position.
// type 1: the new Y axis is dir; type 2: Z kept, the new X axis follows dir
// within the X-Y plane (p unchanged when dir is nearly parallel to Z). A zero
// dir gives p unchanged; any other type, a null dir or a wrong length gives an
// empty vector.
ZARN_API std::vector<double> transferRefFrame(const std::vector<double>& p, const double* dir, int type);

// ---------------------------------------------------------------------------
// Planes, boxes, wrenches and mass properties
// ---------------------------------------------------------------------------

// Plane value of a point (3 doubles); 0 for a null pointer.
ZARN_API double getPlaneDistance(const double* plane, const double* point);
// The box around pose (6 doubles) with edge lengths size (3 doubles): six
// planes -X, -Y, -Z, +X, +Y, +Z of the box's own axes, normals pointing out.
// Null pointers write nothing.
ZARN_API void getCubic(const double* pose, const double* size, double planes[6][4]);
// 1 inside or on the surface, -1 outside; 0 for null pointers.
ZARN_API int isIncludeCubic(const double planes[6][4], const double* point);
// Plane normal to the pose's Z axis through its position moved by offset along
// +Z; the inner side lies towards +Z. Wrong length: four zeros.
ZARN_API std::vector<double> calculatePlaneFromPose(const std::vector<double>& pose, double offset);
// normal with (d1 + d2) appended, negated when flip.
ZARN_API std::vector<double> calculatePlaneFromReferenceDisplacement(const std::vector<double>& normal,
                                                            double d1, double d2, bool flip);
// A frame on that plane: Z along the normal, origin at normal/|normal| *
// (d1 + d2), negated unless flag. A normal shorter than 3 or zero gives six zeros.
ZARN_API std::vector<double> getPlanePose(const std::vector<double>& normal, double d1, double d2, bool flag);
// Least-squares unit normal of the points, pointing away from the origin's
// side. Points that do not span a plane (fewer than three, all in one line)
// or a point shorter than 3 give the zero vector.
ZARN_API Eigen::Vector3d fitPlaneToPoints(const VectorList& points);
// Fits n . P + 1 = 0 to at least 3 points (3 coordinates each) and writes
// [n, 1] into plane (extended to 4 elements when shorter), negated when n
// points away from reference (3 elements). The plane is the points' best plane
// in geometric distances, u . P = d (unit u, through their centroid c, normal
// to the direction in which they spread least), so every point lies within its
// largest residual of it. False, plane untouched, for fewer than 3 points, wrong
// lengths, points that do not determine n, a mean squared residual of
// n . P + 1 above 0.5 (or not a number), or an n that does not fit in a double
// at full precision (a plane beyond about 1e-308 / 1e308 of the origin).
// The points do not determine n when, with r_i their distances from that
// plane, sigma_1 >= sigma_2 their spreads (singular values of the centred
// points) along the plane's directions v_1, v_2, f the rounding of the
// centred points along u (16 * sqrt(N) * epsilon * sum_k |u_k| * max_i |P_ik - c_k|)
// and g_1 the rounding of the points as given across their best line, along
// v_1 (16 * sqrt(N) * epsilon * sum_k |v_1k| * max_i |P_ik|):
// - sigma_2 <= sqrt(N) * max(max_i |r_i|, f, g_1): they lie on one line (or at
//   one spot), exactly or within the rounding of the points as given, in any
//   direction (points on a line in z = 1 included);
// - |d| <= t * SE, with SE = sqrt(sum_i r_i^2 / (N - 3)) * sqrt(1/N + sum_j
//   (v_j . c / sigma_j)^2) the standard error of the offset and t the
//   two-sided 1% point of Student's t distribution with N - 3 degrees of
//   freedom, capped at 5 (5 for 4 to 6 points, 4.60 for 7, 3.25 for 12, 2.82
//   for 25, towards 2.58 for many): the offset lies within its noise of 0, so
//   a plane through the origin (which this form cannot hold) fits them about
//   as well. Noisy planes through the origin pass this test about 13% of the
//   time at 4 points, 4% at 5, 1.5% at 6 and 1% from 7 points on (measured
//   with normal and with uniform noise). The four probed corners of a 0.5 m
//   table centred 1 m out, flat to +-0.1 mm and 10 mm from the origin, lie
//   more than 20 standard errors from 0 and are fitted. Three points leave no
//   residual to judge by and skip it;
// - |d| <= g * (1 + sqrt(N) * sum_j |v_j . c| / sigma_j), with g = 16 * sqrt(N)
//   * epsilon * sum_k |u_k| * max_i |P_ik|: the offset lies within what the
//   rounding of the points as given can move it.
ZARN_API bool definePlane(const VectorList& points, const std::vector<double>& reference,
                 std::vector<double>& plane);
// A wrench measured in the pose frame turned into the reference frame
// (changeFTBase), or also moved to the reference origin (changeFTFrame:
// torque + p x force). Wrong lengths: six zeros.
ZARN_API std::vector<double> changeFTBase(const std::vector<double>& pose, const std::vector<double>& wrench);
ZARN_API std::vector<double> changeFTFrame(const std::vector<double>& pose, const std::vector<double>& wrench);
// Mass-weighted mean of the two centres; zeros when m1 + m2 <= 0.
ZARN_API std::array<double, 3> combineCenterOfMass(double m1, const std::array<double, 3>& c1,
                                          double m2, const std::array<double, 3>& c2);
// The cross-product matrix S(v), S(v) * u = v x u, stored column by column.
ZARN_API std::array<double, 9> skewSymmetricMatrixFromVector(const std::array<double, 3>& v);
// Inertia of two bodies (each tensor about its own centre, axes parallel to
// the common frame) about the combined centre c of total mass m, both given
// by the caller. A body of mass 0 contributes nothing; m = 0 gives zeros.
ZARN_API std::array<double, 9> combineInertiaTensor(double m1, const std::array<double, 3>& c1,
                                           const std::array<double, 9>& I1, double m2,
                                           const std::array<double, 3>& c2,
                                           const std::array<double, 9>& I2, double m,
                                           const std::array<double, 3>& c);
// Stiffness ratio of each joint value in [0, 1], piecewise linear through
// (0, 0.01), (0.1, 0.05), (0.4, 0.1), (0.55, 0.2), (0.8, 0.6), (1, 1); values
// outside [0, 1] give 0. Two equal rows.
ZARN_API VectorList calJointStiffRatio(const std::vector<double>& q);

// ---------------------------------------------------------------------------
// Circles and paths
// ---------------------------------------------------------------------------

// Centre (resized to 3) and radius of the circle through three points. False,
// outputs untouched, for points in one line, two equal points or points
// shorter than 3.
ZARN_API bool circleCenter(const std::vector<double>& p1, const std::vector<double>& p2,
                  const std::vector<double>& p3, std::vector<double>& center, double& radius);

// Orientation modes of circleFourthPoint and calculateArcPoint:
//   0 follow the circle: p1's orientation turned about the circle's axis by
//     the angle swept from p1;
//   1 slerp between the given poses' orientations.
// The circle runs p1 -> p2 -> p3.

// Appends the point in the middle of the arc from p3 back to p1 (3 values),
// then its orientation (3 values) by mode. False for poses not of length 6,
// points without a circle, or (after the position) another mode.
ZARN_API bool circleFourthPoint(const std::vector<double>& p1, const std::vector<double>& p2,
                       const std::vector<double>& p3, int mode, std::vector<double>& out);
// Replaces list by [p1, via pose, end pose] of the arc from p1 over
// fraction * 2 pi of the circle; the via pose is p2 when the arc passes it.
// False, list untouched, for poses not of length 6, fraction outside [0, 1] or
// no circle; another mode gives false with the list holding p1 (and the via pose).
ZARN_API bool calculateArcPoint(const std::vector<double>& p1, const std::vector<double>& p2,
                       const std::vector<double>& p3, int mode, double fraction, VectorList& list);

// The path samplers return at most kMaxPathSamples entries: a path that would be
// longer is refused whole (an empty list, at once, before anything is
// allocated), never cut short. A non-finite pose value, distance, angle, spiral,
// helix or step also gives an empty list.
constexpr std::size_t kMaxPathSamples = 1000000;

// Straight path from start + startDistance to end - endDistance every step,
// orientation slerped; the last pose lies exactly at end - endDistance. When
// the distances leave no room, or start and end share their position, one
// pose. Empty for poses not of length 6, or a step <= 0 that would sample.
ZARN_API VectorList pathMovel(const std::vector<double>& start, double startDistance,
                   const std::vector<double>& end, double endDistance, double step);
// Circular path from start through via towards end, sampled every step
// radians, orientation slerped from start to end (via's is not used); the end
// pose itself is not included and the distances are not used. Falls back to
// pathMovel when via or end coincides with start or the points are in one
// line; empty when all three coincide, for poses not of length 6 or step <= 0.
ZARN_API VectorList pathMovec(const std::vector<double>& start, double startDistance,
                   const std::vector<double>& via, const std::vector<double>& end,
                   double endDistance, double step);
// Spiral points (x, y, z) about centre, starting at start: the radius grows by
// spiral and the height by helix per full turn, sampled every step radians up
// to angle, the point at angle always last; angle <= 0 gives that one point
// only. The spiral turns in the plane through start - centre and a diagonal of
// the base plane named by plane (0 XY, 1 YZ, 2 XZ). Empty for poses not of
// length 6, plane outside 0..2, start equal to centre, or step <= 0 with
// angle > 0.
ZARN_API VectorList pathMoveSpiral(const std::vector<double>& start, const std::vector<double>& centre,
                        int plane, double angle, double spiral, double helix, double step);

// ---------------------------------------------------------------------------
// Calibration and kinematics
// ---------------------------------------------------------------------------

// Feature frame from three points (poses, positions used) p0, p1, p2:
// X = p1 - p0, Z = X x (p2 - p0), Y = Z x X, origin p0; all normalised. The
// type orders the columns: 0 [X, Y, Z], 2 [Y, Z, X], 4 [Z, X, Y], and, made
// right-handed by negating the third column, 1 [X, Z, -Y], 3 [Y, X, -Z],
// 5 [Z, Y, -X]. Any other type gives the type-0 frame. False, frame
// untouched, unless there are three poses of 6 elements not in one line.
ZARN_API bool calibrate_feature(const VectorList& points, int type, std::vector<double>& frame);

struct TcpCalibrationResult {
  Eigen::Vector3d tool_point;  // in the flange frame
  Eigen::Vector3d base_point;  // the fixed point in the base frame
  double cost;                 // final least-squares cost per parameter block
  bool converged;              // the solver converged
};
// Least-squares tool point from flange poses whose tool tip touches one fixed
// point, solved to the solver's default tolerances, with lengths divided by a
// power of two near the largest so that no square overflows; the solver's own
// logging is off. No poses, or a non-finite value among the inputs: the start
// points, cost 0, not converged.
ZARN_API TcpCalibrationResult calibrateTcp(const std::vector<Eigen::Affine3d>& flangePoses,
                                  const Eigen::Vector3d& toolStart,
                                  const Eigen::Vector3d& baseStart);
// calibrateTcp on poses, from zero starts, finished by one exact least-squares
// step (the residuals are linear in the two points, and the solver's own
// tolerances stop it early along directions that small turns barely determine).
// Returns 1 and writes the tool point (3 values) when the solve converged;
// returns 0, tool untouched, when it did not, when a pose is not of length 6, or
// when the rotations do not determine the tool point well enough: the smallest
// eigenvalue of (1/N) * sum_i [[I, -R_i^T], [-R_i, I]] (N poses, R_i the flange
// rotations; it is 1 minus the largest singular value of their mean) is below
// kTcpConditionLimit. That refuses no poses, a single orientation, turns about
// one axis, and orientations spread by less than about 3e-5 rad.
// Accuracy on success: for poses that put one tool point exactly onto one fixed
// point, the tool point written lies within kTcpToolAccuracy times the larger of
// that tool point's length and the longest flange translation.
constexpr double kTcpConditionLimit = 1e-9;
constexpr double kTcpToolAccuracy = 1e-9;
ZARN_API int calibrate_tcp(const VectorList& poses, std::vector<double>& tool);
// Tool point of a tip touched onto one plane, measured by planePoints, in each
// flange pose. tcp gets 3 values; mean |r|, RMS and max |r| of the plane
// residuals are appended to statistics. 0 success; -1 fewer than 3 plane
// points; -2 fewer than 4 poses; -3 a pose not of length 6; -4 no plane
// normal can be fitted; -5 a value not finite (a pose value or a plane point's
// coordinate), or the orientations do not determine the tool point: the
// system [n . R_i, 1] (one row per pose, n the plane normal, R_i the flange
// rotation) has its smallest singular value below kTcpPlaneConditionLimit
// times its largest, as for one orientation only or turns about one axis.
// Outputs untouched on failure.
constexpr double kTcpPlaneConditionLimit = 1e-6;
ZARN_API int calibrateTCPBasePlane(std::vector<double>& tcp, std::vector<double>& statistics,
                          const VectorList& planePoints, const VectorList& poses);
// Surface tilt and distance from N >= 4 readings taken at equally spaced points
// on a circle of radius about Z (the first at angle 0): delta =
// scale * [0, 0, mean - reference, roll, pitch, yaw] of the turn taking Z to
// the surface normal. The normal is that of the points' best plane in
// geometric distances (the one definePlane fits), found from the points less
// their centroid: the readings' common offset, 0 included, does not change the
// tilt. False, delta untouched, for fewer than 4 readings, a value not finite,
// or points that determine no plane (they lie on one line, as for a radius of
// 0; the rule definePlane states).
ZARN_API bool utlCalDeltaPose(const std::vector<double>& readings, const double& reference,
                     const double& radius, const double& scale, std::vector<double>& delta);
// Modified Denavit-Hartenberg chain: dh and comp hold the rows alpha, a, d,
// theta with one value per joint (an empty comp means zeros); joint i is
// RotX(alpha) * Trans(a, 0, d) * RotZ(theta + q[i]). index -1 gives the tool
// pose (tool applied last), index k the frame of joint k without the tool.
// 0 success; -1 no joints or empty dh; -2 dh or a non-empty comp without
// exactly 4 rows; -3 a row shorter than the joints, or (index -1) a tool not
// of length 6; -4 index below -1 or not below the number of joints; -5 a value
// read is not finite (q and the rows up to the joint index, the tool when
// applied). pose is untouched on failure.
ZARN_API int forwardKinematics(std::vector<double>& pose, const std::vector<double>& q,
                      const std::vector<double>& tool, const VectorList& dh,
                      const VectorList& comp, int index);

}  // namespace robot_math
}  // namespace zarn
