#pragma once
// The receive thread of a stream connector (RTDE, script). While running, logged in and
// connected, it runs the connector's I/O context one handler at a time; otherwise it waits
// on wake_. A login clears awake_ and waits, bounded, for the thread to pass its wait again.
// An owner that holds its own lock around beginLogin takes it before wakeMutex_.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <asio.hpp>

#include "zarn/log.h"

namespace zarn {

class StreamThread {
 public:
  // The thread's name and log lines, logged under the owner's source file name.
  struct Texts {
    const char* threadName;
    const char* logFile;
    const char* start;     // polling starts
    const char* pause;     // polling pauses
    const char* runError;  // a handler threw out of the I/O context
  };

 protected:
  explicit StreamThread(const Texts& texts) : texts_(texts) {}
  // Reached after stopThread, when the last owner goes (possibly on the thread itself).
  virtual ~StreamThread();

  // Starts the thread; it keeps `owner`, so the connector outlives a stop made on the thread.
  void startThread(std::shared_ptr<void> owner);
  // Stops the thread: joins it, or, when called on it, lets it finish on its own.
  void stopThread();
  // Ends a blocking run_one so the thread re-examines its flags.
  void wakeThread();
  // Marks the login for the thread (takes wakeMutex_).
  void beginLogin();
  // Wakes the thread and waits up to `bound` for it to pass its wait; logs a timeout.
  bool awaitLogin(std::chrono::milliseconds bound);

  // On the thread: once before the first wait, and each time polling starts.
  virtual void onThreadStart() {}
  virtual void startRead() = 0;
  virtual LogHandler logHandler() const = 0;

  asio::io_context io_;
  std::mutex wakeMutex_;
  std::condition_variable wake_;  // the thread waits here while not streaming
  std::atomic<bool> running_{true};
  std::atomic<bool> connected_{false};
  std::atomic<bool> logined_{false};

 private:
  void run();

  const Texts texts_;
  std::thread thread_;
  std::condition_variable awoke_;   // login waits here for the thread
  std::atomic<bool> awake_{false};  // set by the thread as it passes its wait; written under wakeMutex_
};

}  // namespace zarn
