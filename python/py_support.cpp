#include "py_support.h"

#include <cxxabi.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "process/owner_process.h"
#include "transport/text.h"

namespace zarn {
namespace python {

namespace {

// Set by the exit hook, before it releases the lock; g_exitThread is written before it.
std::atomic<bool> g_exiting{false};
std::thread::id g_exitThread;
std::atomic<int> g_inFlight{0};
thread_local int t_admitted = 0;  // admitted uses of this thread now in progress
// The thread state this thread gave up in a releasing binding and has not taken back.
thread_local PyThreadState* t_released = nullptr;

PyInterpreterState* g_interpreter = nullptr;

[[noreturn]] void parkForGood() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

// A library thread's own thread state, kept for the thread's life and deleted by the thread as
// it ends, under the interpreter lock (no thread waits for a library thread with the lock held:
// every join is made with it released); after the exit hook began it is leaked.
void forgetDummyThread();

struct OwnThreadState {
  PyThreadState* state = nullptr;
  ~OwnThreadState() {
    if (!state) return;
    InterpreterUse use;
    if (!use) return;
    takeLock(state);
    forgetDummyThread();
    PyThreadState_Clear(state);  // its threading.local values go here
    PyThreadState_DeleteCurrent();
  }
};
thread_local OwnThreadState t_own;

// Python code on a library thread that asked `threading` for its current thread (logging does)
// left a dummy entry in threading's table of live threads, which nothing removes: the ending
// thread drops it, so that threading.active_count() and enumerate() count live threads only.
void forgetDummyThread() {
  PyObject* name = PyUnicode_FromString("threading");
  PyObject* threading = name ? PyImport_GetModule(name) : nullptr;  // only if imported
  PyObject* active = threading ? PyObject_GetAttrString(threading, "_active") : nullptr;
  PyObject* dummyType = threading ? PyObject_GetAttrString(threading, "_DummyThread") : nullptr;
  PyObject* ident = PyLong_FromUnsignedLong(PyThread_get_thread_ident());
  PyObject* entry = active && ident && PyDict_Check(active) ? PyDict_GetItemWithError(active, ident) : nullptr;
  if (entry && dummyType && PyObject_IsInstance(entry, dummyType) == 1) {
    PyObject* remove = PyObject_GetAttrString(entry, "_delete");  // removes the current thread's entry
    PyObject* noArgs = PyTuple_New(0);
    PyObject* result = remove && noArgs ? callPython(remove, noArgs) : nullptr;
    Py_XDECREF(result);
    Py_XDECREF(noArgs);
    Py_XDECREF(remove);
  }
  Py_XDECREF(ident);
  Py_XDECREF(dummyType);
  Py_XDECREF(active);
  Py_XDECREF(threading);
  Py_XDECREF(name);
  PyErr_Clear();
}

PyThreadState* ownThreadState() {
  if (!t_own.state) t_own.state = PyThreadState_New(g_interpreter);
  return t_own.state;
}

struct StreamingClient {
  std::weak_ptr<void> client;
  void (*stop)(void*);
};

// Guards g_clients only; a process-wide lock, free in a forked child (asked for at each use).
std::mutex& clientsMutex() { return zarn::processLock(zarn::ProcessLock::PythonClients); }
std::vector<StreamingClient> g_clients;

// Milliseconds the exit hook waits for callbacks in flight: PYKIVO_SDK_EXIT_WAIT_MS when it is
// a whole number from 0 to 600000 in decimal digits, else 5000; a refused value is named on
// standard error. Called with the interpreter lock held.
std::chrono::milliseconds exitWait() {
  constexpr long kDefaultMs = 5000, kMaxMs = 600000;
  const char* text = std::getenv("PYKIVO_SDK_EXIT_WAIT_MS");
  if (!text || !*text) return std::chrono::milliseconds(kDefaultMs);
  const size_t len = std::strlen(text);
  long ms = -1;
  if (len <= 6 && std::all_of(text, text + len, [](char c) { return c >= '0' && c <= '9'; }))
    ms = std::strtol(text, nullptr, 10);
  if (ms >= 0 && ms <= kMaxMs) return std::chrono::milliseconds(ms);
  PySys_WriteStderr("pykivo_sdk: PYKIVO_SDK_EXIT_WAIT_MS=\"%s\" refused (expected whole milliseconds from 0 to %ld); "
                    "the exit wait is %ld ms\n",
                    escaped(std::string(text), 64).c_str(), kMaxMs, kDefaultMs);
  return std::chrono::milliseconds(kDefaultMs);
}

// Stops every live streaming client, with the interpreter lock released, and waits (bounded)
// until no thread is inside the interpreter through this module any more.
void stopAtExit() {
  g_exitThread = std::this_thread::get_id();
  g_exiting.store(true);
  std::vector<std::shared_ptr<void>> live;
  std::vector<void (*)(void*)> stops;
  {
    std::lock_guard<std::mutex> lock(clientsMutex());
    for (auto& c : g_clients) {
      if (auto p = c.client.lock()) {
        live.push_back(std::move(p));
        stops.push_back(c.stop);
      }
    }
    g_clients.clear();
  }
  const auto wait = exitWait();
  LockReleased release;
  for (size_t i = 0; i < live.size(); ++i) stops[i](live[i].get());
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (g_inFlight.load() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The references taken here are dropped without the interpreter lock; a client whose last
  // reference this is is leaked (ClientDeleter), as a callback may still run on its thread.
  live.clear();
}

// A KeyboardInterrupt or SystemExit raised in a log handler on the main thread, kept to be
// raised again by a pending call. Touched only by the main thread with the lock held.
struct DeferredError {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* trace = nullptr;
  bool scheduled = false;
};
DeferredError g_deferred;
int g_mainHandlerDepth = 0;  // log handlers running on the main thread

int raiseDeferred(void*) {
  g_deferred.scheduled = false;
  // Inside a log handler it would be caught again; the handler's wrapper schedules it anew.
  if (g_mainHandlerDepth > 0 || !g_deferred.type) return 0;
  PyErr_Restore(g_deferred.type, g_deferred.value, g_deferred.trace);
  g_deferred = DeferredError();
  return -1;
}

void scheduleDeferred() {
  if (g_deferred.type && !g_deferred.scheduled && g_mainHandlerDepth == 0) {
    g_deferred.scheduled = Py_AddPendingCall(&raiseDeferred, nullptr) == 0;
  }
}

// Reports the error raised by a log handler; keeps a KeyboardInterrupt or SystemExit raised on
// the main thread (the first one, if several) to be raised again at the next check.
void reportHandlerError(PyObject* handler) {
  const bool keep = _PyOS_IsMainThread() && !g_deferred.type &&
                    (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt) || PyErr_ExceptionMatches(PyExc_SystemExit));
  if (keep) {
    PyErr_Fetch(&g_deferred.type, &g_deferred.value, &g_deferred.trace);
    PyErr_NormalizeException(&g_deferred.type, &g_deferred.value, &g_deferred.trace);
    Py_XINCREF(g_deferred.type);
    Py_XINCREF(g_deferred.value);
    Py_XINCREF(g_deferred.trace);
    PyErr_Restore(g_deferred.type, g_deferred.value, g_deferred.trace);
  }
  PyErr_WriteUnraisable(handler);
}

}  // namespace

InterpreterUse::InterpreterUse() {
  g_inFlight.fetch_add(1);
  admitted_ = t_admitted > 0 || !g_exiting.load() || g_exitThread == std::this_thread::get_id();
  if (admitted_) ++t_admitted;
}

InterpreterUse::~InterpreterUse() {
  if (admitted_) --t_admitted;
  g_inFlight.fetch_sub(1);
}

namespace {

// The interrupt check of a main-thread binding: runs the signal handlers and pending calls (a
// KeyboardInterrupt kept from a log handler) with the lock taken back for the moment.
void runPendingCalls(void*) {
  CallbackLock lock;
  if (!lock) return;  // the exit hook has begun: the wait runs to its bound
  if (Py_MakePendingCalls() != 0) throw py::error_already_set();
}

}  // namespace

LockReleased::LockReleased()
    : interrupt_(_PyOS_IsMainThread() ? &runPendingCalls : nullptr, nullptr),
      state_(PyEval_SaveThread()),
      outer_(t_released) {
  t_released = state_;
}

void installInterruptTranslator() {
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const WaitInterrupted& e) {
      std::rethrow_exception(e.cause());  // translated by the next translator
    }
  });
}

