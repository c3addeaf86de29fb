// Kinematics, dynamics, identification and path algorithms computed by the controller.
// Members are bound in the module's registration order; blank lines separate groups that share
// one signature.

#include "bindings.h"
#include "py_support.h"

#include "zarn/common_interface/robot_algorithm.h"

namespace zarn {
namespace python {

using namespace zarn::common_interface;

// Exposes controller-side algorithms to Python. interfaceClass supplies the RobotAlgorithm class,
// and each def forwards one Python method to the same-named C++ member, covering force-sensor
// calibration, payload and friction identification, kinematics, dynamics and path computation.
void bindRobotAlgorithm(py::module_& m) {
  auto c = interfaceClass<RobotAlgorithm>(m, "RobotAlgorithm");
  // The numbered variants are distinct Python names rather than overloads, so a script selects
  // calibrateTcpForceSensor, calibrateTcpForceSensor2 or calibrateTcpForceSensor3 by name, and
  // pybind11 does no matching between them.
  c.def("calibrateTcpForceSensor", &RobotAlgorithm::calibrateTcpForceSensor);

  c.def("calibrateTcpForceSensor2", &RobotAlgorithm::calibrateTcpForceSensor2);

  c.def("calibrateTcpForceSensor3", &RobotAlgorithm::calibrateTcpForceSensor3);

  c.def("payloadIdentify", &RobotAlgorithm::payloadIdentify);

  c.def("payloadIdentify1", &RobotAlgorithm::payloadIdentify1);

  // No binding here waits or sequences calls: payloadCalculateFinished,
  // payloadIdentifyTrajGenFinished and getPayloadIdentifyResult are independent calls, and each
  // reports the member's state at the moment it runs.
  c.def("payloadCalculateFinished", &RobotAlgorithm::payloadCalculateFinished);
  c.def("payloadIdentifyTrajGenFinished", &RobotAlgorithm::payloadIdentifyTrajGenFinished);

  c.def("getPayloadIdentifyResult", &RobotAlgorithm::getPayloadIdentifyResult);

  // TrajConfig has no Python class: this never matches (TypeError, nothing sent).
  c.def("generatePayloadIdentifyTraj", &RobotAlgorithm::generatePayloadIdentifyTraj);

  c.def("frictionModelIdentify", &RobotAlgorithm::frictionModelIdentify);

  c.def("calibWorkpieceCoordinatePara", &RobotAlgorithm::calibWorkpieceCoordinatePara);

  // Each call converts all of its arguments afresh, and no result is cached, so repeated
  // kinematics calls with the same input each reach the member.
  c.def("forwardDynamics", &RobotAlgorithm::forwardDynamics);
  c.def("forwardKinematics1", &RobotAlgorithm::forwardKinematics1);
  c.def("inverseKinematics", &RobotAlgorithm::inverseKinematics);
  c.def("inverseToolKinematics", &RobotAlgorithm::inverseToolKinematics);

  c.def("forwardKinematics", &RobotAlgorithm::forwardKinematics);
  c.def("forwardToolKinematics", &RobotAlgorithm::forwardToolKinematics);

  c.def("forwardKinematicsAll", &RobotAlgorithm::forwardKinematicsAll);
  c.def("inverseKinematicsAll", &RobotAlgorithm::inverseKinematicsAll);
  c.def("inverseToolKinematicsAll", &RobotAlgorithm::inverseToolKinematicsAll);

  c.def("forwardDynamics1", &RobotAlgorithm::forwardDynamics1);
  c.def("inverseKinematics1", &RobotAlgorithm::inverseKinematics1);

  c.def("inverseKinematicsAll1", &RobotAlgorithm::inverseKinematicsAll1);

  c.def("getRobotConfiguration", &RobotAlgorithm::getRobotConfiguration);

  c.def("pathMovej", &RobotAlgorithm::pathMovej);

  c.def("pathBlend3Points", &RobotAlgorithm::pathBlend3Points);

  c.def("calcJacobian", &RobotAlgorithm::calcJacobian);

  c.def("pathMoveS", &RobotAlgorithm::pathMoveS);

  c.def("calibVibrationParams", &RobotAlgorithm::calibVibrationParams);

  c.def("calibVibrationParams1", &RobotAlgorithm::calibVibrationParams1);

  // VibrationRecalibrationParameter has no Python class: this never matches (TypeError,
  // nothing sent).
  c.def("needVibrationRecalib", &RobotAlgorithm::needVibrationRecalib);

  // Results are converted only after the member returns, so a result type with no caster raises
  // TypeError after the computation has already run.
  c.def("validatePath", &RobotAlgorithm::validatePath);
}

}  // namespace python
}  // namespace zarn
