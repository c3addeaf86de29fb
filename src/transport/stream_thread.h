#pragma once
// The receive thread of a stream connector (RTDE, script) and the connection it reads. While
// running, logged in and connected, the thread runs the connector's I/O context one handler
// at a time; otherwise it waits on wake_. A login clears awake_ and waits, bounded, for the
// thread to pass its wait again. An owner that holds its own lock (or sockMutex_) around
// beginLogin takes it before wakeMutex_; one that holds its own locks around the connection
// takes them before sockMutex_.
//
// In a process other than the one that made it (a forked child) the connector is inert
// (OwnerProcess): its thread, socket, event set and locks are the maker's; stopThread leaves
// them, the clients' entries answer before reaching the connector, and a copy of the receive
// thread (a fork inside a callback) ends the child (endIfForked). In the maker every close
// shuts the socket down first, so the controller sees the end whatever copies a child holds.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "process/owner_process.h"
#include "transport/standard_descriptors.h"
#include "transport/stream_socket.h"
#include "zarn/log.h"

namespace zarn {

// One connection: its socket and read buffer. A connector derives its record from it and
// adds its own reading state.
struct StreamConn {
  StreamConn(asio::io_context& io, size_t bufferSize) : socket(io), buffer(bufferSize) {}
  // Opens the socket (close-on-exec, numbered 3 or more) with no delay, two SYN retries and
  // 10 s socket timeouts, and keep-alive when asked.
  SocketFault open(bool keepAlive);
  // Connects the opened socket within kConnectTimeout; `waker`, with the socket begun there,
  // ends the attempt at once (connectStream). An address that does not parse throws.
  asio::error_code connect(const std::string& ip, int port, ConnectWaker& waker);

  asio::ip::tcp::socket socket;
  std::vector<char> buffer;
  bool reading = false;  // receive thread only: one read outstanding at most
  bool closed = false;   // guarded by sockMutex_
};

// A log text with the line of the connector's source where it is written, so that lines
// logged here point into the connector's file: ZARN_LOG_SITE("text").
struct LogSite {
  const char* text;
  int line;
};
#define ZARN_LOG_SITE(text) ::zarn::LogSite{(text), __LINE__}

class StreamThread {
 public:
  // The thread's name and log lines, logged under the owner's source file name and lines.
  struct Texts {
    const char* threadName;
    const char* logFile;
    LogSite start;     // polling starts
    LogSite pause;     // polling pauses
    LogSite runError;  // a handler threw out of the I/O context
    LogSite disconnected;
    LogSite disconnectFailed;  // followed by the error
    LogLevel disconnectFailedLevel;
    LogSite loginTimeout;      // followed by the microseconds waited and "us"
  };

 protected:
  explicit StreamThread(const Texts& texts);
  // Reached after stopThread, when the last owner goes (possibly on the thread itself).
  virtual ~StreamThread();

  // An empty handler is ignored.
  void setLogHandler(LogHandler handler);
  LogHandler logHandler() const;

  // Starts the thread; it keeps `owner`, so the connector outlives a stop made on the thread.
  void startThread(std::shared_ptr<void> owner);
  // Stops the thread: joins it, or, when called on it or within a StopWithoutJoin scope,
  // lets it finish on its own. In a process that did not make the connector it does nothing
  // (the thread is not there).
  void stopThread();
  // False in a process other than the one that made the connector.
  bool ownedHere() const { return !owner_.inherited(); }
  // After a user callback returns and at each handler's start: on the receive thread, in a
  // process other than the maker's (the callback forked and the child returned into the
  // library) this thread is the child's only one, running on the maker's socket, event set
  // and locks. It ends the child at once with status 0, as the thread's end would, touching
  // none of them.
  void endIfForked() const;
  // Ends a blocking run_one so the thread re-examines its flags.
  void wakeThread();
  // Writes one line at a site of the connector.
  void logAt(int level, const LogSite& site, const std::string& rest = std::string()) const;

  // Marks the login for the thread (takes wakeMutex_).
  void beginLogin();
  // Wakes the thread and waits up to `bound` for it to pass its wait; logs a timeout. On the
  // thread itself it returns true at once (the thread acknowledges once its handler returns).
  bool awaitLogin(std::chrono::milliseconds bound);

  // With sockMutex_ held: marks the connection closed, closes its socket and lets it go.
  void closeConnLocked();
  // The descriptor of the current connection while it is open, else -1 (takes sockMutex_).
  int openFd();
  // Cancels the current connection's operations, clears the flags and closes it (takes
  // sockMutex_). With `expected`, does nothing and returns false when a newer connection
  // took that one's place (a failure found on the thread must not end a connection made since).
  bool closeCurrent(const StreamConn* expected, asio::error_code& ec);
  // The end of a disconnect: wakes the thread and logs; returns -1 after a cancel error, else 0.
  int finishDisconnect(const asio::error_code& ec);
  // With sockMutex_ held: starts a read on `conn`, completed by onRead on the thread.
  void readLocked(const std::shared_ptr<StreamConn>& conn);
  // In onRead: clears `reading`; true when `conn` is still the current, open connection.
  bool readDone(StreamConn& conn);

  // On the thread: once before the first wait, and each time polling starts.
  virtual void onThreadStart() {}
  virtual void startRead() = 0;
  virtual void onRead(const std::shared_ptr<StreamConn>& conn, const asio::error_code& ec, size_t n) = 0;

  // Opens `conn`'s socket (StreamConn::open); why it failed as logged, or empty. When no I/O
  // context could be made whose descriptors are all above 2 (another thread kept closing 0, 1
  // or 2 as the client was made), it fails: that context is never run.
  std::string openConn(StreamConn& conn, bool keepAlive);

  const IoContext context_;  // openIoContext
  asio::io_context& io_;
  std::mutex wakeMutex_;
  std::condition_variable wake_;  // the thread waits here while not streaming
  std::atomic<bool> running_{true};
  std::atomic<bool> connected_{false};
  std::atomic<bool> logined_{false};
  std::mutex sockMutex_;               // guards conn_ and every call on its socket
  std::shared_ptr<StreamConn> conn_;  // the connector's own record type
  // The connect in progress, which disconnect and shutdown end at once.
  ConnectWaker connectWaker_;

 private:
  void run();

  const Texts texts_;
  const OwnerProcess owner_;
  std::thread thread_;
  std::condition_variable awoke_;   // login waits here for the thread
  std::atomic<bool> awake_{false};  // set by the thread as it passes its wait; written under wakeMutex_
  mutable std::mutex logMutex_;
  LogHandler logHandler_;
};

}  // namespace zarn
