#pragma once
// Ends the test program when the scope it guards has not ended in time: a call that
// deadlocked cannot be ended otherwise, and would stop the whole run.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace zarn::test {

class Watchdog {
 public:
  explicit Watchdog(std::chrono::milliseconds bound, std::string what = "the test")
      : what_(std::move(what)), thread_([this, bound] {
          std::unique_lock<std::mutex> l(lock_);
          if (!changed_.wait_for(l, bound, [&] { return done_; })) {
            std::fprintf(stderr, "watchdog: %s did not finish within %lld ms\n", what_.c_str(),
                         static_cast<long long>(bound.count()));
            std::_Exit(3);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> l(lock_);
      done_ = true;
      changed_.notify_all();
    }
    thread_.join();
  }

 private:
  const std::string what_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread thread_;  // last: starts once the members it uses exist
};

}  // namespace zarn::test
