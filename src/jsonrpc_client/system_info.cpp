#include "jsonrpc_client/interface_record.h"
#include "zarn/common_interface/system_info.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::call;

int SystemInfo::getInterfaceVersionCode() { return call<int>(d_, "getInterfaceVersionCode"); }

}  // namespace common_interface
}  // namespace zarn
