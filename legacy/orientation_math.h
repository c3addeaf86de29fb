#pragma once
// Local orientation and circle arithmetic of the legacy service, on plain values.

#include <vector>

namespace kivo_robot_namespace {
namespace orientation_math {

// Unit quaternion (w, x, y, z) of a rotation matrix given row by row. False, with q
// untouched, when an entry is not a number.
bool matrixToQuaternion(const double m[9], double q[4]);

// Rotation matrix, row by row, of the quaternion (w, x, y, z) after normalising it.
void quaternionToMatrix(const double q[4], double m[9]);

// The point of the circle through p1, p2 and p3 (their first three values) that lies
// opposite the arc from p1 to p3, appended to `out` as three values. False, with `out`
// untouched, for points on one line, two equal points, non-finite values or vectors
// shorter than three.
bool circleFourthPoint(const std::vector<double>& p1, const std::vector<double>& p2,
                       const std::vector<double>& p3, std::vector<double>& out);

}  // namespace orientation_math
}  // namespace kivo_robot_namespace
