#pragma once
// Configuration and safety parameters of one robot.

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "zarn/common_interface/config_types.h"
#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/safety_parameters.h"
#include "zarn/common_interface/type_def.h"
#include "zarn/export.h"

namespace zarn {
namespace common_interface {

struct RobotConfigImpl;

// Every method is one remote call; nothing is cached. Failures throw KivoException (or, in
// the client's exception-free mode, return the result type's sample value). int results are
// the controller's result codes (0 for success) unless noted.
class ZARN_API RobotConfig {
 public:
  RobotConfig() = default;
  virtual ~RobotConfig() = default;
  RobotConfig(const RobotConfig&) = delete;
  RobotConfig& operator=(const RobotConfig&) = delete;

  // --- Identity, model, kinematics and base ---
  std::string getName();
  // Number of joints.
  int getDof();
  // Control cycle time.
  double getCycletime();
  std::string getRobotType();
  std::string getRobotSubType();
  std::string getControlBoxType();
  double getDefaultJointSpeed();
  double getDefaultJointAcc();
  double getDefaultToolSpeed();
  double getDefaultToolAcc();
  // Kinematics parameters and their compensation: one vector per parameter name.
  std::unordered_map<std::string, std::vector<double>> getKinematicsParam(bool real);
  std::unordered_map<std::string, std::vector<double>> getKinematicsCompensate(double ref_temperature);
  int setKinematicsCompensate(const std::unordered_map<std::string, std::vector<double>>& param);
  std::string getHardwareCustomParameters(const std::string& param);
  int setHardwareCustomParameters(const std::string& param);
  int setPersistentParameters(const std::string& param);
  int setRobotZero();
  std::vector<double> getMountingPose();
  int setMountingPose(const std::vector<double>& pose);
  int attachRobotBaseTo(const std::string& frame);
  std::string getRobotBaseParent();
  int enableAxisGroup(const std::string& group_name);
  int disableAxisGroup();
  int firmwareUpdate(const std::string& fw);
  // Firmware update progress: (step text, progress). Exception-free fallback: ("str", 0.0).
  std::tuple<std::string, double> getFirmwareUpdateProcess();

  // --- Tool, payload, frames, force sensors and damping ---
  std::vector<double> getTcpOffset();
  int setTcpOffset(const std::vector<double>& offset);
  // (m, cog, aom, inertia), as setPayload takes them.
  std::tuple<double, std::vector<double>, std::vector<double>, std::vector<double>> getPayload();
  int setPayload(double m, const std::vector<double>& cog, const std::vector<double>& aom,
                 const std::vector<double>& inertia);
  int setToolInertial(double m, const std::vector<double>& com, const std::vector<double>& inertial);
  int attachWeldingGun(double m, const std::vector<double>& cog, const std::vector<double>& inertial);
  std::vector<double> getGravity();
  int setGravity(const std::vector<double>& gravity);
  int setWorkObjectData(const WObjectData& wobj);
  bool toolSpaceInRange(const std::vector<double>& pose);
  std::vector<std::string> getTcpForceSensorNames();
  int selectTcpForceSensor(const std::string& name);
  std::string getSelectedTcpForceSensorName();
  bool hasTcpForceSensor();
  std::vector<double> getTcpForceSensorPose();
  int setTcpForceSensorPose(const std::vector<double>& sensor_pose);
  std::vector<double> getTcpForceOffset();
  int setTcpForceOffset(const std::vector<double>& force_offset);
  std::vector<std::string> getBaseForceSensorNames();
  int selectBaseForceSensor(const std::string& name);
  bool hasBaseForceSensor();
  std::vector<double> getBaseForceOffset();
  int setBaseForceOffset(const std::vector<double>& force_offset);
  std::vector<double> getFreedriveDamp();
  int setFreedriveDamp(const std::vector<double>& damp);
  // Damping of hand guiding (name as the controller spells it).
  std::vector<double> getHandguidDamp();
  int setHandguidDamp(const std::vector<double>& damp);
  std::vector<double> getHomePosition();
  int setHomePosition(const std::vector<double>& positions);

  // --- Limits, safety and collision ---
  std::vector<double> getJointMaxPositions();
  std::vector<double> getJointMinPositions();
  std::vector<double> getJointMaxSpeeds();
  std::vector<double> getJointMaxAccelerations();
  std::vector<double> getTcpMaxSpeeds();
  std::vector<double> getTcpMaxAccelerations();
  std::vector<double> getLimitJointMaxPositions();
  std::vector<double> getLimitJointMinPositions();
  std::vector<double> getLimitJointMaxSpeeds();
  std::vector<double> getLimitJointMaxAccelerations();
  double getLimitTcpMaxSpeed();
  // Check sum of the controller's active safety parameters.
  uint32_t getSafetyParametersCheckSum();
  // Check sum the controller computes for the given safety parameters.
  uint32_t calcSafetyParametersCheckSum(const RobotSafetyParameterRange& parameters);
  int confirmSafetyParameters(const RobotSafetyParameterRange& parameters);
  // Exception-free fallback: None.
  SafeguedStopType getSafeguardStopType();
  int getSafeguardStopSource();
  int getRobotEmergencyStopSource();
  int getCollisionLevel();
  int setCollisionLevel(int level);
  int getCollisionStopType();
  int setCollisionStopType(int type);
  std::vector<double> getCollisionThreshold();
  int setCollisionThreshold(const std::vector<double>& threshold);
  bool isEndCollisionCheckEnabled();
  int enableEndCollisionCheck(bool enable);
  // Speed fraction of a slow-down level.
  double getSlowDownFraction(int level);
  int setSlowDownFraction(int level, double fraction);

 protected:
  RobotConfigImpl* d_ = nullptr;
};

using RobotConfigPtr = std::shared_ptr<RobotConfig>;

}  // namespace common_interface
}  // namespace zarn
