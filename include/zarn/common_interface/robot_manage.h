#pragma once
// Power, brakes and operating modes of one robot.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/manage_types.h"
#include "zarn/common_interface/type_def.h"
#include "zarn/export.h"

namespace zarn {
namespace common_interface {

struct RobotManageImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value). Int results are the
// controller's result codes (0 for success) unless a comment says otherwise.
class ZARN_API RobotManage {
 public:
  RobotManage() = default;
  virtual ~RobotManage() = default;
  RobotManage(const RobotManage&) = delete;
  RobotManage& operator=(const RobotManage&) = delete;

  // Power, start-up, brakes and stops.
  int poweron();
  int startup();
  int releaseRobotBrake();
  int lockRobotBrake();
  int poweroff();
  // Releases a protective stop.
  int setUnlockProtectiveStop();

  // Drive modes, simulation and link mode.
  int backdrive(bool enable);
  bool isBackdriveEnabled();
  int freedrive(bool enable);
  bool isFreedriveEnabled();
  int setSim(bool enable);
  bool isSimulationEnabled();
  int setLinkModeEnable(bool enable);
  bool isLinkModeEnabled();

  // Hand guiding: the axes left free (one flag per axis) and the feature values, both
  // passed to the controller as given.
  int setHandguideParams(const std::vector<int>& freeAxes, const std::vector<double>& feature);
  int handguideMode(const std::vector<int>& freeAxes, const std::vector<double>& feature);
  int exitHandguideMode();
  // Status and trigger values as the controller reports them.
  int getHandguideStatus();
  int getHandguideTrigger();
  bool isHandguideEnabled();
  std::vector<int> getHandguideFreeAxes();
  std::vector<double> getHandguideFeature();

  // Operational and control modes. In exception-free mode a failed getOperationalMode
  // returns Automatic and a failed getRobotControlMode returns Unknown; a name the client
  // does not know reads as Disabled and Unknown.
  int setOperationalMode(OperationalModeType mode);
  OperationalModeType getOperationalMode();
  RobotControlModeType getRobotControlMode();

  // Recording to files and to named caches on the controller.
  int startRecord(const std::string& file_name);
  int stopRecord();
  int pauseRecord(bool pause);
  int startRecordCache(const std::string& name);
  int stopRecordCache();
  int pauseRecordCache(bool pause);
  int recordCacheFree(const std::string& name);

  // Maintenance and diagnosis.
  int restartInterfaceBoard();
  // Writes a diagnosis file on the controller, noting the given reason.
  int generateDiagnoseFile(const std::string& reason);

 protected:
  RobotManageImpl* d_ = nullptr;
};

using RobotManagePtr = std::shared_ptr<RobotManage>;

}  // namespace common_interface
}  // namespace zarn
