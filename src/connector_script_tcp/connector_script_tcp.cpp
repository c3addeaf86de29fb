#include "connector_script_tcp/connector_script_tcp.h"

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log/log.h"
#include "rpc/peer_json.h"
#include "transport/standard_descriptors.h"
#include "transport/stream_socket.h"
#include "transport/text.h"
#include "transport/wait_interrupt.h"
#include "script/script_events.h"
#include "script/script_writer.h"

namespace zarn {
namespace script {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct ConnectorScriptTcp::Conn : StreamConn {
  Conn(asio::io_context& io, uint64_t serial) : StreamConn(io, 65536), serial(serial) {}
  const uint64_t serial;                 // which connect made it (a send's ConnToken)
  EventReader reader{kMaxPendingEvent};  // receive thread only
};

namespace {

std::string compact(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

// ---- lifecycle ----

ConnectorScriptTcp::ConnectorScriptTcp()
    : StreamThread({"kivo_script_tcp", ZARN_FILE_BASENAME, ZARN_LOG_SITE("Start kivo_script recv polling..."),
                    ZARN_LOG_SITE("Pause kivo_script recv polling..."),
                    ZARN_LOG_SITE("Script Tcp client recv package failed: Unkown exception"),
                    ZARN_LOG_SITE("SCRIPT Tcp client disconnected."),
                    ZARN_LOG_SITE("SCRIPT Tcp client disconnected FAILED: "), LogInfo,
                    ZARN_LOG_SITE("RTDE client login TIMEOUT: ")}),
      timings_(streamTimings()) {}

std::shared_ptr<ConnectorScriptTcp> ConnectorScriptTcp::create() {
  std::shared_ptr<ConnectorScriptTcp> self(new ConnectorScriptTcp());
  self->startThread(self);
  return self;
}

void ConnectorScriptTcp::shutdown() {
  if (!ownedHere()) return;  // the thread's reference keeps the connector there for good
  if (shutDown_.exchange(true)) return;
  ScriptClient::VariableUpdateCallback variableUpdate;
  ScriptClient::ScriptErrorCallback scriptError;
  ScriptClient::ScriptError2Callback scriptError2;
  std::function<void(int)> connectionLost;
  connectWaker_.close();  // a connect or send in progress ends at once: the destructor never waits for it
  {
    LogAfterLock<TimedLock> lock(mutex_);
    // A send ended above has taken its report of the lost connection with the lock. From here
    // a destroyed client reports nothing more, also when its thread goes on with the rest of a
    // read after the stop; the callbacks are destroyed outside the locks.
    {
      std::lock_guard<std::mutex> callbacks(callbackMutex_);
      variableUpdate.swap(variableUpdate_);
      scriptError.swap(scriptError_);
      scriptError2.swap(scriptError2_);
      connectionLost.swap(connectionLost_);
    }
    std::lock_guard<std::mutex> sock(sockMutex_);
    closeConnLocked();
    connected_ = false;
    logined_ = false;
  }
  stopThread();
}

std::function<void(int)> ConnectorScriptTcp::lostCallback() {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  return connectionLost_;
}

void ConnectorScriptTcp::reportLost(const std::function<void(int)>& callback) {
  if (!callback) return;
  try {
    callback(1);
  } catch (const std::exception& e) {
    endIfForked();
    ZARN_LOG(logHandler(), LogWarning) << "Connection lost callback FAILED: " << e.what();
  } catch (...) {
    endIfForked();
    ZARN_LOG(logHandler(), LogWarning) << "Connection lost callback FAILED: Unkown exception";
  }
  endIfForked();
}

// ---- receive thread ----

void ConnectorScriptTcp::startRead() {
  LogAfterLock<std::mutex> lock(sockMutex_);
  if (!conn_ || conn_->closed) {
    ZARN_LOG(logHandler(), LogError) << "doRead FAILED: SCRIPT client has not connected, socket will be closed";
    return;
  }
  if (conn_->reading) return;
  readLocked(conn_);
}

void ConnectorScriptTcp::onRead(const std::shared_ptr<StreamConn>& conn, const asio::error_code& ec, size_t n) {
  endIfForked();
  try {
    if (!readDone(*conn)) return;  // a read of a connection closed meanwhile
    if (ec) {
      // End of stream included: the connection is lost. When another thread ended it meanwhile
      // (a disconnect or the destructor shut it down, which ended this read) there is nothing
      // to report.
      bool ended = false;
      disconnectFrom(conn.get(), false, &ended);
      if (ended)
        ZARN_LOG(logHandler(), LogError) << "Script Tcp client recv package failed: " << errorText(ec);
      return;
    }
    const bool kept = static_cast<Conn&>(*conn).reader.feed(
        conn->buffer.data(), n, [this, &conn](const std::string& text) { handleEventText(text, conn.get()); });
    if (!kept)
      ZARN_LOG(logHandler(), LogError) << "Script Tcp client dropped an event longer than " << kMaxPendingEvent << " bytes";
    if (connected_) startRead();
  } catch (const std::exception& e) {
    ZARN_LOG(logHandler(), LogError) << "Script Tcp client recv package failed: " << e.what();
  } catch (...) {
    ZARN_LOG(logHandler(), LogError) << "Script Tcp client recv package failed: Unkown exception";
  }
}

bool ConnectorScriptTcp::isCurrent(const StreamConn* conn) {
  std::lock_guard<std::mutex> sock(sockMutex_);
  return conn == conn_.get() && !conn->closed;
}

void ConnectorScriptTcp::handleEventText(const std::string& text, const StreamConn* from) {
  if (text.empty() || (from && !isCurrent(from))) return;
  std::string why;
  const Outcome whole = handleMessage(text, why);
  if (whole == Outcome::Handled) return;
  if (whole != Outcome::NotJson) {
    logFailure(text, whole, why);
    return;
  }
  // Not one JSON text: perhaps several objects run together without terminators.
  RunTogetherPieces pieces(text);
  size_t at = 0, size = 0;
  pieces.next(at, size);
  if (pieces.done()) {
    logFailure(text, whole, why);
    return;
  }
  // The work and the lines of one text are bounded: after kMaxFailedPieces failures, whatever
  // their cause, its rest is only counted, and dropped with one line.
  size_t failed = 0;
  do {
    if (from && !isCurrent(from)) return;  // disconnected meanwhile: the old connection's text goes
    const std::string piece = text.substr(at, size);
    const Outcome outcome = handleMessage(piece, why);
    if (outcome == Outcome::Handled) continue;
    logFailure(piece, outcome, why);
    if (++failed < kMaxFailedPieces) continue;
    size_t dropped = 0;
    while (pieces.next(at, size)) ++dropped;
    if (dropped > 0)
      ZARN_LOG(logHandler(), LogWarning) << "Parse json string: " << failed << " pieces of one text FAILED, its other "
                                         << dropped << " pieces were dropped";
    return;
  } while (pieces.next(at, size));
}

void ConnectorScriptTcp::logFailure(const std::string& piece, Outcome outcome, const std::string& why) {
  // An event of a kind this client does not handle is ignored; its line is for debugging.
  ZARN_LOG(logHandler(), outcome == Outcome::Unknown ? LogDebug : LogWarning)
      << "Parse json string |" << escaped(piece) << "| FAILED:" << escaped(why, kErrorQuoteLimit);
}

ConnectorScriptTcp::Outcome ConnectorScriptTcp::handleMessage(const std::string& original, std::string& why) {
  // An event whose first characters are missing gets its opening brace and quote back.
  std::string text;
  if (!original.empty() && original[0] == '"') {
    text = "{" + original;
  } else if (original.compare(0, 2, "{\"") != 0) {
    text = "{\"" + original;
  } else {
    text = original;
  }
  json event;
  try {
    event = parsePeerJson(text);
  } catch (const std::exception& e) {
    why = e.what();
    return Outcome::NotJson;
  }
  // A field missing or of the wrong type, or a callback that threw.
  Outcome outcome = Outcome::Failed;
  try {
    outcome = dispatch(event) ? Outcome::Handled : Outcome::Unknown;
    if (outcome == Outcome::Unknown) why = "unknown event";
  } catch (const std::exception& e) {
    endIfForked();
    why = e.what();
  } catch (...) {
    endIfForked();
    why = "Unkown exception";
  }
  endIfForked();  // dispatch calls the user's callbacks
  return outcome;
}

bool ConnectorScriptTcp::dispatch(const json& event) {
  if (!event.is_object()) return false;
  const auto kind = event.find("event");
  if (kind == event.end()) return false;
  if (*kind == "updateVariable") {
    ScriptClient::VariableUpdateCallback callback;
    {
      std::lock_guard<std::mutex> lock(callbackMutex_);
      callback = variableUpdate_;
    }
    if (!callback) return true;
    const auto value = event.find("value");
    callback(event.at("name").get<std::string>(), value == event.end() ? "nil" : jsonValueToText(*value));
    return true;
  }
  if (*kind == "error") {
    ScriptClient::ScriptErrorCallback callback;
    ScriptClient::ScriptError2Callback callback2;
    {
      std::lock_guard<std::mutex> lock(callbackMutex_);
      callback = scriptError_;
      callback2 = scriptError2_;
    }
    const auto data = event.find("data");
    const std::string dataText = data == event.end() ? "null" : compact(*data);
    if (callback2) {
      const auto traceback = event.find("traceback");
      callback2(dataText, traceback == event.end() ? std::string() : compact(*traceback));
    } else if (callback) {
      callback(dataText);
    }
    return true;
  }
  return false;
}

// ---- connection ----

bool ConnectorScriptTcp::probeLocked(bool& lost) {
  if (!connected_) return false;
  const int fd = openFd();
  std::error_code ec;
  if (fd >= 0 && peerAlive(fd, ec)) return true;  // a peek: event bytes stay for the receive thread
  asio::error_code ignored;
  closeCurrent(nullptr, ignored);
  wakeThread();
  lost = true;
  return false;
}

bool ConnectorScriptTcp::peekOpen() {
  std::lock_guard<std::mutex> sock(sockMutex_);
  if (!conn_ || conn_->closed) return false;
  std::error_code ec;
  return peerAlive(conn_->socket.native_handle(), ec);
}

bool ConnectorScriptTcp::hasConnected() {
  if (!connected_) return false;
  std::unique_lock<TimedLock> lock(mutex_, std::try_to_lock);
  // Another thread holds the client (a send waiting for room, a connect, a disconnect): the
  // answer comes at once from a look at the connection. A loss found here is left to that
  // thread, or to the next call that gets the lock, which alone may close the socket.
  if (!lock.owns_lock()) return peekOpen();
  bool ended = false;
  const bool connected = probeLocked(ended);
  const auto lost = ended ? lostCallback() : nullptr;
  lock.unlock();
  reportLost(lost);
  return connected;
}

int ConnectorScriptTcp::connect(const std::string& ip, int port) {
  // An open connection answers at once, also while a send holds the lock.
  if (connected_ && peekOpen()) {
    ZARN_LOG(logHandler(), LogWarning) << "SCRIPT client already connected";
    return 1;
  }
  std::function<void(int)> lost;
  int result;
  {
    LogAfterLock<TimedLock> lock(mutex_);
    bool ended = false;
    const bool connected = probeLocked(ended);
    if (ended) lost = lostCallback();
    if (connected) {
      ZARN_LOG(logHandler(), LogWarning) << "SCRIPT client already connected";
      result = 1;
    } else {
      {
        std::lock_guard<std::mutex> sock(sockMutex_);
        closeConnLocked();
      }
      auto next = std::make_shared<Conn>(io_, ++connects_);
      std::string failure = openConn(*next, false);
      asio::error_code option;
      if (failure.empty()) next->socket.set_option(asio::socket_base::send_buffer_size(10485760), option);
      if (option) failure = SocketFault{"set_option", option}.text();
      asio::error_code ec = std::make_error_code(std::errc::operation_canceled);
      if (failure.empty() && connectWaker_.begin(next->socket.native_handle())) {
        ec = next->connect(ip, port, connectWaker_);
        if (connectWaker_.end()) ec = std::make_error_code(std::errc::operation_canceled);
      }
      if (!failure.empty() || ec) {
        ZARN_LOG(logHandler(), LogError) << "SCRIPT client connected FAILED: "
                                         << (failure.empty() ? connectFailureText(ec) : failure);
        result = -1;
      } else if (connected_) {  // connected meanwhile by a call made inside this one's wait
        ZARN_LOG(logHandler(), LogWarning) << "SCRIPT client already connected";
        result = 1;
      } else {
        std::lock_guard<std::mutex> sock(sockMutex_);
        conn_ = std::move(next);
        connected_ = true;
        result = 0;
      }
    }
  }
  reportLost(lost);
  return result;
}

int ConnectorScriptTcp::login(const std::string&, const std::string&) {
  if (!hasConnected()) return -1;
  {
    // Under sockMutex_, not mutex_: a send waiting for room does not hold a login up. Every
    // end of the connection clears the login under sockMutex_, so a connection that ended
    // since the check above is never left logged in.
    LogAfterLock<std::mutex> sock(sockMutex_);
    if (!conn_ || conn_->closed) return -1;
    beginLogin();
  }
  if (!awaitLogin(timings_.login)) return -1;
  ZARN_LOG(logHandler(), LogInfo) << "Script Client login";
  return 0;
}

int ConnectorScriptTcp::logout() {
  logined_ = false;
  wakeThread();
  ZARN_LOG(logHandler(), LogInfo) << "Script Tcp Client logout";
  return 0;
}

int ConnectorScriptTcp::disconnect() {
  if (!ownedHere()) return 0;
  // A connect or send in progress ends at once and gives the lock up; none begins until this
  // call holds the lock.
  connectWaker_.hold();
  return disconnectFrom(nullptr, true);
}

int ConnectorScriptTcp::disconnectFrom(const StreamConn* expected, bool held, bool* ended) {
  if (!ownedHere()) return 0;  // the connection is the maker's
  std::function<void(int)> lost;
  {
    LogAfterLock<TimedLock> lock(mutex_);
    if (held) connectWaker_.release();
    if (!connected_) return 0;
    asio::error_code ec;
    if (!closeCurrent(expected, ec)) return 0;  // a newer connection stays
    if (ended) *ended = true;
    if (finishDisconnect(ec) != 0) return -1;
    lost = lostCallback();
  }
  reportLost(lost);  // outside the lock: the callback may call back into the client
  return 0;
}

// ---- sending ----

ConnectorScriptTcp::ConnToken ConnectorScriptTcp::currentConn() {
  std::lock_guard<std::mutex> sock(sockMutex_);
  return conn_ && !conn_->closed ? static_cast<Conn&>(*conn_).serial : 0;
}

int ConnectorScriptTcp::sendText(ConnToken calledOn, const std::string& text, const char* notLogined,
                                 bool reportLoss) {
  std::function<void(int)> lost;
  {
    LogAfterLock<TimedLock> lock(mutex_);
    if (!connected_ || calledOn == 0) {
      ZARN_LOG(logHandler(), LogError) << "SCRIPT Tcp client send FAILED: not connected";
      return -1;
    }
    if (!logined_) {
      ZARN_LOG(logHandler(), LogError) << notLogined;
      return -1;
    }
    const size_t at = text.find(kTerminator);
    if (at != std::string::npos && at + kTerminatorSize != text.size()) {
      ZARN_LOG(logHandler(), LogError) << "Script send fail! The script contains '\\r\\n\\r\\n' at index [" << at << "]"
                                       << std::endl;
      return -1;
    }
    // The send belongs to the connection current when it was called: a script meant for one
    // that has ended never goes out on a later one.
    if (currentConn() != calledOn) {
      ZARN_LOG(logHandler(), LogError) << "SCRIPT Tcp client send FAILED: the connection it was called on has ended";
      return -1;
    }
    // A script cut short would run together with the next one: the connection goes, and the
    // client is left as a disconnect leaves it (not logged in).
    const auto drop = [this] {
      {
        std::lock_guard<std::mutex> sock(sockMutex_);
        logined_ = false;
        connected_ = false;
        closeConnLocked();
      }
      wakeThread();
    };
    const int fd = openFd();
    // A controller that ended its side (often behind an event not read yet, while the receive
    // thread runs a callback) would take the first write without a word: the script would be
    // lost and the send reported as a success. That end is the connection's loss, told once
    // (the receive thread, which would have told it, finds the connection closed).
    std::error_code ec = peerEnded(fd);
    const bool ended = static_cast<bool>(ec);
    // The text and its terminator go out as one stream, without a joined copy.
    const size_t total = text.size() + kTerminatorSize;
    size_t written = 0;
    bool woken = false;
    if (!ended) {
      if (!connectWaker_.begin(fd)) {
        // A disconnect or the destructor waits for the lock and closes the connection.
        ZARN_LOG(logHandler(), LogError) << "SCRIPT Tcp client send FAILED: ended by disconnect";
        return -1;
      }
      const SendPiece pieces[] = {{text.data(), text.size()}, {kTerminator, kTerminatorSize}};
      try {
        const ConnectAttemptEnd attempt{connectWaker_};
        ec = sendAll(fd, pieces, 2, Clock::now() + timings_.socketSend, written, WaitKind::Interruptible);
        woken = connectWaker_.end();
      } catch (const WaitInterrupted&) {
        if (written > 0) {
          ZARN_LOG(logHandler(), LogError) << "SCRIPT Tcp client write FAILED: interrupted after " << written
                                           << " of " << total << " bytes";
          drop();
        }
        throw;
      }
      if (!ec) return 0;
    }
    if (woken) {
      // The waker shut the socket down: the connection goes, reported as the disconnect would.
      ZARN_LOG(logHandler(), LogError) << "SCRIPT Tcp client write FAILED: ended by disconnect after " << written
                                       << " of " << total << " bytes";
    } else {
      ZARN_LOG(logHandler(), LogError) << "SCRIPT Tcp client write FAILED: " << errorText(ec);
    }
    drop();
    if (woken || ended || reportLoss) lost = lostCallback();
  }
  reportLost(lost);
  return -1;
}

int ConnectorScriptTcp::sendString(const std::string& script) {
  return sendText(currentConn(), script, "SCRIPT Tcp client send FAILED: not logined", false);
}

namespace {

// Closes a descriptor at the end of the scope.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads the script file at `path` into `text`; on failure returns why. Only a regular file of
// at most kMaxScriptFileSize bytes is read. The open never blocks (a FIFO without a writer,
// a device) and the kind and size come from the opened descriptor, so nothing can swap the
// file between the check and the read. Between blocks the interrupt check runs.
std::string readScriptFile(const std::string& path, std::string& text) {
  const int fd = openFile(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::error_code(errno, std::system_category()).message();
  const FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::error_code(errno, std::system_category()).message();
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  const auto tooLarge = "larger than " + std::to_string(kMaxScriptFileSize) + " bytes";
  if (static_cast<unsigned long long>(st.st_size) > kMaxScriptFileSize) return tooLarge;
  text.reserve(static_cast<size_t>(st.st_size));
  char block[65536];
  for (;;) {
    checkInterrupt();
    const ssize_t n = ::read(fd, block, sizeof(block));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::error_code(errno, std::system_category()).message();
    if (n == 0) return {};
    // The file may have grown since fstat.
    if (text.size() + static_cast<size_t>(n) > kMaxScriptFileSize) return tooLarge;
    text.append(block, static_cast<size_t>(n));
  }
}

}  // namespace

int ConnectorScriptTcp::sendFile(const std::string& path) {
  const ConnToken calledOn = currentConn();
  // The system would read the path only up to a NUL, which names another file.
  if (path.find('\0') != std::string::npos) {
    ZARN_LOG(logHandler(), LogError) << "SCRIPT Tcp client send FAILED: the path contains a NUL character: "
                                     << escaped(path);
    return -1;
  }
  std::string text;
  const std::string failure = readScriptFile(path, text);
  if (!failure.empty()) {
    ZARN_LOG(logHandler(), LogError) << "SCRIPT Tcp client send FAILED: cannot read " << escaped(path) << ": "
                                     << failure;
    return -1;
  }
  return sendText(calledOn, text, "SCRIPT Tcp client send FAILED: not logined", true);
}

int ConnectorScriptTcp::send(const std::string& name, const ScriptClient::ScriptBodyCallback& body) {
  const ConnToken calledOn = currentConn();
  if (!connected_) {
    ZARN_LOG(logHandler(), LogError) << "SCRIPT Tcp client send FAILED: not connected";
    return -1;
  }
  if (!logined_) {
    ZARN_LOG(logHandler(), LogError) << "SCRIPT client send FAILED: not logined";
    return -1;
  }
  // The body is written outside the lock, so it may call back into the client.
  kivo_sdk::detail::ScriptWriter writer;
  writer.append("def " + name + "() ");
  body(writer);  // an empty callback throws std::bad_function_call
  writer.end();
  return sendText(calledOn, writer.text(), "SCRIPT client send FAILED: not logined", false);
}

// ---- callbacks ----

int ConnectorScriptTcp::subscribeVariableUpdate(ScriptClient::VariableUpdateCallback callback) {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  variableUpdate_.swap(callback);
  return 0;
}

int ConnectorScriptTcp::subscribeScriptError(ScriptClient::ScriptErrorCallback callback) {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  scriptError_.swap(callback);
  return 0;
}

int ConnectorScriptTcp::subscribeScriptError2(ScriptClient::ScriptError2Callback callback) {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  scriptError2_.swap(callback);
  return 0;
}

int ConnectorScriptTcp::setConnectionLostCallback(std::function<void(int)> callback) {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  connectionLost_.swap(callback);
  return 0;
}

}  // namespace script
}  // namespace zarn
