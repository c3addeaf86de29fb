#include "py_support.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace zarn {
namespace python {

namespace {

std::atomic<bool> g_finalizing{false};
std::atomic<int> g_inFlight{0};

struct StreamingClient {
  std::weak_ptr<void> client;
  void (*stop)(void*);
};

std::mutex g_clientsMutex;  // guards g_clients only
std::vector<StreamingClient> g_clients;

// Stops every live streaming client, with the interpreter lock released, and waits (bounded)
// until no library thread is inside the interpreter any more.
void stopAtExit() {
  g_finalizing.store(true);
  std::vector<std::shared_ptr<void>> live;
  std::vector<void (*)(void*)> stops;
  {
    std::lock_guard<std::mutex> lock(g_clientsMutex);
    for (auto& c : g_clients) {
      if (auto p = c.client.lock()) {
        live.push_back(std::move(p));
        stops.push_back(c.stop);
      }
    }
    g_clients.clear();
  }
  py::gil_scoped_release release;
  for (size_t i = 0; i < live.size(); ++i) stops[i](live[i].get());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (g_inFlight.load() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The references taken here are dropped without the interpreter lock; a client whose last
  // reference this is joins its thread right here, which needs no Python.
  live.clear();
}

}  // namespace

InterpreterUse::InterpreterUse() {
  g_inFlight.fetch_add(1);
  admitted_ = !g_finalizing.load();
}

InterpreterUse::~InterpreterUse() { g_inFlight.fetch_sub(1); }

void installExitHook() {
  py::module_::import("atexit").attr("register")(py::cpp_function(&stopAtExit));
}

void registerStreamingClient(std::weak_ptr<void> client, void (*stop)(void*)) {
  std::lock_guard<std::mutex> lock(g_clientsMutex);
  // Forget clients that are gone, so the list stays as long as the live clients.
  std::vector<StreamingClient> kept;
  for (auto& c : g_clients) {
    if (!c.client.expired()) kept.push_back(std::move(c));
  }
  kept.push_back({std::move(client), stop});
  g_clients = std::move(kept);
}

CallableRef::~CallableRef() {
  InterpreterUse use;
  if (!use) {
    fn_.release();  // the interpreter is going away: leak rather than touch it
    return;
  }
  py::gil_scoped_acquire gil;
  fn_ = py::object();
}

LogHandler makeLogHandler(PyLogHandler cb) {
  if (!cb) return {};
  return [ref = std::move(cb.ref)](int level, const char* file, int line, const std::string& text) {
    InterpreterUse use;
    if (!use) return;
    py::gil_scoped_acquire gil;
    // Restores an error that was pending before the handler ran (a log line written while an
    // exception is propagating).
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    PyObject* message = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    PyObject* fileText = file ? PyUnicode_DecodeUTF8(file, static_cast<Py_ssize_t>(std::strlen(file)), "replace")
                              : (Py_INCREF(Py_None), Py_None);
    if (message && fileText) {
      PyObject* result = PyObject_CallFunction(ref->fn().ptr(), "iOiO", level, fileText, line, message);
      if (result) {
        Py_DECREF(result);
      } else {
        PyErr_WriteUnraisable(ref->fn().ptr());
      }
    } else {
      PyErr_WriteUnraisable(ref->fn().ptr());
    }
    Py_XDECREF(message);
    Py_XDECREF(fileText);
    PyErr_Restore(type, value, trace);
  };
}

}  // namespace python
}  // namespace zarn
