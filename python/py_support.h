#pragma once
// Shared pieces of the pykivo_sdk bindings: the class shape of the shared interface classes,
// Python callables that the library calls from its own threads, and the handles that hand the
// library's parser, builder and script writer to Python callbacks.
//
// Lock order: a library lock may be held while the interpreter lock is taken (callbacks, log
// handlers, releasing a stored callable); the interpreter lock is never held while waiting for a
// library lock, so every binding of a client or remote interface releases it for its library
// call (LockReleased), and every callback takes it through CallbackLock.

#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "transport/stop_without_join.h"
#include "transport/wait_interrupt.h"
#include "zarn/log.h"

namespace zarn {
namespace python {

namespace py = pybind11;

// A remote interface or client class held by shared pointer.
template <class T, class... Extra>
using SharedClass = py::class_<T, Extra..., std::shared_ptr<T>>;

class LockReleased;

// A class whose member bindings each release the interpreter lock for their library call (a
// remote call waits for the connection, whose holder may be logging through a Python handler).
// Arguments are converted before and results after, with the lock held.
template <class T, class... Extra>
class RemoteClass : public SharedClass<T, Extra...> {
  using Base = SharedClass<T, Extra...>;

 public:
  using Base::Base;
  template <class F, class... E>
  RemoteClass& def(const char* name, F&& f, const E&... extra) {
    Base::def(name, std::forward<F>(f), py::call_guard<LockReleased>(), extra...);
    return *this;
  }
  template <class... Args, class... E>
  RemoteClass& def(const py::detail::initimpl::constructor<Args...>& init, const E&... extra) {
    Base::def(init, extra...);
    return *this;
  }
  template <class... Args, class... E>
  RemoteClass& def(py::detail::initimpl::factory<Args...>&& init, const E&... extra) {
    Base::def(std::move(init), extra...);
    return *this;
  }
};

// Registers an interface class with its bare default constructor (no implementation attached:
// every call then fails with KivoException -1).
template <class T>
RemoteClass<T> interfaceClass(py::module_& m, const char* name) {
  RemoteClass<T> cls(m, name);
  cls.def(py::init<>());
  return cls;
}

// ---------------------------------------------------------------------------------------------
// Interpreter lifetime and the interpreter lock.
//
// Once the module's exit hook has begun (it runs before the interpreter finalises), only the
// thread running it takes the interpreter lock back after releasing it: any other Python thread
// (in practice a daemon thread) that comes back from the library, or from a callback on its own
// thread, parks for good instead, since taking the lock during finalisation would end it by
// unwinding through frames that may not be unwound. Library threads no longer call or release
// Python objects from then on (a callable left then is leaked, not freed), and clients dropped
// from then on are leaked, not destroyed (their threads may be parked in a callback).
//
// A thread still running Python when finalisation begins (a callback that outlasted the exit
// hook's wait) is ended by the interpreter the next time it takes the lock; every place where
// this module takes the lock or calls Python stops that ending there and parks the thread
// instead (callPython, takeLock), so it never unwinds through library frames.
//
// The exit hook's wait for callbacks in flight is 5 s, or the milliseconds given by the
// environment variable PYKIVO_SDK_EXIT_WAIT_MS (0 to 600000) when the hook runs; another value
// is named on standard error.

// Counts a thread's use of the interpreter; refused (false) once the exit hook has begun, unless
// this is the hook's thread or the thread is already inside an admitted use. The exit hook waits
// (bounded) until no use is in flight.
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

// The interpreter lock released for the duration of a library call made by a binding (usable as
// a call guard); taken back on destruction, or the thread parks for good (above). On the main
// thread the library's long waits (a reply, a connect) take the lock back every 50 ms, and when
// a signal interrupts them, to run the pending signal handlers: an exception a handler raises
// (KeyboardInterrupt at Ctrl-C) ends the call and is raised by the binding.
class LockReleased {
 public:
  LockReleased();
  ~LockReleased();
  LockReleased(const LockReleased&) = delete;
  LockReleased& operator=(const LockReleased&) = delete;

 private:
  InterruptCheckScope interrupt_;  // installed while the lock is still held
  PyThreadState* state_;
  PyThreadState* outer_;
};

// Raises, from a binding, the exception that ended an interrupted wait.
void installInterruptTranslator();

// The interpreter lock held for one callback, on whatever thread the library runs it: a thread
// inside a releasing binding takes its own thread state back; a library thread uses one thread
// state of its own, made at its first callback and kept for the thread's life (so
// threading.local values persist), released when the thread ends while the interpreter is alive
// and leaked after finalisation began; a thread that holds the lock already keeps it. False when
// the interpreter is going away: then nothing was taken, no Python may be touched, and the
// caller leaves the library without waiting (never parks here, where library locks may be held).
class CallbackLock {
 public:
  CallbackLock();
  ~CallbackLock();
  CallbackLock(const CallbackLock&) = delete;
  CallbackLock& operator=(const CallbackLock&) = delete;
  explicit operator bool() const { return static_cast<bool>(use_); }

