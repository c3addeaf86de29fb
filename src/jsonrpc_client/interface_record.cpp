/*
 * Gives call and callWith the record behind d_, throwing KivoException(-1) when an interface
 * object has none.
 */
#include "jsonrpc_client/interface_record.h"

namespace zarn {
namespace jsonrpc_client {

const InterfaceRecord& record(const InterfaceRecord* d) {
  if (!d) throw common_interface::KivoException(-1, "Interface object has no implementation");
  return *d;
}

}  // namespace jsonrpc_client
}  // namespace zarn
