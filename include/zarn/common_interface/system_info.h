#pragma once
// System information of the controller.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"
#include "zarn/export.h"

namespace zarn {
namespace common_interface {

struct SystemInfoImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value).
class ZARN_API SystemInfo {
 public:
  SystemInfo() = default;
  virtual ~SystemInfo() = default;
  SystemInfo(const SystemInfo&) = delete;
  SystemInfo& operator=(const SystemInfo&) = delete;

  // Versions of the controller software.
  int getControlSoftwareVersionCode();
  std::string getControlSoftwareFullVersion();
  std::string getControlSoftwareBuildDate();
  std::string getControlSoftwareVersionHash();

  // Interface version of the controller: major * 1000000 + minor * 1000 + patch.
  int getInterfaceVersionCode();

  // The controller's clock, as the controller counts it.
  uint64_t getControlSystemTime();

 protected:
  SystemInfoImpl* d_ = nullptr;
};

using SystemInfoPtr = std::shared_ptr<SystemInfo>;

}  // namespace common_interface
}  // namespace zarn