LockReleased::~LockReleased() {
  t_released = outer_;
  {
    InterpreterUse use;
    if (use) {
      takeLock(state_);
      return;
    }
  }
  parkForGood();  // no longer counted as in flight
}

void takeLock(PyThreadState* state) {
  try {
    PyEval_RestoreThread(state);
  } catch (abi::__forced_unwind&) {
    parkForGood();  // the interpreter ended the thread: it stays here, unwinding nothing more
  }
}

PyObject* callPython(PyObject* fn, PyObject* args) {
  try {
    return PyObject_Call(fn, args, nullptr);
  } catch (abi::__forced_unwind&) {
    parkForGood();
  }
}

bool leaveClientAlone(bool threaded) { return threaded && g_exiting.load(); }

CallbackLock::CallbackLock() {
  // Refused: the caller skips its callback (or fails it) and so gets back out of the library,
  // which may hold its own locks here; a Python thread then parks in its binding's LockReleased.
  if (!use_) return;
  if (t_released) {  // this thread released the lock in a binding: take its own state back
    taken_ = released_ = t_released;
    t_released = nullptr;
  } else {
    PyThreadState* mine = PyGILState_GetThisThreadState();
    if (mine && mine == _PyThreadState_UncheckedGet()) return;  // held already
    taken_ = mine ? mine : ownThreadState();
  }
  takeLock(taken_);
}

