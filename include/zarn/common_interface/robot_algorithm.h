#pragma once
// Kinematics, calibration and identification algorithms of the controller for one robot.

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "zarn/common_interface/algorithm_types.h"
#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"
#include "zarn/export.h"

namespace zarn {
namespace common_interface {

struct RobotAlgorithmImpl;

// Every method is one remote call; the controller does the computation and the client checks
// no argument. Failures throw KivoException (or, in the client's exception-free mode, return
// the result type's sample value). Where a result pairs a value with an int, the int is the
// controller's result code (0 for success).
class ZARN_API RobotAlgorithm {
 public:
  RobotAlgorithm() = default;
  virtual ~RobotAlgorithm() = default;
  RobotAlgorithm(const RobotAlgorithm&) = delete;
  RobotAlgorithm& operator=(const RobotAlgorithm&) = delete;

  // Kinematics. Poses are x, y, z, rx, ry, rz; "1" variants take a TCP offset of their own;
  // the "All" variants return every solution, one row each.
  std::tuple<std::vector<double>, int> forwardKinematics(const std::vector<double>& q);
  std::tuple<std::vector<double>, int> forwardKinematics1(const std::vector<double>& q,
                                                          const std::vector<double>& tcp_offset);
  std::tuple<std::vector<double>, int> forwardToolKinematics(const std::vector<double>& q);
  std::tuple<std::vector<std::vector<double>>, int> forwardKinematicsAll(const std::vector<double>& q);
  std::tuple<std::vector<double>, int> inverseKinematics(const std::vector<double>& qnear,
                                                         const std::vector<double>& pose);
  std::tuple<std::vector<double>, int> inverseKinematics1(const std::vector<double>& qnear,
                                                          const std::vector<double>& pose,
                                                          const std::vector<double>& tcp_offset);
  std::tuple<std::vector<std::vector<double>>, int> inverseKinematicsAll(const std::vector<double>& pose);
  std::tuple<std::vector<std::vector<double>>, int> inverseKinematicsAll1(const std::vector<double>& pose,
                                                                          const std::vector<double>& tcp_offset);
  std::tuple<std::vector<double>, int> inverseToolKinematics(const std::vector<double>& qnear,
                                                             const std::vector<double>& pose);
  std::tuple<std::vector<std::vector<double>>, int> inverseToolKinematicsAll(const std::vector<double>& pose);
  // base_or_end selects the frame the Jacobian is expressed in.
  std::tuple<std::vector<double>, int> calcJacobian(const std::vector<double>& q, bool base_or_end);
  // The two configuration codes of a joint position (both 0 after a failure in exception-free mode).
  std::tuple<int, int> getRobotConfiguration(const std::vector<double>& q);

  // Dynamics.
  std::tuple<std::vector<double>, int> forwardDynamics(const std::vector<double>& q,
                                                       const std::vector<double>& torqs);
  std::tuple<std::vector<double>, int> forwardDynamics1(const std::vector<double>& q,
                                                        const std::vector<double>& torqs,
                                                        const std::vector<double>& tcp_offset);
  // Rows of joint positions, velocities, accelerations and temperatures.
  bool frictionModelIdentify(const std::vector<std::vector<double>>& q, const std::vector<std::vector<double>>& qd,
                             const std::vector<std::vector<double>>& qdd,
                             const std::vector<std::vector<double>>& temp);

  // Joint paths with blending (one row per path point) and their validation.
  std::vector<std::vector<double>> pathMovej(const std::vector<double>& q1, double r1, const std::vector<double>& q2,
                                             double r2, double d);
  std::vector<std::vector<double>> pathBlend3Points(int type, const std::vector<double>& q_start,
                                                    const std::vector<double>& q_via,
                                                    const std::vector<double>& q_to, double r, double d);
  std::vector<std::vector<double>> pathMoveS(const std::vector<std::vector<double>>& qs, double d);
  int validatePath(int type, const std::vector<double>& start, double r1, const std::vector<double>& end, double r2,
                   double d);

  // Payload identification, from recorded data files or a generated trajectory.
  int payloadIdentify(const std::string& data_no_payload, const std::string& data_with_payload);
  int payloadIdentify1(const std::string& file_name);
  int payloadCalculateFinished();
  PayloadResult getPayloadIdentifyResult();
  int generatePayloadIdentifyTraj(const std::string& name, const TrajConfig& traj_conf);
  int payloadIdentifyTrajGenFinished();

  // Calibration of a tool-mounted force sensor from rows of forces and poses, and of a
  // workpiece frame. In exception-free mode a failed calibrateTcpForceSensor returns six
  // zeros, six zeros, 0.0 and six zeros; a failed calibrateTcpForceSensor2 returns six
  // zeros, three zeros, 0.0, two zeros and 0.0.
  std::tuple<std::vector<double>, std::vector<double>, double, std::vector<double>> calibrateTcpForceSensor(
      const std::vector<std::vector<double>>& forces, const std::vector<std::vector<double>>& poses);
  std::tuple<std::vector<double>, std::vector<double>, double, std::vector<double>, double> calibrateTcpForceSensor2(
      const std::vector<std::vector<double>>& forces, const std::vector<std::vector<double>>& poses);
  std::tuple<std::vector<double>, int> calibrateTcpForceSensor3(const std::vector<std::vector<double>>& forces,
                                                                const std::vector<std::vector<double>>& poses,
                                                                const double& mass, const std::vector<double>& cog);
  std::tuple<std::vector<double>, int> calibWorkpieceCoordinatePara(const std::vector<std::vector<double>>& q,
                                                                    int type);

  // Vibration model: calibration from recorded motion or from a record cache, and the
  // controller's check whether the model needs a new calibration.
  std::tuple<std::vector<std::vector<double>>, int> calibVibrationParams(
      const std::vector<std::vector<double>>& q, const std::vector<std::vector<double>>& qd,
      const std::vector<std::vector<double>>& target_q, const std::vector<std::vector<double>>& target_qd,
      const std::vector<std::vector<double>>& target_qdd, const std::vector<double>& tool_offset);
  std::tuple<std::vector<std::vector<double>>, int> calibVibrationParams1(const std::string& record_cache_name,
                                                                          const std::vector<double>& tool_offset);
  int needVibrationRecalib(const VibrationRecalibrationParameter& param1,
                           const VibrationRecalibrationParameter& param2, double threshold);

 protected:
  RobotAlgorithmImpl* d_ = nullptr;
};

using RobotAlgorithmPtr = std::shared_ptr<RobotAlgorithm>;

}  // namespace common_interface
}  // namespace zarn
