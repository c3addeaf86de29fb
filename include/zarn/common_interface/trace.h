#pragma once
// Operator messages and the controller's message trace of one robot or external axis.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"

namespace zarn {
namespace common_interface {

struct TraceImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value).
class Trace {
 public:
  Trace() = default;
  virtual ~Trace() = default;
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

 protected:
  TraceImpl* d_ = nullptr;
};

using TracePtr = std::shared_ptr<Trace>;

}  // namespace common_interface
}  // namespace zarn
