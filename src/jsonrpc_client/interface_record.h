#pragma once
// The one call form shared by every remote interface method:
//   int MotionControl::moveJoint(...) { return call<int>(d_, "moveJoint", {{"q", q}, ...}); }
// The record names the robot (or axis) and the interface; the call makes the request id,
// the full method name and the typed call with its error mapping and sample value.

#include <memory>
#include <string>
#include <string_view>

#include "rpc/json_rpc_client.h"
#include "rpc/type_json.h"
#include "zarn/common_interface/error_stack.h"

namespace zarn {
namespace common_interface {

// What every interface object holds: the client it calls through, the robot or axis name
// (empty for controller-wide interfaces) and the sample flag (return sample values, send nothing).
struct InterfaceRecord {
  InterfaceRecord(std::shared_ptr<jsonrpc_client::JsonRpcClient> c, std::string robot, const char* interfaceName,
                  bool sample)
      : client(std::move(c)),
        name(std::move(robot)),
        prefix((name.empty() ? std::string() : name + ".") + interfaceName + "."),
        sampleMode(sample) {}

  // Shared with the RpcClient: an object that outlives its client fails as a disconnected one.
  std::shared_ptr<jsonrpc_client::JsonRpcClient> client;
  std::string name;
  std::string prefix;  // "robot1.MotionControl." or "RegisterControl."
  bool sampleMode;
};

// The record type of each interface: ImplOf<MotionControl>::type is MotionControlImpl.
template <typename Interface>
struct ImplOf;

#define ZARN_INTERFACE_RECORD(Interface)                 \
  class Interface;                                        \
  struct Interface##Impl : InterfaceRecord {              \
    static constexpr const char* kInterface = #Interface; \
    using InterfaceRecord::InterfaceRecord;               \
  };                                                      \
  template <>                                             \
  struct ImplOf<Interface> {                              \
    using type = Interface##Impl;                         \
  };
ZARN_INTERFACE_RECORD(MotionControl)
ZARN_INTERFACE_RECORD(ForceControl)
ZARN_INTERFACE_RECORD(SyncMove)
ZARN_INTERFACE_RECORD(Trace)
ZARN_INTERFACE_RECORD(RobotConfig)
ZARN_INTERFACE_RECORD(RobotState)
ZARN_INTERFACE_RECORD(RobotManage)
ZARN_INTERFACE_RECORD(RobotAlgorithm)
ZARN_INTERFACE_RECORD(IoControl)
ZARN_INTERFACE_RECORD(RegisterControl)
ZARN_INTERFACE_RECORD(RuntimeMachine)
ZARN_INTERFACE_RECORD(SystemInfo)
ZARN_INTERFACE_RECORD(Math)
ZARN_INTERFACE_RECORD(Serial)
ZARN_INTERFACE_RECORD(Socket)
ZARN_INTERFACE_RECORD(GripperInterface)
#undef ZARN_INTERFACE_RECORD

}  // namespace common_interface

namespace jsonrpc_client {

using common_interface::InterfaceRecord;

// The record of an interface object; a default-constructed object has none.
const InterfaceRecord& record(const InterfaceRecord* d);

// One remote call returning T: the sample value in sample mode, else the typed call.
// The id, the method name and the parameters are written straight into the request text.
template <typename T>
T call(const InterfaceRecord* d, std::string_view method, const Params& params = {}) {
  const InterfaceRecord& r = record(d);
  if (r.sampleMode) return Result<T>::sample();
  const RequestId id;
  return r.client->callNamed<T>(id.view(), MethodName(r.prefix, method), params);
}

// For members that convert the result themselves: the same call with its own conversion and
// its own fallback (returned in sample mode and after a failure in exception-free mode).
template <typename R, typename Convert>
R callWith(const InterfaceRecord* d, std::string_view method, const Params& params, Convert convert, R fallback) {
  const InterfaceRecord& r = record(d);
  if (r.sampleMode) return fallback;
  const RequestId id;
  return r.client->callWith(id.view(), MethodName(r.prefix, method), params, convert, std::move(fallback));
}

// The object behind each interface handed out by the client (MotionControl1 and so on).
template <typename Interface, typename Impl = typename common_interface::ImplOf<Interface>::type>
class RemoteObject : public Interface {
 public:
  RemoteObject(std::shared_ptr<JsonRpcClient> client, const std::string& name, bool sampleMode = false) {
    this->d_ = new Impl(std::move(client), name, Impl::kInterface, sampleMode);
  }
  ~RemoteObject() override { delete this->d_; }
};

}  // namespace jsonrpc_client
}  // namespace zarn
