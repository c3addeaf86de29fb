// Planes, boxes, plane fits, wrench transforms, mass properties and joint
// stiffness ratios.
#include <algorithm>
#include <cmath>
#include <limits>

#include "internal.h"

namespace zarn {
namespace robot_math {

using namespace detail;

namespace {

// Plane fits divide points beyond 2^-960 .. 2^960 by a power of two: sums of up to 2^62 of
// them stay finite.
constexpr int kPlaneScaleLimit = 960;
// Rounding in plane fits, in units of epsilon times the size it applies to: the centring, the
// decomposition and the offset each add a few.
constexpr double kPlaneRoundingFactor = 16;

// The origin test's factor never exceeds this many standard errors. With one to three
// residual degrees of freedom the 1% point of Student's t (63.7, 9.92, 5.84) would refuse
// planes dozens of standard errors off the origin, such as a table probed at its four
// corners; capped, it still refuses most noisy planes through the origin.
constexpr double kOriginFactorLimit = 5;

// The two-sided 1% point of Student's t distribution with dof degrees of freedom: a
// quantity estimated with that many degrees of freedom lies further than this many standard
// errors from its true value once in a hundred times. Tabled up to 4; beyond, the
// Cornish-Fisher expansion about the normal distribution's point (within 0.08% at 5, and
// closer as dof grows).
double studentT99(Eigen::Index dof) {
  static const double kFew[] = {63.657, 9.9248, 5.8409, 4.6041};
  if (dof <= 4) return kFew[dof - 1];
  const double z = 2.5758293035489004, z2 = z * z, v = static_cast<double>(dof);
  const double g1 = z * (z2 + 1) / 4;
  const double g2 = z * ((5 * z2 + 16) * z2 + 3) / 96;
  const double g3 = z * (((3 * z2 + 19) * z2 + 17) * z2 - 15) / 384;
  const double g4 = z * ((((79 * z2 + 776) * z2 + 1482) * z2 - 1920) * z2 - 945) / 92160;
  return z + (g1 + (g2 + (g3 + g4 / v) / v) / v) / v;
}

bool allPoints(const VectorList& points) {
  for (const auto& p : points)
    if (p.size() < 3) return false;
  return true;
}

Matrix3d skew(const Vector3d& v) {
  Matrix3d S;
  S << 0, -v.z(), v.y(), v.z(), 0, -v.x(), -v.y(), v.x(), 0;
  return S;
}

Vector3d asVector(const std::array<double, 3>& a) { return Vector3d(a[0], a[1], a[2]); }
Matrix3d asMatrix(const std::array<double, 9>& a) { return Eigen::Map<const Matrix3d>(a.data()); }
std::array<double, 9> asArray(const Matrix3d& m) {
  std::array<double, 9> a;
  Eigen::Map<Matrix3d>(a.data()) = m;
  return a;
}

}  // namespace

double getPlaneDistance(const double* plane, const double* point) {
  if (!plane || !point) return 0.0;
  if (!finite(plane, 4) || !finite(point, 3)) return kNaN;
  return plane[0] * point[0] + plane[1] * point[1] + plane[2] * point[2] + plane[3];
}

void getCubic(const double* pose, const double* size, double planes[6][4]) {
  if (!pose || !size || !planes) return;
  if (!finite(pose, 6) || !finite(size, 3)) {
    for (int i = 0; i < 6; ++i)
      for (int k = 0; k < 4; ++k) planes[i][k] = kNaN;
    return;
  }
  const Matrix3d R = rpyMatrix(pose[3], pose[4], pose[5]);
  const Vector3d p = vec3(pose);
  for (int i = 0; i < 3; ++i) {
    const Vector3d axis = R.col(i);
    const double along = axis.dot(p);
    for (int k = 0; k < 3; ++k) {
      planes[i][k] = -axis[k];
      planes[i + 3][k] = axis[k];
    }
    planes[i][3] = along - size[i] / 2;
    planes[i + 3][3] = -along - size[i] / 2;
  }
}

int isIncludeCubic(const double planes[6][4], const double* point) {
  if (!planes || !point || !finite(point, 3)) return 0;
  for (int i = 0; i < 6; ++i)
    if (!finite(planes[i], 4)) return 0;
  for (int i = 0; i < 6; ++i)
    if (getPlaneDistance(planes[i], point) > 0) return -1;
  return 1;
}

std::vector<double> calculatePlaneFromPose(const std::vector<double>& pose, double offset) {
  if (!isPose(pose)) return zeros(4);
  if (!allFinite(pose, offset)) return nans(4);
  const Vector3d z = poseRotation(pose).col(2);
  return {-z.x(), -z.y(), -z.z(), z.dot(vec3(pose)) + offset};
}

std::vector<double> calculatePlaneFromReferenceDisplacement(const std::vector<double>& normal,
                                                            double d1, double d2, bool flip) {
  if (!allFinite(normal, d1, d2)) return nans(normal.size() + 1);
  std::vector<double> plane = normal;
  plane.push_back((d1 + d2) * (flip ? -1.0 : 1.0));
  return plane;
}

std::vector<double> getPlanePose(const std::vector<double>& normal, double d1, double d2, bool flag) {
  if (normal.size() < 3) return zeros(6);
  if (!allFinite(First3{normal}, d1, d2)) return nans(6);
  const Vector3d n = scaledDown(vec3(normal));
  if (n.isZero(0.0)) return zeros(6);
  // The second axis from n x X, or n x Y when n lies along X: decided on the direction only,
  // so that a short normal along Y does not end with no axis.
  const Vector3d direction = timesPow2(n, -binaryExponentOf(n));
  const bool alongX = direction.cross(Vector3d::UnitX()).isZero(1e-12);
  const Vector3d v = n.cross(alongX ? Vector3d::UnitY() : Vector3d::UnitX());
  Matrix3d R;
  R.col(0) = unit(Vector3d(v.cross(n)));
  R.col(1) = unit(v);
  R.col(2) = unit(n);
  return makePose(R.col(2) * (d1 + d2) * (flag ? 1.0 : -1.0), R);
}

Eigen::Vector3d fitPlaneToPoints(const VectorList& points) {
  if (points.empty() || !allPoints(points) || !finitePoints(points)) return Vector3d::Zero();
  const double count = static_cast<double>(points.size());
  // The normal does not change when all points are divided by one number: the points
  // scaled so that the largest coordinate lies in [0.5, 1).
  const int e = binaryExponent(largestMagnitude(points, [](const Vec& p) { return vec3(p); }));
  const auto point = [e](const Vec& p) { return Vector3d(timesPow2(vec3(p), -e)); };
  Vector3d centroid = Vector3d::Zero();
  for (const auto& p : points) centroid += point(p);
  centroid /= count;
  Matrix3d cov = Matrix3d::Zero();
  for (const auto& p : points) {
    const Vector3d d = point(p) - centroid;
    cov += d * d.transpose();
  }
  cov /= count;
  // Eigenvalues come in increasing order: column 0 is the normal. Points that
  // do not span a plane (all on one line or one spot) have no normal.
  const Eigen::SelfAdjointEigenSolver<Matrix3d> solver(cov);
  if (!(solver.eigenvalues()[1] > 1e-12 * solver.eigenvalues()[2])) return Vector3d::Zero();
  Vector3d normal = solver.eigenvectors().col(0);
  if (normal.dot(centroid) < 0) normal = -normal;
  return normal.normalized();
}

namespace detail {

bool fitBestPlane(const VectorList& points, BestPlane& fit) {
  const Eigen::Index count = static_cast<Eigen::Index>(points.size());
  const double root = std::sqrt(static_cast<double>(count));
  // Points beyond 2^-960 .. 2^960 divided by one power of two, so that their sums neither
  // overflow nor lose digits; the plane scales with them (u . P = offset * 2^e).
  const int e = scalingExponent(largestMagnitude(points, [](const Vec& p) { return vec3(p); }),
                                kPlaneScaleLimit);
  const Pow2 down(-e);
  const auto point = [&points, &down](Eigen::Index i) {
    const Vector3d p = vec3(points[static_cast<std::size_t>(i)]).unaryExpr(down);
    return Eigen::RowVector3d(p.transpose());
  };
  // The best plane in geometric distances: through the centroid, normal to the direction in
  // which the centred points spread least (the last right singular vector). One matrix holds
  // the points, then the centred points D divided by a power of two near their largest value
  // (so that the squares the decomposition forms neither overflow nor underflow), then their
  // decomposition: on 100,000 points the fit's time is mostly that of its memory.
  Eigen::MatrixX3d D(count, 3);
  for (Eigen::Index i = 0; i < count; ++i) D.row(i) = point(i);
  const Eigen::RowVector3d largest = D.cwiseAbs().colwise().maxCoeff();
  const Eigen::RowVector3d c = D.colwise().mean();
  D.rowwise() -= c;
  const Eigen::RowVector3d spread = D.cwiseAbs().colwise().maxCoeff();
  const int s = binaryExponent(spread.maxCoeff());
  D = timesPow2(D, -s);
  // A column-pivoting QR first (D P = Q R), the singular values of R after it: a coordinate
  // in which the points do not differ stays an exact zero column of R, so that a plane
  // along the axes comes out exactly.
  const Eigen::ColPivHouseholderQR<Eigen::Ref<Eigen::MatrixX3d>> qr(D);
  const Matrix3d R = qr.matrixR().topRows<3>().triangularView<Eigen::Upper>();
  const Eigen::JacobiSVD<Matrix3d> svd(R, Eigen::ComputeFullV);
  const Vector3d sigma = svd.singularValues();  // in units of 2^s
  const Matrix3d V = qr.colsPermutation() * svd.matrixV();
  const Vector3d u = V.col(2);
  // Each point's distance from that plane, (P_i - c) . u, found again from the points; their
  // squares summed in units of 2^s, where they neither overflow nor underflow.
  const Pow2 toUnits(-s);
  double largestResidual = 0, squares = 0;
  for (Eigen::Index i = 0; i < count; ++i) {
    const double r = (point(i) - c).dot(u.transpose());
    largestResidual = std::max(largestResidual, std::abs(r));
    squares += toUnits(r) * toUnits(r);
  }
  // How far a point may lie off the plane: its largest distance, or the rounding of the
  // centred points and of their decomposition along the normal, whichever is larger. The
  // offset is known no better than the points as given: their rounding along the normal.
  // Across their best line (along v_1, in the plane) the points are known no better than
  // their rounding as given in that direction: points on one line spread that far across it
  // even where the normal is an axis in which they do not differ at all and the rounding
  // along it is 0 (a line in z = 1).
  double centredRounding = 0, givenRounding = 0, acrossRounding = 0;
  for (int k = 0; k < 3; ++k) {
    centredRounding += std::abs(u[k]) * spread[k];
    givenRounding += std::abs(u[k]) * largest[k];
    acrossRounding += std::abs(V(k, 1)) * largest[k];
  }
  const double eps = kPlaneRoundingFactor * std::numeric_limits<double>::epsilon() * root;
  const double scatter = std::max({largestResidual, eps * centredRounding, eps * acrossRounding});
  // One line (or one spot): the points spread across their best line no more than that.
  if (!(sigma[1] > root * std::ldexp(scatter, -s))) return false;
  // The plane's offset from the origin, u . c, has the standard error
  //   noise * sqrt(1/N + sum_j (v_j . c / sigma_j)^2)
  // over the in-plane directions v_j: the mean of the points' noise along u, plus the tilt
  // about each v_j (its error noise / sigma_j) times the centroid's lever v_j . c. The noise
  // is the residuals' RMS over their N - 3 degrees of freedom; three points have none, and
  // only the rounding bounds their offset. The rounding of the points moves the offset by at
  // most eps * givenRounding * (1 + sqrt(N) * sum_j |v_j . c| / sigma_j).
  Vector3d terms(1 / root, 0, 0);  // the square root above is its length
  double lever = 0;
  for (int j = 0; j < 2; ++j) {
    terms[j + 1] = V.col(j).dot(c.transpose()) / std::ldexp(sigma[j], s);
    lever += std::abs(terms[j + 1]);
  }
  double byNoise = 0;  // 0 also where an infinite lever meets exact points
  if (count > 3) {
    const double noise = std::ldexp(std::sqrt(squares / static_cast<double>(count - 3)), s);
    if (noise > 0)
      byNoise = std::min(studentT99(count - 3), kOriginFactorLimit) * noise * length(terms);
  }
  const double byRounding = eps * givenRounding * (1 + root * lever);
  fit.exponent = e;
  fit.normal = u;
  fit.offset = c.dot(u);
  fit.rms = std::ldexp(std::sqrt(squares / static_cast<double>(count)), s);
  fit.originBound = std::max(byNoise, byRounding);
  return true;
}

}  // namespace detail

bool definePlane(const VectorList& points, const std::vector<double>& reference,
                 std::vector<double>& plane) {
  if (points.size() < 3 || points[0].size() != 3 || reference.size() != 3 || !allPoints(points) ||
      !finitePoints(points) || !finite(reference))
    return false;
  BestPlane fit;
  if (!fitBestPlane(points, fit)) return false;
  // An offset within its noise (or rounding) of 0: a plane through the origin fits the points
  // about as well, so they determine no form n . P + 1 = 0.
  const double offset = fit.offset;
  if (!(std::abs(offset) > fit.originBound)) return false;
  // n . P_i + 1 = -r_i / offset: the mean of its squares above 0.5 is a poor fit.
  if (!(fit.rms / std::abs(offset) <= std::sqrt(0.5))) return false;
  // n = -u / (offset * 2^e), with offset split into its mantissa and exponent so that
  // only the final power of two can overflow or underflow.
  int f = 0;
  const double mantissa = std::frexp(offset, &f);
  Vector3d n;
  for (int k = 0; k < 3; ++k) n[k] = -std::ldexp(fit.normal[k] / mantissa, -(f + fit.exponent));
  // A normal that overflowed, or so short that it lost its precision, is no answer.
  if (!n.allFinite() || !(n.cwiseAbs().maxCoeff() >= std::numeric_limits<double>::min()))
    return false;
  // The side of the reference from both vectors divided by powers of two (the product of the
  // lengths may overflow): the sign of the plain dot product.
  const Vector3d direction = timesPow2(n, -binaryExponentOf(n));
  const Vector3d towards = timesPow2(vec3(reference), -binaryExponentOf(vec3(reference)));
  const double sign = direction.dot(towards) < 0 ? -1.0 : 1.0;
  if (plane.size() < 4) plane.resize(4);
  for (int k = 0; k < 3; ++k) plane[k] = sign * n[k];
  plane[3] = sign;
  return true;
}

std::vector<double> changeFTBase(const std::vector<double>& pose, const std::vector<double>& wrench) {
  if (!isPose(pose) || !isPose(wrench)) return zeros(6);
  if (!allFinite(pose, wrench)) return nans(6);
  const Matrix3d R = poseRotation(pose);
  const Vector3d f = R * vec3(wrench), t = R * vec3(wrench, 3);
  return {f[0], f[1], f[2], t[0], t[1], t[2]};
}

std::vector<double> changeFTFrame(const std::vector<double>& pose, const std::vector<double>& wrench) {
  if (!isPose(pose) || !isPose(wrench)) return zeros(6);
  if (!allFinite(pose, wrench)) return nans(6);
  const Matrix3d R = poseRotation(pose);
  const Vector3d f = R * vec3(wrench);
  const Vector3d t = R * vec3(wrench, 3) + vec3(pose).cross(f);
  return {f[0], f[1], f[2], t[0], t[1], t[2]};
}

std::array<double, 3> combineCenterOfMass(double m1, const std::array<double, 3>& c1, double m2,
                                          const std::array<double, 3>& c2) {
  if (!allFinite(m1, c1, m2, c2)) return {kNaN, kNaN, kNaN};
  // The masses, and each coordinate pair, divided by a power of two when beyond the plain
  // range, so that neither the sum of the masses nor a weighted sum overflows; the mean is
  // homogeneous in the masses and scaled back per coordinate.
  const int e = scalingExponent(std::max(std::abs(m1), std::abs(m2)));
  const double w1 = std::ldexp(m1, -e), w2 = std::ldexp(m2, -e), m = w1 + w2;
  if (m <= 0) return {0.0, 0.0, 0.0};
  std::array<double, 3> c;
  for (int k = 0; k < 3; ++k) {
    const int ek = scalingExponent(std::max(std::abs(c1[k]), std::abs(c2[k])));
    c[k] = std::ldexp((w1 * std::ldexp(c1[k], -ek) + w2 * std::ldexp(c2[k], -ek)) / m, ek);
  }
  return c;
}

std::array<double, 9> skewSymmetricMatrixFromVector(const std::array<double, 3>& v) {
  if (!finite(v)) return asArray(Matrix3d::Constant(kNaN));
  return asArray(skew(asVector(v)));
}

std::array<double, 9> combineInertiaTensor(double m1, const std::array<double, 3>& c1,
                                           const std::array<double, 9>& I1, double m2,
                                           const std::array<double, 3>& c2,
                                           const std::array<double, 9>& I2, double m,
                                           const std::array<double, 3>& c) {
  if (!allFinite(m1, c1, I1, m2, c2, I2, m, c)) return asArray(Matrix3d::Constant(kNaN));
  if (m == 0) return asArray(Matrix3d::Zero());
  // Parallel-axis rule: to the common origin, summed, then to the combined centre.
  Matrix3d sum = Matrix3d::Zero();
  const auto atOrigin = [](double mass, const std::array<double, 3>& centre,
                           const std::array<double, 9>& inertia) -> Matrix3d {
    if (mass == 0) return Matrix3d::Zero();
    const Matrix3d S = skew(asVector(centre));
    return asMatrix(inertia) - mass * S * S;
  };
  sum += atOrigin(m1, c1, I1) + atOrigin(m2, c2, I2);
  const Matrix3d S = skew(asVector(c));
  return asArray(sum + m * S * S);
}

VectorList calJointStiffRatio(const std::vector<double>& q) {
  static const double kX[] = {0, 0.1, 0.4, 0.55, 0.8, 1};
  static const double kY[] = {0.01, 0.05, 0.1, 0.2, 0.6, 1};
  if (!finite(q)) return {nans(q.size()), nans(q.size())};
  std::vector<double> ratio(q.size(), 0.0);
  for (std::size_t i = 0; i < q.size(); ++i) {
    const double x = q[i];
    for (int k = 0; k < 5; ++k)
      if (x >= kX[k] && x <= kX[k + 1])
        ratio[i] = kY[k] + (x - kX[k]) * (kY[k + 1] - kY[k]) / (kX[k + 1] - kX[k]);
  }
  return {ratio, ratio};
}

}  // namespace robot_math
}  // namespace zarn