CallbackLock::~CallbackLock() {
  if (!taken_) return;
  PyEval_SaveThread();
  t_released = released_;
}

[[noreturn]] void interpreterGone() { throw std::runtime_error("the Python interpreter is shutting down"); }

namespace {

// In a forked child only the forking thread lives on: uses counted by the parent's other threads
// never end there, so the child's exit hook would wait for them in vain.
void countOnlyThisThread() { g_inFlight.store(t_admitted); }

}  // namespace

void installExitHook() {
  static const bool forkHandled = pthread_atfork(nullptr, nullptr, &countOnlyThisThread) == 0;
  (void)forkHandled;
  g_interpreter = PyThreadState_Get()->interp;
  py::module_::import("atexit").attr("register")(py::cpp_function(&stopAtExit));
}

void registerStreamingClient(std::weak_ptr<void> client, void (*stop)(void*)) {
  std::lock_guard<std::mutex> lock(clientsMutex());
  // Forget clients that are gone, so the list stays as long as the live clients.
  std::vector<StreamingClient> kept;
  for (auto& c : g_clients) {
    if (!c.client.expired()) kept.push_back(std::move(c));
  }
  kept.push_back({std::move(client), stop});
  g_clients = std::move(kept);
}

CallableRef::~CallableRef() {
  CallbackLock lock;
  if (!lock) {
    fn_.release();  // the interpreter is going away: leak rather than touch it
    return;
  }
  PyObject* fn = fn_.release().ptr();
  try {
    Py_XDECREF(fn);  // may run finalisers written in Python
  } catch (abi::__forced_unwind&) {
    parkForGood();
  }
}

LogHandler makeLogHandler(PyLogHandler cb) {
  if (!cb) return {};
  return [ref = std::move(cb.ref)](int level, const char* file, int line, const std::string& text) {
    CallbackLock lock;
    if (!lock) return;
    const bool main = _PyOS_IsMainThread();
    if (main) ++g_mainHandlerDepth;
    // Restores an error that was pending before the handler ran (a log line written while an
    // exception is propagating).
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    PyObject* message = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    PyObject* fileText = file ? PyUnicode_DecodeUTF8(file, static_cast<Py_ssize_t>(std::strlen(file)), "replace")
                              : (Py_INCREF(Py_None), Py_None);
    if (message && fileText) {
      PyObject* args = Py_BuildValue("(iOiO)", level, fileText, line, message);
      PyObject* result = args ? callPython(ref->fn().ptr(), args) : nullptr;
      Py_XDECREF(args);
      if (result) {
        Py_DECREF(result);
      } else {
        reportHandlerError(ref->fn().ptr());
      }
    } else {
      PyErr_WriteUnraisable(ref->fn().ptr());
    }
    Py_XDECREF(message);
    Py_XDECREF(fileText);
    PyErr_Restore(type, value, trace);
    if (main && --g_mainHandlerDepth == 0) scheduleDeferred();
  };
}

}  // namespace python
}  // namespace zarn
