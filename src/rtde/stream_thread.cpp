/*
 * Drives the receive thread. run waits on wake_ until the owner is running, logged in and
 * connected, then runs the I/O context one handler at a time until one of those drops or a new
 * login clears awake_. beginLogin and awaitLogin form a handshake with run: the owner clears
 * awake_, wakes both the condition variable and the context, and waits on awoke_ until the thread
 * sets awake_ again. stopThread clears the flags and stops the context so that the thread leaves
 * either wait.
 */
#include "rtde/stream_thread.h"

#include "rpc/log.h"
#include "rtde/stream_socket.h"

namespace zarn {

StreamThread::~StreamThread() {
  // A still-joinable std::thread would terminate the program when destroyed, so one left joinable
  // here is detached.
  if (thread_.joinable()) thread_.detach();
}

void StreamThread::startThread(std::shared_ptr<void> owner) {
  // The lambda's copy of `owner` keeps the connector, and so `this`, alive for as long as run
  // executes.
  thread_ = std::thread([this, owner] { run(); });
}

void StreamThread::stopThread() {
  {
    // The flags are cleared under wakeMutex_, so the thread cannot test its predicate in between
    // and then sleep through the notify.
    std::lock_guard<std::mutex> lock(wakeMutex_);
    running_ = false;
    logined_ = false;
  }
  wake_.notify_all();
  io_.stop();
  // A thread cannot join itself, so a stop made from one of its handlers detaches it.
  if (std::this_thread::get_id() == thread_.get_id()) {
    thread_.detach();  // the thread ends once the running callback returns
  } else if (thread_.joinable()) {
    thread_.join();
  }
}

// The empty handler makes a blocked run_one return, so the loop conditions are checked again.
void StreamThread::wakeThread() { asio::post(io_, [] {}); }

void StreamThread::beginLogin() {
  std::lock_guard<std::mutex> lock(wakeMutex_);
  logined_ = true;
  // Clearing awake_ both ends run's inner loop at its next check and arms the wait in awaitLogin.
  awake_ = false;
}

bool StreamThread::awaitLogin(std::chrono::milliseconds bound) {
  using Clock = std::chrono::steady_clock;
  // Both wakeups are needed, because the thread is either blocked in wake_.wait or blocked inside
  // run_one.
  wake_.notify_all();
  wakeThread();
  const auto start = Clock::now();
  bool awake;
  {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    // With a bound of 500 ms, the result is false if the thread has not passed its wait within 500
    // ms of `start`.
    awake = awoke_.wait_until(lock, start + bound, [this] { return awake_.load(); });
  }
  if (!awake) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    ZARN_LOG_AS(logHandler(), LogError, texts_.logFile) << "RTDE client login TIMEOUT: " << us << "us";
  }
  return awake;
}

void StreamThread::run() {
  setCurrentThreadName(texts_.threadName);
  // The work guard keeps run_one waiting for a handler instead of returning at once when nothing
  // is queued.
  auto work = asio::make_work_guard(io_);
  onThreadStart();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(wakeMutex_);
      wake_.wait(lock, [this] { return !running_ || (logined_ && connected_); });
      // Setting awake_ acknowledges any beginLogin made before this pass.
      awake_ = true;
    }
    awoke_.notify_all();
    if (!running_) break;
    // A read is started each time polling starts, including after every login.
    startRead();
    ZARN_LOG_AS(logHandler(), LogInfo, texts_.logFile) << texts_.start;
    // A login clears awake_: the loop is left and re-entered, acknowledging that login.
    while (running_ && logined_ && connected_ && awake_) {
      try {
        // One handler per call, so the flags are checked again between handlers.
        io_.run_one();
      } catch (...) {
        // A handler that throws is logged, and polling goes on.
        ZARN_LOG_AS(logHandler(), LogError, texts_.logFile) << texts_.runError;
      }
    }
    ZARN_LOG_AS(logHandler(), LogInfo, texts_.logFile) << texts_.pause;
  }
}

}  // namespace zarn
