#pragma once
// State of one robot.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"
#include "zarn/export.h"

namespace zarn {
namespace common_interface {

struct RobotStateImpl;

// Every method is one remote call that reads the robot's present values; nothing is cached.
// Failures throw KivoException (or, in the client's exception-free mode, return the result
// type's sample value, or the fallback noted at the method).
//
// Units are the controller's, SI throughout: angles rad, lengths m, times s, forces N,
// torques N*m, currents A, voltages V, temperatures degrees Celsius. Poses are x, y, z in m
// and rx, ry, rz in rad.
class ZARN_API RobotState {
 public:
  RobotState() = default;
  virtual ~RobotState() = default;
  RobotState(const RobotState&) = delete;
  RobotState& operator=(const RobotState&) = delete;

  // --- Joint state: one element per joint, in the controller's order ---
  // Positions rad, speeds rad/s, accelerations rad/s^2, torques N*m, currents A, voltages V,
  // temperatures degrees Celsius.
  std::vector<JointStateType> getJointState();  // exception-free fallback: six Idle
  // Exception-free fallback: six Unknown.
  std::vector<JointServoModeType> getJointServoMode();
  std::vector<double> getJointPositions();
  // Joint positions from the controller's own history, `steps` back.
  std::vector<double> getJointPositionsHistory(int steps);
  std::vector<double> getJointSpeeds();
  std::vector<double> getJointAccelerations();
  std::vector<double> getJointTorqueSensors();
  std::vector<double> getJointContactTorques();
  std::vector<double> getJointGravityTorques();
  std::vector<double> getJointCurrents();
  std::vector<double> getJointVoltages();
  std::vector<double> getJointTemperatures();
  std::vector<double> getJointTargetPositions();
  std::vector<double> getJointTargetSpeeds();
  std::vector<double> getJointTargetAccelerations();
  std::vector<double> getJointTargetTorques();
  std::vector<double> getJointTargetCurrents();

  // --- TCP, elbow and base values ---
  // Poses and positions m and rad; speeds m/s and rad/s; forces N and N*m.
  std::vector<double> getTcpPose();
  std::vector<double> getActualTcpOffset();
  std::vector<double> getTargetTcpPose();
  std::vector<double> getToolPose();
  std::vector<double> getTcpSpeed();
  std::vector<double> getTcpForce();
  // Elbow position (name as the controller spells it).
  std::vector<double> getElbowPosistion();
  std::vector<double> getElbowVelocity();
  std::vector<double> getBaseForce();
  std::vector<double> getTcpTargetPose();
  std::vector<double> getTcpTargetSpeed();
  std::vector<double> getTcpTargetForce();

  // --- Force sensors (N and N*m) ---
  std::vector<double> getTcpForceSensors();
  std::vector<double> getBaseForceSensor();
  bool getTcpForceSensorStatus(const std::string& name);

  // --- Electrical and thermal values (A, V, degrees Celsius, relative humidity in %) ---
  double getRobotCurrent();
  double getRobotVoltage();
  double getMainCurrent();
  double getMainVoltage();
  double getControlBoxTemperature();
  double getControlBoxHumidity();

  // --- Modes and status ---
  RobotModeType getRobotModeType();  // exception-free fallback: NoController
  // Exception-free fallback: Undefined.
  SafetyModeType getSafetyModeType();
  bool isPowerOn();
  bool isSteady();
  bool isCollisionOccurred();
  bool isWithinSafetyLimits();
  bool isTeachPendantEnabled();
  bool isToolFlangeEnabled();
  int getToolCommMode();
  int getSlowDownLevel();

  // --- Hardware and firmware identity ---
  std::vector<int> getJointHardwareVersions();
  std::vector<int> getJointFirmwareVersions();
  std::vector<std::string> getJointUniqueIds();
  int getMasterBoardHardwareVersion();
  int getMasterBoardFirmwareVersion();
  std::string getMasterBoardUniqueId();
  int getSlaveBoardHardwareVersion();
  int getSlaveBoardFirmwareVersion();
  std::string getSlaveBoardUniqueId();
  int getToolHardwareVersion();
  int getToolFirmwareVersion();
  std::string getToolUniqueId();
  int getPedestalHardwareVersion();
  int getPedestalFirmwareVersion();
  std::string getPedestalUniqueId();

 protected:
  RobotStateImpl* d_ = nullptr;
};

using RobotStatePtr = std::shared_ptr<RobotState>;

}  // namespace common_interface
}  // namespace zarn
