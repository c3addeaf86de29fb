#pragma once
// Power, brakes and operating modes of one robot.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"

namespace zarn {
namespace common_interface {

struct RobotManageImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value).
class RobotManage {
 public:
  RobotManage() = default;
  virtual ~RobotManage() = default;
  RobotManage(const RobotManage&) = delete;
  RobotManage& operator=(const RobotManage&) = delete;

 protected:
  RobotManageImpl* d_ = nullptr;
};

using RobotManagePtr = std::shared_ptr<RobotManage>;

}  // namespace common_interface
}  // namespace zarn
