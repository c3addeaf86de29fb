#pragma once
// Interruptible waits. A host may install, for the calling thread, a check that the thread's
// long waits for the controller run between slices of at most kInterruptSlice and whenever a
// signal interrupts them: the TCP connect of every client, the real-time stream's connect
// information, the reply (and the room to write) of a remote call, the room to write a script
// and the read of a script file. The check ends such a wait by throwing; the wait's owner
// leaves its connection as a time-out would (a request or script cut short drops it; a late
// reply is skipped by its id) and what the check threw reaches the caller inside
// WaitInterrupted. Without a check installed the waits run to their bounds.

#include <chrono>
#include <exception>
#include <utility>

namespace zarn {

// What an interrupt check threw. Deliberately not a std::exception, so that the library's
// handlers of its own errors pass it on; every catch-all on an interruptible path rethrows it.
class WaitInterrupted {
 public:
  explicit WaitInterrupted(std::exception_ptr cause) : cause_(std::move(cause)) {}
  const std::exception_ptr& cause() const { return cause_; }

 private:
  std::exception_ptr cause_;
};

// Longest time an interruptible wait goes without running the check.
constexpr std::chrono::milliseconds kInterruptSlice{50};

// Installs `check(context)` as the calling thread's interrupt check for the scope's lifetime
// (a null check installs none); the previous one is restored at the end. The check runs on
// this thread, possibly with library locks held.
class InterruptCheckScope {
 public:
  using Check = void (*)(void* context);
  InterruptCheckScope(Check check, void* context);
  ~InterruptCheckScope();
  InterruptCheckScope(const InterruptCheckScope&) = delete;
  InterruptCheckScope& operator=(const InterruptCheckScope&) = delete;

 private:
  Check previousCheck_;
  void* previousContext_;
};

// True when the calling thread has a check installed.
bool interruptCheckInstalled();

// Runs the calling thread's check, if any; what it throws leaves as WaitInterrupted.
void checkInterrupt();

}  // namespace zarn
