#pragma once
// The process an object was made in. A forked child gets a copy of every object of its
// parent, with the parent's sockets, event sets, locks and thread handles, but only the
// thread that forked. Those belong to the parent: an object made in another process is
// inert in the child. Its teardown (socket shutdown and close, event-set removal, thread
// join) never runs there; what it holds is left as it is, and the child's exit releases
// nothing of it.
//
// The rule for every public entry of a client (RpcClient, RtdeClient, ScriptClient, the
// interface objects reached through RpcClient), of ServiceInterface and of the C functions:
// its first statement asks `inherited()` and, in a process that did not make the object,
// answers at once (not connected, -1, empty) before it takes any lock, since a lock of the
// object may have been held by a parent's thread at the fork and stays held in the child.
// An inherited object never writes or reads a byte of the shared sockets. A receive thread
// that finds itself in another process (a fork inside a callback) stops at once.
//
// The process-wide locks (ProcessLock) are taken by a fork handler before any fork, released
// in the parent and fresh in the child, so a child finds each of them free. A child made
// without fork handlers (_Fork) finds them as the parent's threads held them: its first check
// (an entry's `inherited()`, or `processLock()`, through which every process-wide lock is
// reached each time) recognises the new process and gives it fresh ones before anything
// takes them. The check is a memory load, no system call: a page the kernel clears in every
// child tells a new process apart (where the kernel cannot, the process id is compared).

#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace zarn {

// The reason given when an inherited client is asked to connect.
constexpr const char* kMadeInAnotherProcess = "the client was made in another process";

class OwnerProcess {
 public:
  // Records the calling process.
  OwnerProcess();
  // True in a process other than the one this was made in (a forked child, at any depth,
  // also one made without fork handlers, as by _Fork). Takes no lock and makes no system
  // call once the process is recognised, so the receive path may ask it for every frame.
  bool inherited() const;

 private:
  unsigned generation_;
};

// Every process-wide lock of the library, in the order the fork handler takes them. None is
// held while another of them is taken, nor around a call out of the library.
enum class ProcessLock {
  PythonClients,    // the Python module's list of streaming clients
  CDestroyers,      // the C registry's destroyer threads
  CRegistry,        // the C registry's contexts
  RobotModels,      // the legacy robot model table
  StreamTimings,    // the stream connectors' timings
  GlobalLogHandler, // the process-wide log handler
  Count
};

// The lock; never destroyed, so static destructors and atexit handlers may still take it.
// Ask for it at each use (keep no reference across calls): the first use in a new process
// makes it fresh.
std::mutex& processLock(ProcessLock which);

// Leaves what `held` refers to as it is, for good: nothing of it is destroyed, closed or
// joined from here (it belongs to the process that made it, or to a thread that the process's
// exit must not wait for). `held` is left empty.
template <class T>
void leaveAlone(std::shared_ptr<T>& held) {
  if (held) new std::shared_ptr<T>(std::move(held));
}
inline void leaveAlone(std::thread& held) {
  if (held.joinable()) new std::thread(std::move(held));
}

}  // namespace zarn
