/*
 * Reads version, build and clock information from the controller over JSON-RPC, with one remote
 * method per getter and no params. Most getters decode their reply straight to an int or a
 * std::string through call. The system time instead goes through callWith, with its own converter
 * and a fallback of 0.
 */
#include "zarn/common_interface/system_info.h"

#include "jsonrpc_client/interface_record.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::call;
using jsonrpc_client::callWith;
using jsonrpc_client::json;

int SystemInfo::getControlSoftwareVersionCode() { return call<int>(d_, "getControlSoftwareVersionCode"); }
std::string SystemInfo::getControlSoftwareFullVersion() {
  return call<std::string>(d_, "getControlSoftwareFullVersion");
}
int SystemInfo::getInterfaceVersionCode() { return call<int>(d_, "getInterfaceVersionCode"); }
std::string SystemInfo::getControlSoftwareBuildDate() { return call<std::string>(d_, "getControlSoftwareBuildDate"); }
std::string SystemInfo::getControlSoftwareVersionHash() {
  return call<std::string>(d_, "getControlSoftwareVersionHash");
}

uint64_t SystemInfo::getControlSystemTime() {
  // Numbers only: unlike the other number results, a boolean is not a time.
  const auto toTime = [](const json& j) {
    if (!j.is_number()) jsonrpc_client::throwTypeError("number", j);
    return jsonrpc_client::toUint64(j);
  };
  // The converter throws a type error for any reply that is not a number, and otherwise converts
  // it through toUint64.
  return callWith(d_, "getControlSystemTime", {}, toTime, uint64_t{0});
}

}  // namespace common_interface
}  // namespace zarn
