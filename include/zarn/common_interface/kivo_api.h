#pragma once
// The directory of interface objects: the controller-wide interfaces, and one
// RobotInterface per robot and one AxisInterface per external axis, by name.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/force_control.h"
#include "zarn/common_interface/io_control.h"
#include "zarn/common_interface/math_interface.h"
#include "zarn/common_interface/motion_control.h"
#include "zarn/common_interface/register_control.h"
#include "zarn/common_interface/robot_algorithm.h"
#include "zarn/common_interface/robot_config.h"
#include "zarn/common_interface/robot_manage.h"
#include "zarn/common_interface/robot_state.h"
#include "zarn/common_interface/runtime_machine.h"
#include "zarn/common_interface/serial_interface.h"
#include "zarn/common_interface/socket_interface.h"
#include "zarn/common_interface/sync_move.h"
#include "zarn/common_interface/system_info.h"
#include "zarn/common_interface/trace.h"
#include "zarn/export.h"

namespace zarn {
namespace common_interface {

// The interfaces of one robot; the same objects on every call.
class ZARN_API RobotInterface {
 public:
  struct Impl;
  RobotInterface() = default;
  virtual ~RobotInterface();
  RobotInterface(const RobotInterface&) = delete;
  RobotInterface& operator=(const RobotInterface&) = delete;

  std::shared_ptr<RobotConfig> getRobotConfig();
  std::shared_ptr<MotionControl> getMotionControl();
  std::shared_ptr<ForceControl> getForceControl();
  std::shared_ptr<IoControl> getIoControl();
  std::shared_ptr<SyncMove> getSyncMove();
  std::shared_ptr<RobotAlgorithm> getRobotAlgorithm();
  std::shared_ptr<RobotManage> getRobotManage();
  std::shared_ptr<RobotState> getRobotState();
  std::shared_ptr<Trace> getTrace();

 protected:
  Impl* d_ = nullptr;
};

// An external axis; reached through KivoApi::getSyncMove and KivoApi::getTrace.
class ZARN_API AxisInterface {
 public:
  struct Impl;
  AxisInterface() = default;
  virtual ~AxisInterface();
  AxisInterface(const AxisInterface&) = delete;
  AxisInterface& operator=(const AxisInterface&) = delete;

 protected:
  Impl* d_ = nullptr;
};

struct GripperInterfaceImpl;

// Controller-wide gripper interface; it has no methods.
class ZARN_API GripperInterface {
 public:
  GripperInterface() = default;
  virtual ~GripperInterface() = default;
  GripperInterface(const GripperInterface&) = delete;
  GripperInterface& operator=(const GripperInterface&) = delete;

 protected:
  GripperInterfaceImpl* d_ = nullptr;
};

using RobotInterfacePtr = std::shared_ptr<RobotInterface>;
using AxisInterfacePtr = std::shared_ptr<AxisInterface>;

class ZARN_API KivoApi {
 public:
  struct Impl;
  KivoApi() = default;
  virtual ~KivoApi() = default;
  KivoApi(const KivoApi&) = delete;
  KivoApi& operator=(const KivoApi&) = delete;

  // Controller-wide interfaces: the same object on every call.
  std::shared_ptr<Math> getMath();
  std::shared_ptr<Socket> getSocket();
  std::shared_ptr<Serial> getSerial();
  std::shared_ptr<SystemInfo> getSystemInfo();
  std::shared_ptr<RuntimeMachine> getRuntimeMachine();
  std::shared_ptr<RegisterControl> getRegisterControl();
  std::shared_ptr<GripperInterface> getGripperInterface();

  // Names the controller reported at login, in its order (empty before login).
  std::vector<std::string> getRobotNames();
  std::vector<std::string> getAxisNames();

  // The robot of that name. An unknown name throws KivoException -1 "No candidate robot
  // names", or returns an empty pointer in exception-free mode.
  RobotInterfacePtr getRobotInterface(const std::string& name);
  // The axis of that name, or an empty pointer.
  AxisInterfacePtr getAxisInterface(const std::string& name);

  // SyncMove or Trace of the robot or axis of that name, or an empty pointer.
  std::shared_ptr<SyncMove> getSyncMove(const std::string& name);
  std::shared_ptr<Trace> getTrace(const std::string& name);

 protected:
  Impl* d_ = nullptr;
};

}  // namespace common_interface
}  // namespace zarn
