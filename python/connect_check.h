#pragma once
// connect of the RPC, real-time and script clients as Python programs expect it: the port is
// taken as a Python int (up to 64 bits), and before anything is opened a port outside 0..65535
// raises OverflowError and an address with a NUL inside raises ValueError, as Python's own
// sockets do. The check is the library's own (the C++ connect throws std::system_error for it).

#include <stdexcept>
#include <string>

#include "transport/stream_socket.h"

namespace zarn {
namespace python {

// The binding of Client::connect; runs under the binding's call guard (no interpreter lock).
template <class Client>
auto checkedConnect() {
  return [](Client& client, const std::string& ip, long long port) {
    const EndpointFault fault = endpointFault(ip, port);
    const std::string text = "connect(): " + endpointFaultText(fault, ip, port);
    if (fault == EndpointFault::PortOutOfRange) throw std::overflow_error(text);
    if (fault != EndpointFault::None) throw std::invalid_argument(text);
    return client.connect(ip, static_cast<int>(port));
  };
}

}  // namespace python
}  // namespace zarn
