#pragma once
// Configuration and safety parameters of one robot.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"

namespace zarn {
namespace common_interface {

struct RobotConfigImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value).
class RobotConfig {
 public:
  RobotConfig() = default;
  virtual ~RobotConfig() = default;
  RobotConfig(const RobotConfig&) = delete;
  RobotConfig& operator=(const RobotConfig&) = delete;

 protected:
  RobotConfigImpl* d_ = nullptr;
};

using RobotConfigPtr = std::shared_ptr<RobotConfig>;

}  // namespace common_interface
}  // namespace zarn
