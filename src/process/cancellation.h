#pragma once
// Deferred cancellation (pthread_cancel) held off for a scope: a thread cancelled inside it
// finishes the scope's work (a whole log line, a whole C call with its result) and the
// cancellation acts at its next cancellation point after the scope.

#include <pthread.h>

namespace zarn {

class CancellationHeldOff {
 public:
  // Holds cancellation off when `hold` is set; restores the state it found when it ends.
  explicit CancellationHeldOff(bool hold = true) : hold_(hold) {
    if (hold_) ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_);
  }
  ~CancellationHeldOff() {
    if (hold_) ::pthread_setcancelstate(previous_, nullptr);
  }
  CancellationHeldOff(const CancellationHeldOff&) = delete;
  CancellationHeldOff& operator=(const CancellationHeldOff&) = delete;

 private:
  bool hold_;
  int previous_ = PTHREAD_CANCEL_ENABLE;
};

}  // namespace zarn