 private:
  InterpreterUse use_;
  PyThreadState* taken_ = nullptr;  // the state taken back, given up again on destruction
  PyThreadState* released_ = nullptr;
};

// Registers the exit hook (atexit) that stops the live streaming clients.
void installExitHook();

// Streaming clients known to the exit hook. `stop` is called with the interpreter lock released.
// A client made by another process (inherited over a fork) is inert there: stopping or
// destroying it in a forked child leaves the parent's connection alone.
void registerStreamingClient(std::weak_ptr<void> client, void (*stop)(void*));

// True when a client with a thread (`threaded`) must be left alone: the exit hook has begun.
bool leaveClientAlone(bool threaded);

// The deleter of a client held by Python: the client is destroyed without the interpreter lock
// and without waiting for its receive thread: the stream stops, and a callback running there
// (which may wait for this thread, say on a full queue this thread no longer reads) finishes on
// that thread, which then frees what it holds. For a client with a receive thread (`threaded`)
// it is leaked instead once the exit hook has begun (the thread may be parked in a callback).
template <class Client>
struct ClientDeleter {
  bool threaded;
  void operator()(Client* c) const {
    if (leaveClientAlone(threaded)) return;
    StopWithoutJoin noJoin;
    if (PyGILState_Check()) {
      LockReleased release;
      delete c;
    } else {
      delete c;
    }
  }
};

// Takes the interpreter lock with `state`; parks the thread for good if the interpreter ends
// it instead (finalisation began).
void takeLock(PyThreadState* state);

// Calls `fn(*args)` (a new reference, or null with the Python error set); parks the thread for
// good if finalisation ends it inside the call.
PyObject* callPython(PyObject* fn, PyObject* args);

// Calls `fn` with `args` converted; raises py::error_already_set for a Python error.
template <class... A>
py::object callWith(const py::object& fn, A&&... args) {
  py::tuple tuple = py::make_tuple(std::forward<A>(args)...);
  PyObject* result = callPython(fn.ptr(), tuple.ptr());
  if (!result) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(result);
}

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

// Thrown into the library when a callback on a calling thread cannot run any more.
[[noreturn]] void interpreterGone();

// Calls `fn` with `args` under the interpreter lock; for callbacks on the caller's own thread
// (the publish builder, the script writer): a Python error propagates as py::error_already_set
// and is raised again in Python by the binding.
template <class R, class... A>
std::function<R(A...)> onCallingThread(Callable<R(A...)> cb) {
  if (!cb) return {};
  return [ref = std::move(cb.ref)](A... args) -> R {
    CallbackLock lock;
    if (!lock) interpreterGone();
    py::object result = callWith(ref->fn(), std::forward<A>(args)...);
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
    std::string error;
    {
      CallbackLock lock;
      if (!lock) return R();
      try {
        py::object result = callWith(ref->fn(), std::forward<A>(args)...);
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
// handler goes to the unraisable-exception hook. A KeyboardInterrupt or SystemExit raised in it on
// the main thread is raised again at the main thread's next check (a Ctrl-C is not lost); on
// other threads it goes to that hook only.
LogHandler makeLogHandler(PyLogHandler cb);

// ---------------------------------------------------------------------------------------------
// Handles passed to callbacks. The Python object refers to a slot that holds the library's
// handle for the duration of one callback; afterwards every use raises RuntimeError. The slot
// lives as long as the Python object (kept alive through the object), so a handle kept past its
// callback never touches freed memory.

// Marks a slot in use for one callback. Touched with the interpreter lock held only.
struct SlotState {
  bool valid = false;
  bool handedOut = false;  // a Python object refers to the slot
  void check(const char* what) const {
    if (!valid) throw std::runtime_error(std::string(what) + " used after its callback returned");
  }
};

// The Python object for `object` (which lives inside `slot`), without copying it; the object
// keeps `slot` alive, and the slot is marked handed out while the object lives.
template <class Base, class Slot>
py::object handToPython(Base* object, const std::shared_ptr<Slot>& slot) {
  py::object obj = py::cast(object, py::return_value_policy::reference);
  if (obj.ref_count() == 1) {  // a new Python object: tie the slot's lifetime to it
    auto* keep = new std::shared_ptr<Slot>(slot);
    py::capsule capsule(keep, [](void* p) {
      auto* held = static_cast<std::shared_ptr<Slot>*>(p);
      (*held)->handedOut = false;
      delete held;
    });
    py::detail::keep_alive_impl(obj, capsule);
    slot->handedOut = true;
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
