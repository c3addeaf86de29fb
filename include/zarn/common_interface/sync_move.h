#pragma once
// Synchronised motion, frames and axis groups of one robot or external axis.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"

namespace zarn {
namespace common_interface {

struct SyncMoveImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value).
class SyncMove {
 public:
  SyncMove() = default;
  virtual ~SyncMove() = default;
  SyncMove(const SyncMove&) = delete;
  SyncMove& operator=(const SyncMove&) = delete;

 protected:
  SyncMoveImpl* d_ = nullptr;
};

using SyncMovePtr = std::shared_ptr<SyncMove>;

}  // namespace common_interface
}  // namespace zarn
