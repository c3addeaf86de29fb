#pragma once
// The process an object was made in. A forked child gets a copy of every object of its
// parent, with the parent's sockets, event sets, locks and thread handles, but only the
// thread that forked. Those belong to the parent: an object made in another process is
// inert in the child. Its teardown (socket shutdown and close, event-set removal, thread
// join, a lock a parent's thread may have held at the fork) never runs there; what it holds
// is left as it is, and the child's exit releases nothing of it. Every client, connection,
// legacy service and the Python module check here.

#include <memory>
#include <thread>
#include <utility>

namespace zarn {

// The reason given when an inherited client is asked to connect.
constexpr const char* kMadeInAnotherProcess = "the client was made in another process";

class OwnerProcess {
 public:
  // Records the calling process.
  OwnerProcess();
  // True in a process other than the one this was made in (a forked child, at any depth).
  bool inherited() const;

 private:
  unsigned generation_;
};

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
