#pragma once
// connect of the RPC, real-time and script clients as Python programs expect it: the port is
// taken as a Python int of any size, and before anything is opened a port outside 0..65535
// raises OverflowError and an address with a NUL inside raises ValueError, as Python's own
// sockets do. The check is the library's own (the C++ connect throws std::system_error for it).

#include <stdexcept>
#include <string>

#include "bindings.h"
#include "transport/stream_socket.h"

namespace zarn {
namespace python {

// A port as given: its value when it fits in 64 bits, else the int's decimal digits.
struct PortArg {
  long long value = 0;
  std::string digits;  // set only for an int outside the 64-bit range
};

// The binding of Client::connect; runs under the binding's call guard (no interpreter lock).
template <class Client>
auto checkedConnect() {
  return [](Client& client, const std::string& ip, const PortArg& port) {
    if (!port.digits.empty()) throw std::overflow_error("connect(): " + portFaultText(port.digits));
    const EndpointFault fault = endpointFault(ip, port.value);
    const std::string text = "connect(): " + endpointFaultText(fault, ip, port.value);
    if (fault == EndpointFault::PortOutOfRange) throw std::overflow_error(text);
    if (fault != EndpointFault::None) throw std::invalid_argument(text);
    return client.connect(ip, static_cast<int>(port.value));
  };
}

}  // namespace python
}  // namespace zarn

namespace pybind11 {
namespace detail {

// Any int, or an object with __index__, however large (the interpreter lock is held here).
template <>
struct type_caster<zarn::python::PortArg> {
  PYBIND11_TYPE_CASTER(zarn::python::PortArg, const_name("int"));
  bool load(handle src, bool) {
    if (!src || !PyIndex_Check(src.ptr())) return false;
    const auto index = reinterpret_steal<object>(PyNumber_Index(src.ptr()));
    if (!index) {
      PyErr_Clear();
      return false;
    }
    int overflow = 0;
    value.value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (value.value == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return false;
    }
    value.digits = overflow != 0 ? str(index).cast<std::string>() : std::string();
    return true;
  }
};

}  // namespace detail
}  // namespace pybind11
