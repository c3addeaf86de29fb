#pragma once
// Pose, rotation and frame arithmetic computed by the controller.

#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"
#include "zarn/export.h"

namespace zarn {
namespace common_interface {

struct MathImpl;

// Every method is one remote call; the controller does the arithmetic and the client checks
// no length. Poses are x, y, z, rx, ry, rz. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value). Where a result pairs a vector
// with an int, the int is the controller's result code (0 for success).
class ZARN_API Math {
 public:
  Math() = default;
  virtual ~Math() = default;
  Math(const Math&) = delete;
  Math& operator=(const Math&) = delete;

  // Pose algebra.
  std::vector<double> poseAdd(const std::vector<double>& p1, const std::vector<double>& p2);
  std::vector<double> poseSub(const std::vector<double>& p1, const std::vector<double>& p2);
  // The pose `alpha` of the way from p1 to p2.
  std::vector<double> interpolatePose(const std::vector<double>& p1, const std::vector<double>& p2, double alpha);
  std::vector<double> poseTrans(const std::vector<double>& pose_from, const std::vector<double>& pose_from_to);
  std::vector<double> poseTransInv(const std::vector<double>& pose_from, const std::vector<double>& pose_to_from);
  std::vector<double> poseInverse(const std::vector<double>& pose);
  double poseDistance(const std::vector<double>& p1, const std::vector<double>& p2);
  double poseAngleDistance(const std::vector<double>& p1, const std::vector<double>& p2);
  bool poseEqual(const std::vector<double>& p1, const std::vector<double>& p2, double eps);

  // Frames and rotations.
  std::vector<double> transferRefFrame(const std::vector<double>& F_b_a_old, const std::array<double, 3>& V_in_a,
                                       int type);
  std::vector<double> poseRotation(const std::vector<double>& pose, const std::vector<double>& rotv);
  std::vector<double> rpyToQuaternion(const std::vector<double>& rpy);
  std::vector<double> quaternionToRpy(const std::vector<double>& quant);

  // Identification from recorded poses, and the fourth point of a circle.
  std::tuple<std::vector<double>, int> tcpOffsetIdentify(const std::vector<std::vector<double>>& poses);
  std::tuple<std::vector<double>, int> calibrateCoordinate(const std::vector<std::vector<double>>& poses, int type);
  std::tuple<std::vector<double>, int> calculateCircleFourthPoint(const std::vector<double>& p1,
                                                                  const std::vector<double>& p2,
                                                                  const std::vector<double>& p3, int mode);

  // Forces, velocities and sensor-guided corrections between frames.
  std::vector<double> forceTrans(const std::vector<double>& pose_a_in_b, const std::vector<double>& force_in_a);
  std::vector<double> getDeltaPoseBySensorDistance(const std::vector<double>& distances, double position,
                                                   double radius, double track_scale);
  std::vector<double> deltaPoseTrans(const std::vector<double>& pose_a_in_b, const std::vector<double>& ft_in_a);
  std::vector<double> deltaPoseAdd(const std::vector<double>& pose_a_in_b, const std::vector<double>& v_in_b);

 protected:
  MathImpl* d_ = nullptr;
};

using MathPtr = std::shared_ptr<Math>;

}  // namespace common_interface
}  // namespace zarn
