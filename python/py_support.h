#pragma once
// Shared pieces of the pykivo_sdk bindings: the class shape of the shared interface classes,
// Python callables that the library calls from its own threads, and the handles that hand the
// library's parser, builder and script writer to Python callbacks.
//
// Lock order: a library lock may be held while the interpreter lock is taken (callbacks, log
// handlers, releasing a stored callable); the interpreter lock is never held while waiting for a
// library lock of a streaming client, so every binding of RtdeClient and ScriptClient releases
// it for its library call.

#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "zarn/log.h"

namespace zarn {
namespace python {

namespace py = pybind11;

// A remote interface or client class held by shared pointer.
template <class T, class... Extra>
using SharedClass = py::class_<T, Extra..., std::shared_ptr<T>>;

// Registers an interface class with its bare default constructor (no implementation attached:
// every call then fails with KivoException -1).
template <class T>
SharedClass<T> interfaceClass(py::module_& m, const char* name) {
  SharedClass<T> cls(m, name);
  cls.def(py::init<>());
  return cls;
}

// ---------------------------------------------------------------------------------------------
// Interpreter lifetime.

// Counts a library thread's use of the interpreter; refused (false) once the module's exit hook
// ran: from then on library threads neither call nor release stored Python callables (a callable
// left then is leaked, not freed). The exit hook waits (bounded) until no use is in flight.
class InterpreterUse {
 public:
  InterpreterUse();
  ~InterpreterUse();
  InterpreterUse(const InterpreterUse&) = delete;
  InterpreterUse& operator=(const InterpreterUse&) = delete;
  explicit operator bool() const { return admitted_; }

 private:
  bool admitted_;
};

// Registers the exit hook (atexit) that stops the live streaming clients.
void installExitHook();

// Streaming clients known to the exit hook. `stop` is called with the interpreter lock released.
void registerStreamingClient(std::weak_ptr<void> client, void (*stop)(void*));

// ---------------------------------------------------------------------------------------------
// Callables.

// A Python callable owned by the library side. Destroying the last reference takes the
// interpreter lock to release the callable (or leaks it once the interpreter is finalising).
class CallableRef {
 public:
  explicit CallableRef(py::object fn) : fn_(std::move(fn)) {}
  ~CallableRef();
  CallableRef(const CallableRef&) = delete;
  CallableRef& operator=(const CallableRef&) = delete;
  const py::object& fn() const { return fn_; }

 private:
  py::object fn_;
};

// A callback argument of a binding: a Python callable or None (empty). Its signature text is the
// binding library's, "Callable[[int, str], None]".
template <class Sig>
struct Callable;
template <class R, class... A>
struct Callable<R(A...)> {
  std::shared_ptr<CallableRef> ref;
  explicit operator bool() const { return static_cast<bool>(ref); }
};

// Calls `fn` with `args` under the interpreter lock; for callbacks on the caller's own thread
// (the publish builder, the script writer): a Python error propagates as py::error_already_set
// and is raised again in Python by the binding.
template <class R, class... A>
std::function<R(A...)> onCallingThread(Callable<R(A...)> cb) {
  if (!cb) return {};
  return [ref = std::move(cb.ref)](A... args) -> R {
    py::gil_scoped_acquire gil;
    py::object result = ref->fn()(std::forward<A>(args)...);
    if constexpr (!std::is_void<R>::value) return result.cast<R>();
  };
}

// Calls `fn` with `args` under the interpreter lock, for callbacks on a library receive thread:
// a Python error becomes std::runtime_error with its text (no Python object crosses into the
// library), which the receive path logs. Once the interpreter is finalising, nothing is called.
template <class R, class... A>
std::function<R(A...)> onLibraryThread(Callable<R(A...)> cb) {
  if (!cb) return {};
  return [ref = std::move(cb.ref)](A... args) -> R {
    InterpreterUse use;
    if (!use) return R();
    std::string error;
    {
      py::gil_scoped_acquire gil;
      try {
        py::object result = ref->fn()(std::forward<A>(args)...);
        if constexpr (!std::is_void<R>::value) return result.cast<R>();
      } catch (py::error_already_set& e) {
        error = e.what();
      } catch (const py::cast_error& e) {
        error = e.what();
      }
    }
    if (!error.empty()) throw std::runtime_error(error);
    return R();
  };
}

using PyLogHandler = Callable<void(int, const char*, int, const std::string&)>;

// A log handler calling a Python callable: the file is None when the library gives none, a text
// that is not valid UTF-8 arrives decoded with replacement characters, and an error raised by the
// handler goes to the unraisable-exception hook and no further.
LogHandler makeLogHandler(PyLogHandler cb);

// ---------------------------------------------------------------------------------------------
// Handles passed to callbacks. The Python object refers to a slot that holds the library's
// handle for the duration of one callback; afterwards every use raises RuntimeError. The slot
// lives as long as the Python object (kept alive through the object), so a handle kept past its
// callback never touches freed memory.

// Marks a slot in use for one callback.
struct SlotState {
  bool valid = false;
  void check(const char* what) const {
    if (!valid) throw std::runtime_error(std::string(what) + " used after its callback returned");
  }
};

// The Python object for `object` (which lives inside `slot`), without copying it; the object
// keeps `slot` alive.
template <class Base, class Slot>
py::object handToPython(Base* object, const std::shared_ptr<Slot>& slot) {
  py::object obj = py::cast(object, py::return_value_policy::reference);
  if (obj.ref_count() == 1) {  // a new Python object: tie the slot's lifetime to it
    auto* keep = new std::shared_ptr<Slot>(slot);
    py::capsule capsule(keep, [](void* p) { delete static_cast<std::shared_ptr<Slot>*>(p); });
    py::detail::keep_alive_impl(obj, capsule);
  }
  return obj;
}

}  // namespace python
}  // namespace zarn

namespace pybind11 {
namespace detail {

template <class R, class... A>
struct type_caster<zarn::python::Callable<R(A...)>> {
  using Value = zarn::python::Callable<R(A...)>;
  using Ret = conditional_t<std::is_same<R, void>::value, void_type, R>;
  PYBIND11_TYPE_CASTER(Value, const_name("Callable[[") + concat(make_caster<A>::name...) +
                                  const_name("], ") + make_caster<Ret>::name + const_name("]"));

  bool load(handle src, bool convert) {
    if (src.is_none()) {
      if (!convert) return false;  // None is taken in the second round, as for std::function
      value.ref.reset();
      return true;
    }
    if (!PyCallable_Check(src.ptr())) return false;
    value.ref = std::make_shared<zarn::python::CallableRef>(reinterpret_borrow<object>(src));
    return true;
  }

  static handle cast(const Value&, return_value_policy, handle) { return none().release(); }
};

}  // namespace detail
}  // namespace pybind11
