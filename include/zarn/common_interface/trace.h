#pragma once
// Operator messages and the controller's message trace of one robot or external axis.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"
#include "zarn/export.h"

namespace zarn {
namespace common_interface {

struct TraceImpl;

// Every method is one remote call, named after the robot or axis the object belongs to.
// Failures throw KivoException (or, in the client's exception-free mode, return the result
// type's sample value: 0, or for peek six messages of level INFO from "src").
class ZARN_API Trace {
 public:
  Trace() = default;
  virtual ~Trace() = default;
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // Operator messages; the results are the controller's result codes (0 for success).
  int alarm(TraceLevel level, int code, const std::vector<std::string>& args);
  // `mode` is passed to the controller unchanged.
  int popup(TraceLevel level, const std::string& title, const std::string& msg, int mode);
  int textmsg(const std::string& msg);
  int notify(const std::string& msg);

  // The controller's recent messages. `num` and `last_time` (a timestamp) are handed to the
  // controller; the list holds as many messages as it answers, a malformed one with code -1.
  std::vector<RobotMsg> peek(uint64_t num, uint64_t last_time);

 protected:
  TraceImpl* d_ = nullptr;
};

using TracePtr = std::shared_ptr<Trace>;

}  // namespace common_interface
}  // namespace zarn
