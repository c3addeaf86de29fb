#pragma once
// A gate the test opens: a scripted answer held back until the test has seen what it waits for
// (a time-out, a busy refusal), so that no race of two delays decides the outcome.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "simulated_controller/simulated_controller.h"

namespace zarn::test {

class Gate {
 public:
  void open() {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->open = true;
    }
    state_->cv.notify_all();
  }

  // The step's payload is made only once the gate is open. The controller's I/O thread waits
  // in it (at most 10 s, so a test that never opens the gate fails instead of hanging): open
  // the gate before the controller is destroyed.
  sim::Step hold(sim::Step step) const {
    auto inner = std::move(step.payload);
    step.payload = [state = state_, inner](const sim::Request& request) {
      std::unique_lock<std::mutex> lock(state->mutex);
      state->cv.wait_for(lock, std::chrono::seconds(10), [&] { return state->open; });
      lock.unlock();
      return inner ? inner(request) : std::string();
    };
    return step;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace zarn::test
