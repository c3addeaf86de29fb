#pragma once
// The controller's program runtime machine.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"

namespace zarn {
namespace common_interface {

struct RuntimeMachineImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value).
class RuntimeMachine {
 public:
  RuntimeMachine() = default;
  virtual ~RuntimeMachine() = default;
  RuntimeMachine(const RuntimeMachine&) = delete;
  RuntimeMachine& operator=(const RuntimeMachine&) = delete;

 protected:
  RuntimeMachineImpl* d_ = nullptr;
};

using RuntimeMachinePtr = std::shared_ptr<RuntimeMachine>;

}  // namespace common_interface
}  // namespace zarn
