/*
 * Runs a connector's receive thread and manages its current connection. The thread started by
 * startThread waits on wake_ until it is logged in and connected, or stopped. It then sets awake_
 * and notifies awoke_ so that awaitLogin returns, calls startRead, and runs the I/O context one
 * handler at a time until a flag drops or a new login clears awake_. Connections are torn down
 * through closeCurrent and closeConnLocked under sockMutex_, and finishDisconnect then wakes the
 * thread. stopThread clears the flags under wakeMutex_, stops the I/O context and then joins or
 * detaches the thread.
 */
#include "transport/stream_thread.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cstdlib>

#include "log/log.h"
#include "transport/stop_without_join.h"
#include "transport/stream_socket.h"

namespace zarn {

namespace {
// Per thread, so one thread's StopWithoutJoin scope never changes how another thread's stopThread
// ends.
thread_local bool tStopWithoutJoin = false;
}  // namespace

// Saves the enclosing value so that nested scopes restore it in reverse order.
StopWithoutJoin::StopWithoutJoin() : outer_(tStopWithoutJoin) { tStopWithoutJoin = true; }
StopWithoutJoin::~StopWithoutJoin() { tStopWithoutJoin = outer_; }
bool StopWithoutJoin::active() { return tStopWithoutJoin; }

SocketFault StreamConn::open(bool keepAlive) {
  if (const SocketFault fault = openTcpV4(socket)) return fault;
  const int fd = socket.native_handle();
  if (const SocketFault fault = setTcpClientOptions(fd, keepAlive)) return fault;
  // Its result is not examined, so a failure here still leaves open() returning no fault.
  setSocketTimeoutsUnchecked(fd, 10);
  return {};
}

asio::error_code StreamConn::connect(const std::string& ip, int port, ConnectWaker& waker) {
  const asio::ip::tcp::endpoint endpoint(parseAddress(ip), static_cast<unsigned short>(port));
  return connectStream(socket.native_handle(), endpoint.data(), endpoint.size(),
                       std::chrono::steady_clock::now() + kConnectTimeout, &waker);
}

StreamThread::StreamThread(const Texts& texts) : context_(openIoContext()), io_(*context_.io), texts_(texts) {}

std::string StreamThread::openConn(StreamConn& conn, bool keepAlive) {
  // Checked before any socket is made, since a context that failed this test is never run.
  if (!context_.clear)
    return "no event descriptors above 2: another thread kept closing descriptors 0, 1 or 2 as the client was made";
  const SocketFault fault = conn.open(keepAlive);
  return fault ? fault.text() : std::string();
}

StreamThread::~StreamThread() {
  // A thread that was never started, or was already joined or detached, needs nothing.
  if (!thread_.joinable()) return;
  if (ownedHere()) {
    // Detached rather than joined: this destructor may run on the thread itself, and a thread
    // joining itself makes std::thread throw.
    thread_.detach();
  } else {
    leaveAlone(thread_);  // the maker's thread: no thread of this process
  }
}

void StreamThread::setLogHandler(LogHandler handler) {
  if (!handler) return;
  // `handler` takes the old one away, destroyed outside the lock: its destructor may log here.
  std::lock_guard<std::mutex> lock(logMutex_);
  handler.swap(logHandler_);
}

LogHandler StreamThread::logHandler() const {
  std::lock_guard<std::mutex> lock(logMutex_);
  // Returns a copy, so the caller logs without holding logMutex_ and a replaced handler stays
  // alive for that line.
  return logHandler_;
}

void StreamThread::startThread(std::shared_ptr<void> owner) {
  // The captured owner keeps the connector alive while run() executes.
  thread_ = std::thread([this, owner] { run(); });
}

void StreamThread::stopThread() {
  if (!ownedHere()) return;
  {
    // Clearing the flags under wakeMutex_ keeps the thread from checking its wait predicate
    // between the change and the notify and so missing the wake-up.
    std::lock_guard<std::mutex> lock(wakeMutex_);
    running_ = false;
    logined_ = false;
  }
  wake_.notify_all();
  // Makes a blocking run_one return, so the inner loop sees running_ false.
  io_.stop();
  if (!thread_.joinable()) return;
  if (std::this_thread::get_id() == thread_.get_id() || StopWithoutJoin::active()) {
    thread_.detach();  // the thread ends once the running callback returns
  } else {
    thread_.join();
  }
}

void StreamThread::endIfForked() const {
  // A callback run on a caller's thread returns to the caller, in either process.
  if (!ownedHere() && std::this_thread::get_id() == thread_.get_id()) std::exit(0);
}

void StreamThread::logAt(int level, const LogSite& site, const std::string& rest) const {
  ::zarn::Log(logHandler(), level, texts_.logFile, site.line).stream() << site.text << rest;
}

// An empty handler gives run_one something to complete, so the thread returns from it and rechecks
// its flags.
void StreamThread::wakeThread() { asio::post(io_, [] {}); }

void StreamThread::beginLogin() {
  std::lock_guard<std::mutex> lock(wakeMutex_);
  // Both flags change under one lock. A streaming thread leaves its inner loop on awake_ false and
  // sets awake_ again only after passing its wait.
  logined_ = true;
  awake_ = false;
}

bool StreamThread::awaitLogin(std::chrono::milliseconds bound) {
  using Clock = std::chrono::steady_clock;
  // On the thread itself (a login from a callback) nothing can be awaited: once the callback
  // returns, the thread finds awake_ cleared and passes its wait again, acknowledging it.
  if (std::this_thread::get_id() == thread_.get_id()) return true;
  // Wakes both places the thread may be: the notify reaches a wait on wake_, and wakeThread
  // reaches a blocked run_one.
  wake_.notify_all();
  wakeThread();
  const auto start = Clock::now();
  bool awake;
  {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    // The predicate also covers a thread that set awake_ before this wait began.
    awake = awoke_.wait_until(lock, start + bound, [this] { return awake_.load(); });
  }
  if (!awake) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    logAt(LogError, texts_.loginTimeout, std::to_string(us) + "us");
  }
  return awake;
}

