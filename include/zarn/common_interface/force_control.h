#pragma once
// Force control of one robot.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/force_types.h"
#include "zarn/common_interface/type_def.h"
#include "zarn/export.h"

namespace zarn {
namespace common_interface {

struct ForceControlImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value). Int results are the
// controller's result codes (0 for success). Vectors go to the controller unchecked.
class ZARN_API ForceControl {
 public:
  ForceControl() = default;
  virtual ~ForceControl() = default;
  ForceControl(const ForceControl&) = delete;
  ForceControl& operator=(const ForceControl&) = delete;

  // Switching force control, target and history.
  int fcEnable();
  int fcDisable();
  bool isFcEnabled();
  // `compliance` holds one flag per direction; `type` goes out by name.
  int setTargetForce(const std::vector<double>& feature, const std::vector<bool>& compliance,
                     const std::vector<double>& wrench, const std::vector<double>& limits, TaskFrameType type);
  std::vector<double> getActualJointPositionsHistory(int steps);

  // Dynamic models.
  int setDynamicModel(const std::vector<double>& m, const std::vector<double>& d, const std::vector<double>& k);
  int setDynamicModel1(const std::vector<double>& env_stiff, const std::vector<double>& damp_scale,
                       const std::vector<double>& stiff_scale);
  int setDynamicModelSearch(const std::vector<double>& damp_scale, const std::vector<double>& stiff_scale);
  int setDynamicModelInsert(const std::vector<double>& damp_scale, const std::vector<double>& stiff_scale);
  int setDynamicModelContact(const std::vector<double>& env_stiff, const std::vector<double>& damp_scale,
                             const std::vector<double>& stiff_scale);
  DynamicModelResult getDynamicModel();
  // The model the controller computes from these values.
  DynamicModelResult fcCalDynamicModel(const std::vector<double>& env_stiff, const std::vector<double>& damp_scale,
                                       const std::vector<double>& stiff_scale);

  // Sensor thresholds and limits.
  int fcSetSensorThresholds(const std::vector<double>& thresholds);
  int fcSetSensorLimits(const std::vector<double>& limits);
  std::vector<double> getFcSensorThresholds();
  std::vector<double> getFcSensorLimits();

  // End conditions of a force-controlled motion.
  int setCondForce(const std::vector<double>& min, const std::vector<double>& max, bool outside, double timeout);
  int setCondOrient(const std::vector<double>& frame, double max_angle, double max_rot, bool outside,
                    double timeout);
  int setCondPlane(const std::vector<double>& plane, double timeout);
  int setCondCylinder(const std::vector<double>& axis, double radius, bool outside, double timeout);
  int setCondSphere(const std::vector<double>& center, double radius, bool outside, double timeout);
  int setCondTcpSpeed(const std::vector<double>& min, const std::vector<double>& max, bool outside, double timeout);
  int setCondDistance(double distance, double timeout);
  // `type` is free text naming a condition of the controller; `args` are its values.
  int setCondAdvanced(const std::string& type, const std::vector<double>& args, double timeout);
  int setCondActive();
  // Whether the active end condition is met (name spelled as the controller has it).
  bool isCondFullfiled();

  // Supervision.
  int setSupvForce(const std::vector<double>& min, const std::vector<double>& max);
  int setSupvOrient(const std::vector<double>& frame, double max_angle, double max_rot, bool outside);
  int setSupvPosBox(const std::vector<double>& frame, const std::vector<double>& box);
  int setSupvPosCylinder(const std::vector<double>& frame, const std::vector<double>& cylinder);
  int setSupvPosSphere(const std::vector<double>& frame, const std::vector<double>& sphere);
  int setSupvReoriSpeed(const std::vector<double>& speed_limit, bool outside, double timeout);
  int setSupvTcpSpeed(const std::vector<double>& speed_limit, bool outside, double timeout);

  // Filtering, damping and speed change.
  int setLpFilter(const std::vector<double>& cutoff_freq);
  int resetLpFilter();
  int setDamping(const std::vector<double>& damping, double ramp_time);
  int resetDamping();
  int speedChangeEnable(double ref_force);
  int speedChangeDisable();
  int speedChangeTune(int speed_levels, double speed_ratio_min);

  // Soft float and tool contact.
  int softFloatEnable();
  int softFloatDisable();
  bool isSoftFloatEnabled();
  // `select` holds one flag per axis.
  int setSoftFloatParams(bool joint_space, const std::vector<bool>& select, const std::vector<double>& stiff_percent,
                         const std::vector<double>& stiff_damp_ratio, const std::vector<double>& force_threshold,
                         const std::vector<double>& force_limit);
  int toolContact(const std::vector<bool>& direction);

 protected:
  ForceControlImpl* d_ = nullptr;
};

using ForceControlPtr = std::shared_ptr<ForceControl>;

}  // namespace common_interface
}  // namespace zarn
