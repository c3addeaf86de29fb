#pragma once
// A lock whose acquisition can wait with a bound and that its owning thread may take again.
// Built from std::mutex and std::condition_variable, which the thread sanitizer follows
// (its support for the timed and recursive standard mutexes reports false unlock errors).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zarn {

class TimedLock {
 public:
  void lock() {
    std::unique_lock<std::mutex> l(m_);
    free_.wait(l, [this] { return enterable(); });
    enter();
  }
  bool try_lock() {
    std::lock_guard<std::mutex> l(m_);
    if (!enterable()) return false;
    enter();
    return true;
  }
  template <typename Clock, typename Duration>
  bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline) {
    std::unique_lock<std::mutex> l(m_);
    if (!free_.wait_until(l, deadline, [this] { return enterable(); })) return false;
    enter();
    return true;
  }
  template <typename Rep, typename Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& bound) {
    if (try_lock()) return true;  // free or this thread's: no clock read
    return try_lock_until(std::chrono::steady_clock::now() + bound);
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> l(m_);
      if (--depth_ > 0) return;
      owner_ = std::thread::id();
    }
    free_.notify_one();
  }

 private:
  bool enterable() const { return depth_ == 0 || owner_ == std::this_thread::get_id(); }
  void enter() {
    owner_ = std::this_thread::get_id();
    ++depth_;
  }

  std::mutex m_;
  std::condition_variable free_;
  std::thread::id owner_;
  unsigned depth_ = 0;
};

}  // namespace zarn
