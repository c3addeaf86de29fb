#include "jsonrpc_client/interface_record.h"
#include "zarn/common_interface/sync_move.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::call;

}  // namespace common_interface
}  // namespace zarn