void StreamThread::closeConnLocked() {
  if (!conn_) return;
  conn_->closed = true;
  asio::error_code ignored;
  // Shut down first: the controller sees the end even while a forked child holds a copy.
  conn_->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  conn_->socket.close(ignored);
  // A pending read's handler holds its own shared_ptr (captured in readLocked), so the record
  // lives until onRead runs.
  conn_.reset();
}

int StreamThread::openFd() {
  std::lock_guard<std::mutex> lock(sockMutex_);
  return conn_ && !conn_->closed ? conn_->socket.native_handle() : -1;
}

bool StreamThread::closeCurrent(const StreamConn* expected, asio::error_code& ec) {
  std::lock_guard<std::mutex> lock(sockMutex_);
  // A null `expected` closes whatever connection is current.
  if (expected && conn_.get() != expected) return false;
  // Cancel makes an outstanding read complete with an error before the socket is closed.
  if (conn_) conn_->socket.cancel(ec);
  logined_ = false;
  connected_ = false;
  closeConnLocked();
  return true;
}

int StreamThread::finishDisconnect(const asio::error_code& ec) {
  wakeThread();
  if (ec) {
    logAt(texts_.disconnectFailedLevel, texts_.disconnectFailed, errorText(ec));
    return -1;
  }
  logAt(LogInfo, texts_.disconnected);
  wake_.notify_one();
  return 0;
}

void StreamThread::readLocked(const std::shared_ptr<StreamConn>& conn) {
  setQuickAck(conn->socket.native_handle());
  conn->reading = true;
  conn->socket.async_read_some(asio::buffer(conn->buffer),
                               [this, conn](const asio::error_code& ec, size_t n) { onRead(conn, ec, n); });
}

bool StreamThread::readDone(StreamConn& conn) {
  conn.reading = false;
  std::lock_guard<std::mutex> lock(sockMutex_);
  // A read completing for a replaced or closed connection yields false, so onRead drops it.
  return &conn == conn_.get() && !conn.closed;
}

void StreamThread::run() {
  setCurrentThreadName(texts_.threadName);
  // Without the guard, run_one would return at once when no work is queued and the inner loop
  // would spin.
  auto work = asio::make_work_guard(io_);
  onThreadStart();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(wakeMutex_);
      wake_.wait(lock, [this] { return !running_ || (logined_ && connected_); });
      awake_ = true;
    }
    awoke_.notify_all();
    // Checked only after awoke_ is notified, so a login waiting during a stop is still released.
    if (!running_) break;
    startRead();
    logAt(LogInfo, texts_.start);
    // A login clears awake_: the loop is left and re-entered, acknowledging that login.
    while (running_ && logined_ && connected_ && awake_) {
      try {
        io_.run_one();
      } catch (...) {
        // Runs before logging, so a forked child's copy of the thread exits before touching the
        // maker's log locks.
        endIfForked();
        logAt(LogError, texts_.runError);
      }
      endIfForked();
    }
    logAt(LogInfo, texts_.pause);
  }
}

}  // namespace zarn
