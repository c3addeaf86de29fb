/*
 * Implements the RTDE client over one TCP stream. connect opens the socket, reads the connect
 * information (a JSON object ending in "}\n\n") within a deadline, stores its version and name
 * maps in table_, and installs a frame parser for the bytes that follow. The receive thread runs
 * every read, and once logged in hands each frame to handlePayload, which dispatches it to the
 * channel's subscription through table_.deliver. Writes from publish, setTopic, removeTopic and
 * the heartbeat pass through writeGate_ with a deadline; a frame cut short is kept in unsent_ and
 * finished by flushUnsent on the receive thread. Read or write errors end the connection through
 * disconnectFrom, which resets the table and reports false to the connection callback.
 */
#include "connector_rtde_tcp/connector_rtde_tcp.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <utility>

#include "log/log.h"
#include "rpc/json_convert.h"
#include "rpc/peer_json.h"
#include "rpc/type_json.h"
#include "rtde/payload.h"
#include "transport/stream_socket.h"
#include "transport/text.h"
#include "zarn/common_interface/error_stack.h"

namespace zarn {
namespace rtde {

using common_interface::KivoException;
using common_interface::RtdeRecipe;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Logs through the handler from logHandler() under this file's name; it is undefined at the end of
// the file.
#define RTDE_LOG(level) ZARN_LOG_AS(logHandler(), (level), kLogFile)

// The object held in conn_. connect fills parser and leftover before publishing it, and startRead
// parses leftover ahead of the first socket read, so bytes that came with the connect information
// are not lost.
struct ConnectorRtdeTcp::Conn : StreamConn {
  explicit Conn(asio::io_context& io) : StreamConn(io, 10240) {}
  std::unique_ptr<FrameParser> parser;  // used on the receive thread only
  std::string leftover;                 // stream bytes read together with the connect information
};

namespace {

const char* const kLogFile = "connector_rtde_tcp.cpp";

// A member of the connect information; a missing one reads as null.
const json& member(const json& info, const char* key) {
  // Returned by reference for a missing key, so it must outlive the call; a function-local static
  // does.
  static const json null;
  // A non-object is raised as json::type_error code 302, the kind the library itself throws for a
  // wrong type.
  if (!info.is_object())
    throw json::type_error::create(302, std::string("type must be object, but is ") + info.type_name(), &info);
  auto it = info.find(key);
  return it == info.end() ? null : *it;
}

// Each value goes through toInt, e.g. {"a":1,"b":2} gives a→1, b→2; a non-object throws like
// member does.
std::map<std::string, int> nameMap(const json& v) {
  if (!v.is_object()) throw json::type_error::create(302, std::string("type must be object, but is ") + v.type_name(), &v);
  std::map<std::string, int> out;
  for (auto it = v.begin(); it != v.end(); ++it) out.emplace(it.key(), jsonrpc_client::toInt(it.value()));
  return out;
}

std::string eofMessage() { return errorText(asio::error::eof); }

// The payload dump, at most kQuoteLimit bytes of it followed by the total length.
std::string boundedDump(const char* data, size_t len) {
  // dumpBytes output starts with "len: <n> data: ", so the prefix of the clipped dump is cut off
  // and replaced by the true length. For a 5000-byte payload the line reads "len: 5000 data:
  // <first kQuoteLimit bytes>... (5000 bytes)".
  if (len <= kQuoteLimit) return dumpBytes(data, len);
  const std::string head = dumpBytes(data, kQuoteLimit);
  const size_t prefix = std::string("len: " + std::to_string(kQuoteLimit) + " data: ").size();
  return "len: " + std::to_string(len) + " data: " + head.substr(prefix) + "... (" + std::to_string(len) + " bytes)";
}

// A message as compact JSON text, bounded for a log line.
std::string quoted(const json& value) { return escaped(logText(value)); }

}  // namespace

// ---- lifecycle ----

ConnectorRtdeTcp::ConnectorRtdeTcp()
    : StreamThread({"rtde", kLogFile, ZARN_LOG_SITE("Start RTDE polling..."), ZARN_LOG_SITE("Pause RTDE polling..."),
                    ZARN_LOG_SITE("RTDE unknown error: Unkown exception"), ZARN_LOG_SITE("RTDE client disconnected."),
                    ZARN_LOG_SITE("RTDE client disconnect FAILED: "), LogError,
                    ZARN_LOG_SITE("RTDE client login TIMEOUT: ")}),
      timings_(streamTimings()),
      heartbeatTimer_(io_),
      rateTimer_(io_) {}

// The constructor is private, so every connector comes from here; startThread receives the shared
// pointer, so the receive thread keeps its own reference.
std::shared_ptr<ConnectorRtdeTcp> ConnectorRtdeTcp::create() {
  std::shared_ptr<ConnectorRtdeTcp> self(new ConnectorRtdeTcp());
  self->startThread(self);
  return self;
}

void ConnectorRtdeTcp::shutdown() {
  if (!ownedHere()) return;
  // exchange lets only the first call go on; later calls return at once.
  if (shutDown_.exchange(true)) return;
  // The callback is taken out before disconnect, so the disconnect below finds it empty and
  // reports nothing to a client being destroyed.
  std::function<void(bool)> old;  // destroyed outside the lock; a destroyed client reports nothing
  {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    old.swap(connectionCallback_);
  }
  logined_ = false;
  // Closed before disconnect, because a connect in progress holds connMutex_, which disconnectFrom
  // needs.
  connectWaker_.close();  // a connect in progress ends at once: the destructor never waits for it
  disconnect();
  stopThread();
}

bool ConnectorRtdeTcp::hasConnected1(std::function<void(bool)> callback) {
  {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    // The swap leaves the previous callback in the parameter, which is destroyed on return,
    // outside the lock.
    connectionCallback_.swap(callback);
  }
  return connected_;
}

void ConnectorRtdeTcp::reportConnection(bool connected) {
  std::function<void(bool)> callback;
  {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    // A copy is called so the callback may replace itself through hasConnected1 without
    // deadlocking on callbackMutex_; its exceptions are logged and never leave this method.
    callback = connectionCallback_;
  }
  if (!callback) return;
  try {
    callback(connected);
  } catch (const std::exception& e) {
    endIfForked();
    RTDE_LOG(LogError) << "RTDE connection callback FAILED: " << e.what();
  } catch (...) {
    endIfForked();
    RTDE_LOG(LogError) << "RTDE connection callback FAILED: Unkown exception";
  }
  endIfForked();
}

std::shared_ptr<StreamConn> ConnectorRtdeTcp::currentConn() {
  std::lock_guard<std::mutex> lock(sockMutex_);
  // A closed connection counts as none, so writers never use a socket a disconnect already closed.
  return conn_ && !conn_->closed ? conn_ : nullptr;
}

// ---- receive thread ----

void ConnectorRtdeTcp::onThreadStart() {
  // Both handlers re-arm themselves, so these two calls keep the heartbeat and rate check going
  // for the thread's life.
  armHeartbeat();
  armRateCheck();
}

void ConnectorRtdeTcp::startRead() {
  std::shared_ptr<Conn> conn;
  bool closed = true;  // read under sockMutex_: a disconnect on another thread sets it
  {
    std::lock_guard<std::mutex> lock(sockMutex_);
    conn = std::static_pointer_cast<Conn>(conn_);
    closed = !conn || conn->closed;
  }
  if (closed) {
    RTDE_LOG(LogError) << "doRead FAILED: RTDE client has not connected";
    return;
  }
  // Only one read may be outstanding per connection; a second call while reading does nothing.
  if (conn->reading) return;
  if (!conn->leftover.empty()) {
    std::string early;
    early.swap(conn->leftover);
    // Frames found here go to onFrame, which drops them while logined_ is false.
    conn->parser->parse(early.data(), early.size());
  }
  std::lock_guard<std::mutex> lock(sockMutex_);
  // Parsing above ran without the lock, so a disconnect may have closed the connection meanwhile;
  // readLocked is called with sockMutex_ held.
  if (conn->closed) return;
  readLocked(conn);
}

void ConnectorRtdeTcp::onRead(const std::shared_ptr<StreamConn>& conn, const asio::error_code& ec, size_t n) {
  endIfForked();
  try {
    // Any completion, even a failed one, counts as activity, so the heartbeat timer starts its
    // idle count over.
    idleTicks_ = 0;
    const bool current = readDone(*conn);
    if (ec == asio::error::eof) {
      // An end of stream on an old connection is ignored; only the current one is torn down.
      if (!current) return;
      // The controller closed the stream: the connection is lost.
      RTDE_LOG(LogError) << "RTDE client recv package failed: " << errorText(ec);
      disconnectFrom(conn.get());
      return;
    }
    if (ec) {
      RTDE_LOG(LogError) << "RTDE client recv package failed: " << errorText(ec);
      if (!current) return;  // the read of a connection that was closed meanwhile
      RTDE_LOG(LogError) << "Data: " << escaped(conn->buffer.data(), std::min(n, conn->buffer.size()));
      // Consecutive errors are counted: the first three restart the read, the fourth disconnects.
      // The count is zeroed by each good read and by connect.
      if (++readErrors_ >= 4) {
        RTDE_LOG(LogError) << "RTDE client recv retry fail" << std::endl;
        disconnectFrom(conn.get());
        return;
      }
      startRead();
      return;
    }
    if (!current) {
      RTDE_LOG(LogError) << "doRead FAILED: RTDE client has not connected";
      return;
    }
    FrameParser& parser = *static_cast<Conn&>(*conn).parser;
    parser.parse(conn->buffer.data(), n);
    // The parser drops frames longer than kMaxFramePayload and only counts them; the count is
    // reported here.
    if (const unsigned dropped = parser.takeOversizeCount())
      RTDE_LOG(LogError) << "RTDE frame longer than " << kMaxFramePayload << " bytes dropped (" << dropped << ")";
    readErrors_ = 0;
    // Reading continues only while connected; after a disconnect the loop stops here.
    if (connected_) {
      startRead();
    } else {
      RTDE_LOG(LogError) << "doRead FAILED: RTDE client has not connected";
    }
  } catch (const std::exception& e) {
    RTDE_LOG(LogError) << "RTDE unknown error: " << escaped(e.what());
  } catch (...) {
    RTDE_LOG(LogError) << "RTDE unknown error: Unkown exception";
  }
}

int ConnectorRtdeTcp::onFrame(const char* data, size_t len) {
  endIfForked();
  // Frames that arrive before login, or after logout, are ignored without error.
  if (!logined_) return 0;
  return handlePayload(data, len);
}

int ConnectorRtdeTcp::handlePayload(const char* data, size_t len) {
  try {
    // Read in place (no document); the state is reused from message to message.
    const auto state = decodeReceived(data, len);
    // The state is reused from message to message, so its fields describe only the current
    // payload.
    if (!state->valid) {
      RTDE_LOG(LogError) << "Json str is not array: \"" << quoted(messageJson(*state)) << "\"";
      return 0;
    }
    const int channel = messageChannel(*state);
    // One lock per message: the message is counted as its callback is copied (it may replace
    // itself), and uncounted below when the callback fails.
    const SubscribeCallback callback = table_.deliver(channel);
    if (!callback) {
      RTDE_LOG(LogError) << "Cannot find chanel " << channel << ": \"" << quoted(messageJson(*state)) << "\"";
      return 0;
    }
    // Marks the state no longer live when this scope ends, whether the callback returns or throws.
    struct EndOfLife {
      InputParser::State& s;
      ~EndOfLife() { s.live.store(false, std::memory_order_release); }
    } end{*state};
    try {
      InputParser parser(state);
      callback(parser);
    } catch (...) {
      endIfForked();
      // The message was counted by deliver, so a failed callback is uncounted before the exception
      // reaches the handlers below, which log it with the payload dump.
      table_.undeliver(channel);
      throw;
    }
    endIfForked();
    return 0;
  } catch (const PeerJsonError& e) {
    RTDE_LOG(LogError) << "RTDE parse_error: " << escaped(e.what());
    RTDE_LOG(LogError) << boundedDump(data, len);
  } catch (const json::parse_error& e) {
    RTDE_LOG(LogError) << "RTDE parse_error: " << escaped(e.what());
    RTDE_LOG(LogError) << boundedDump(data, len);
  } catch (const json::type_error& e) {
    RTDE_LOG(LogError) << "RTDE type_error: " << escaped(e.what());
    RTDE_LOG(LogError) << boundedDump(data, len);
  } catch (const KivoException& e) {
    RTDE_LOG(LogError) << "RTDE user throw: " << escaped(e.what());
    RTDE_LOG(LogError) << boundedDump(data, len);
  } catch (const std::exception& e) {
    RTDE_LOG(LogError) << "RTDE unknown error: " << escaped(e.what());
  } catch (...) {
    RTDE_LOG(LogError) << "RTDE unknown error: Unkown exception";
  }
  // Every caught error ends here; only a delivered, successful message returns 0.
  return -1;
}

void ConnectorRtdeTcp::armHeartbeat() {
  heartbeatTimer_.expires_after(timings_.heartbeat);
  // The error code is ignored, so the timer re-arms itself even after a cancelled wait.
  heartbeatTimer_.async_wait([this](const asio::error_code&) {
    endIfForked();
    try {
      // idleTicks_ is zeroed by every read completion, so a heartbeat goes out on the third tick
      // in a row without one: the counter reads 0, 1, then 2, which sends.
      if (idleTicks_++ >= 2) sendHeartbeat();
    } catch (...) {
      RTDE_LOG(LogError) << "RTDE unknown error: Unkown exception";
    }
    armHeartbeat();
  });
}

void ConnectorRtdeTcp::sendHeartbeat() {
  std::error_code ec;
  std::shared_ptr<StreamConn> conn;
  {
    // A publish that is writing now, or a frame's rest still going out, carries data anyway.
    std::unique_lock<TimedLock> write(writeGate_, std::try_to_lock);
    // A heartbeat written while unsent_ holds a frame's rest would land inside that frame; one
    // skipped tick is harmless since the next tries again.
    if (!write || !unsent_.empty()) return;
    conn = currentConn();
    if (!conn) return;
    size_t written = 0;
    // A deadline of now means the heartbeat never waits for socket room; if none of it fits it is
    // simply dropped.
    ec = sendAll(conn->socket.native_handle(), kHeartbeat, kHeartbeatSize, Clock::now(), written);
    if (ec == std::errc::timed_out) {
      ec.clear();
      // Part of the heartbeat went out, so its rest must follow, or the stream would be out of
      // step.
      if (written > 0) handOffLocked(conn, kHeartbeat + written, kHeartbeatSize - written);
    }
  }
  if (ec) {
    RTDE_LOG(LogError) << "RTDE send failed: " << ec.message();
    // disconnectFrom takes connMutex_ before writeGate_, so it runs only after the gate is
    // released here.
    disconnectFrom(conn.get());
  }
}

void ConnectorRtdeTcp::handOffLocked(const std::shared_ptr<StreamConn>& conn, const char* rest, size_t len) {
  const bool idle = unsent_.empty();
  unsent_.append(rest, len);
  // Only the hand-off that finds unsent_ empty arms a write wait; later ones append to the rest
  // that wait will flush.
  if (!idle) return;  // the flush already waits for room
  std::lock_guard<std::mutex> lock(sockMutex_);
  // A replaced or closed connection gets no wait; its bytes stay in unsent_ until connect or
  // disconnect clears them.
  if (conn != conn_ || conn->closed) return;
  conn->socket.async_wait(asio::socket_base::wait_write,
                          [this, conn](const asio::error_code& ec) { flushUnsent(conn, ec); });
}

void ConnectorRtdeTcp::flushUnsent(const std::shared_ptr<StreamConn>& conn, const asio::error_code& waitError) {
  endIfForked();
  if (waitError) return;  // cancelled by a disconnect, which also dropped the rest
  std::error_code ec;
  {
    std::lock_guard<TimedLock> write(writeGate_);
    // A rest belonging to an older connection is never written to a newer one.
    if (unsent_.empty() || currentConn() != conn) return;
    size_t written = 0;
    ec = sendAll(conn->socket.native_handle(), unsent_.data(), unsent_.size(), Clock::now(), written);
    // Only the written bytes are removed: 300 pending with 120 written leaves 180, and the wait
    // below is armed again for those.
    unsent_.erase(0, written);
    if (ec == std::errc::timed_out) {
      ec.clear();
      std::lock_guard<std::mutex> lock(sockMutex_);
      if (conn == conn_ && !conn->closed)
        conn->socket.async_wait(asio::socket_base::wait_write,
                                [this, conn](const asio::error_code& e) { flushUnsent(conn, e); });
    }
  }
  if (ec) {
    RTDE_LOG(LogError) << "RTDE send failed: " << ec.message();
    disconnectFrom(conn.get());
  }
}

void ConnectorRtdeTcp::armRateCheck() {
  rateTimer_.expires_after(timings_.rateWindow);
  // Like the heartbeat, this re-arms regardless of the wait's error code.
  rateTimer_.async_wait([this](const asio::error_code&) {
    endIfForked();
    try {
      checkReceiveRate();
    } catch (...) {
      RTDE_LOG(LogError) << "RTDE unknown error: Unkown exception";
    }
    armRateCheck();
  });
}

void ConnectorRtdeTcp::checkReceiveRate() {
  // The window in seconds, e.g. a rateWindow of 2000 ms gives 2.0; warnings are logged after the
  // table's lock is released.
  const double window = std::chrono::duration<double>(timings_.rateWindow).count();
  for (const auto& w : table_.checkRates(window)) RTDE_LOG(LogWarning) << w;
}

// ---- connection ----

int ConnectorRtdeTcp::connect(const std::string& ip, int port) {
  LogAfterLock<TimedLock> conn(connMutex_);
  // Returns 1 when already connected, -1 on any failure and 0 once the new connection is current.
  if (connected_) {
    RTDE_LOG(LogWarning) << "RTDE client already connected";
    return 1;
  }
  {
    std::lock_guard<TimedLock> write(writeGate_);
    // Any rest of a frame belongs to the old stream and must not reach the new one.
    unsent_.clear();
    std::lock_guard<std::mutex> lock(sockMutex_);
    closeConnLocked();
  }

  auto next = std::make_shared<Conn>(io_);
  const std::string openFailure = openConn(*next, true);
  if (!openFailure.empty()) {
    RTDE_LOG(LogError) << "RTDE client connect info FAILED: " << openFailure;
    return -1;
  }
  const int fd = next->socket.native_handle();
  // A waker that cannot begin (for instance after shutdown closed it) is treated as a cancelled
  // connect.
  if (!connectWaker_.begin(fd)) {
    RTDE_LOG(LogError) << "RTDE client connect info FAILED: " << connectFailureText(std::make_error_code(std::errc::operation_canceled));
    return -1;
  }
  const ConnectAttemptEnd attempt{connectWaker_};
  const asio::error_code ec = next->connect(ip, port, connectWaker_);
  if (ec) {
    RTDE_LOG(LogError) << "RTDE client connect info FAILED: " << connectFailureText(ec);
    return -1;
  }

  // Connect information: a JSON object followed by "\n\n", read within a time and size bound.
  std::string data;
  size_t end = std::string::npos;
  const auto deadline = Clock::now() + timings_.connectInfo;
  std::array<char, 4096> chunk;
  std::string failure;
  while (end == std::string::npos) {
    std::error_code rec;
    // The wait can be interrupted by disconnect through the waker; a negative count is an error or
    // the deadline, zero is end of stream.
    const long n = recvSome(fd, chunk.data(), chunk.size(), deadline, rec, WaitKind::Interruptible);
    if (n < 0) {
      failure = rec == std::errc::timed_out ? "no connect information within " +
                                                  std::to_string(timings_.connectInfo.count()) + " ms"
                                            : rec.message();
      break;
    }
    if (n == 0) {
      failure = eofMessage();
      break;
    }
    // Searching resumes two bytes before the old end, so a terminator split across reads is still
    // found: data ending in "}\n" at 98–99 followed by a chunk starting "\n" matches at 98.
    const size_t from = data.size() >= 2 ? data.size() - 2 : 0;
    data.append(chunk.data(), static_cast<size_t>(n));
    const size_t at = data.find("}\n\n", from);
    if (at != std::string::npos) {
      // end includes the terminator, so what follows it is the start of the framed stream.
      end = at + 3;
    } else if (data.size() > kMaxConnectInfo) {
      failure = "connect information longer than " + std::to_string(kMaxConnectInfo) + " bytes";
      break;
    }
  }
  if (end == std::string::npos) {
    // A wake-up explains the failure better than the error it caused, so its text replaces the
    // read error.
    if (connectWaker_.woken()) failure = connectFailureText(std::make_error_code(std::errc::operation_canceled));
    RTDE_LOG(LogError) << "RTDE client recv connect info FAILED: " << failure;
    return -1;
  }

  // A parse or type error in the connect information is thrown to the caller of connect.
  const json info = parsePeerJson(data.data(), end);
  const json& protocol = member(info, "protocol");
  // protocol must be a string, though its value is not kept.
  if (!protocol.is_string())
    throw json::type_error::create(302, std::string("type must be string, but is ") + protocol.type_name(), &protocol);
  const int version = jsonrpc_client::toInt(member(info, "version"));
  auto input = nameMap(member(info, "input"));
  auto output = nameMap(member(info, "output"));

  next->leftover = data.substr(end);
  // The parser's third argument is unused; every frame payload goes to onFrame.
  next->parser.reset(new FrameParser(
      [this](char* payload, unsigned long n, char) { return onFrame(payload, n); }, kMaxFramePayload));
  // connMutex_ can be taken again by the thread holding it, so a nested connect may have succeeded
  // during the wait above.
  if (connected_) {  // connected meanwhile by a call made inside this one's wait (a signal handler)
    RTDE_LOG(LogWarning) << "RTDE client already connected";
    return 1;
  }
  if (connectWaker_.end()) {  // woken after the connect information arrived
    RTDE_LOG(LogError) << "RTDE client connect info FAILED: " << connectFailureText(std::make_error_code(std::errc::operation_canceled));
    return -1;
  }
  // The maps are stored before the connection is published and connected_ set, so anyone who sees
  // connected_ also sees them.
  table_.setConnectInfo(version, std::move(input), std::move(output));
  {
    std::lock_guard<std::mutex> lock(sockMutex_);
    conn_ = std::move(next);
  }
  readErrors_ = 0;
  connected_ = true;
  return 0;
}

int ConnectorRtdeTcp::disconnect() {
  if (!ownedHere()) return 0;
  // Wakes a connect waiting on the stream so it releases connMutex_ that disconnectFrom needs.
  connectWaker_.wake();  // a connect in progress ends at once and gives the lock up
  return disconnectFrom(nullptr);
}

int ConnectorRtdeTcp::disconnectFrom(const StreamConn* expected) {
  if (!ownedHere()) return 0;  // the connection is the maker's
  int result;
  {
    LogAfterLock<TimedLock> conn(connMutex_);
    if (!connected_) return 0;
    asio::error_code ec;
    {
      std::lock_guard<TimedLock> write(writeGate_);
      // With expected, the receive thread closes only the connection it saw fail; a replacement
      // stays open.
      if (!closeCurrent(expected, ec)) return 0;  // a newer connection stays
      unsent_.clear();
    }
    // Recipes, maps, subscriptions and counts all go, so they must be made again after the next
    // connect.
    table_.reset();
    result = finishDisconnect(ec);
  }
  // Reported only after connMutex_ is released; the early returns above report nothing.
  reportConnection(false);
  return result;
}

int ConnectorRtdeTcp::login() {
  {
    LogAfterLock<TimedLock> conn(connMutex_);
    if (!connected_) return -1;
    // Login is started under connMutex_ but waited for outside it, so a disconnect can proceed
    // during the wait.
    beginLogin();
  }
  if (!awaitLogin(timings_.login)) return -1;
  RTDE_LOG(LogInfo) << "RTDE client login succeed.";
  return 0;
}

int ConnectorRtdeTcp::logout() {
  // The stream stays open; frames that arrive afterwards are dropped by onFrame.
  logined_ = false;
  wakeThread();
  return 0;
}

// ---- channel state ----

int ConnectorRtdeTcp::getProtocolVersion() { return table_.version(); }
// Each getter returns a copy taken under the table's lock.
std::map<std::string, int> ConnectorRtdeTcp::getInputMaps() { return table_.inputMap(); }
std::map<std::string, int> ConnectorRtdeTcp::getOutputMaps() { return table_.outputMap(); }
std::unordered_map<int, RtdeRecipe> ConnectorRtdeTcp::getRegisteredInputRecipe() { return table_.inputRecipes(); }
std::unordered_map<int, RtdeRecipe> ConnectorRtdeTcp::getRegisteredOutputRecipe() { return table_.outputRecipes(); }

// Returns the channel id on success, -2 when the direction's pool is empty, -1 otherwise.
int ConnectorRtdeTcp::setTopic(bool toServer, const std::vector<std::string>& names, double frequency, int channel) {
  if (!hasConnected()) {
    RTDE_LOG(LogError) << "setTopic: RTDE client has not connected";
    return -1;
  }
  if (!logined_) {
    RTDE_LOG(LogError) << "setTopic: RTDE client has not logined";
    return -1;
  }
  // A frequency that is not finite would go out as a CBOR float the controller cannot use.
  if (!std::isfinite(frequency)) {
    RTDE_LOG(LogError) << "setTopic: frequency " << frequency << " is not a finite number";
    return -1;
  }
  const ChannelTable::Topic topic = table_.registerTopic(toServer, names, frequency, channel);
  if (topic.result == ChannelTable::Topic::Result::MissingName) {
    RTDE_LOG(LogError) << "Cannot find " << clipped(topic.missing) << " in input/output map";
    RTDE_LOG(LogError) << "Check recipe FAILED";
    return -1;
  }
  if (topic.result == ChannelTable::Topic::Result::Exhausted) {
    RTDE_LOG(LogError) << (toServer ? "setTopic: Run out of input chanels." : "setTopic: Run out of Output chanels.");
    return -2;
  }
  const RtdeRecipe& recipe = topic.recipe;
  // Recipes are announced on kRecipeChannel as one message carrying the stored recipe.
  const json message = buildMessage(kRecipeChannel, [&recipe](OutputBuilder& b) { b.push(recipe); });
  std::vector<uint8_t> payload;
  if (!encodeForFrame(message, payload)) {
    // Nothing reached the controller: the id and the recipe are not in use.
    table_.unregisterTopic(topic);
    return -1;
  }
  // A failed write keeps both: the announcement may have reached the controller.
  if (sendPayload(payload) != 0) return -1;
  return recipe.chanel;
}

// Returns 1 when not connected or not logged in, unlike setTopic's -1.
int ConnectorRtdeTcp::removeTopic(bool toServer, int channel) {
  if (!hasConnected()) {
    RTDE_LOG(LogError) << "RTDE client has not connected";
    return 1;
  }
  if (!logined_) {
    RTDE_LOG(LogError) << "RTDE client has not logined";
    return 1;
  }
  // The table forgets the channel before the withdrawal is sent, and the send result is not
  // checked: 0 is returned either way.
  table_.removeTopic(toServer, channel);
  // The withdrawal is a recipe built from direction and channel with the remaining values zero or
  // empty.
  const RtdeRecipe withdrawn{toServer, channel, 0.0, 0, {}};
  sendMessage(buildMessage(kRecipeChannel, [&withdrawn](OutputBuilder& b) { b.push(withdrawn); }));
  return 0;
}

int ConnectorRtdeTcp::subscribe(int channel, SubscribeCallback callback) {
  // Works without a connection; the subscription lasts until the next disconnect resets the table.
  table_.subscribe(channel, std::move(callback));
  return 0;
}

int ConnectorRtdeTcp::publish(int channel, const PublishCallback& callback) {
  if (!hasConnected()) {
    RTDE_LOG(LogError) << "publish: RTDE client has not connected";
    return -1;
  }
  if (!logined_) {
    RTDE_LOG(LogError) << "publish: RTDE client has not logined";
    return -1;
  }
  // An empty callback cannot build a message and is refused.
  if (!callback) return -1;
  return sendMessage(buildMessage(channel, callback));
}

bool ConnectorRtdeTcp::encodeForFrame(const json& message, std::vector<uint8_t>& payload) {
  RTDE_LOG(LogInfo) << "publish " << logText(message);
  payload = encodeMessage(message);
  // Frames are written with type 0 in sendPayload, so this is the largest payload one frame can
  // carry.
  if (payload.size() <= kMaxType0Payload) return true;
  RTDE_LOG(LogError) << "RTDE send failed: message of " << payload.size() << " bytes exceeds the frame limit of "
                     << kMaxType0Payload << " bytes";
  return false;
}

int ConnectorRtdeTcp::sendMessage(const json& message) {
  std::vector<uint8_t> payload;
  return encodeForFrame(message, payload) ? sendPayload(payload) : -1;
}

int ConnectorRtdeTcp::sendPayload(const std::vector<uint8_t>& payload) {
  if (!logined_) {
    RTDE_LOG(LogError) << "RTDE send failed because client has not logined yet";
    return -1;
  }
  // The frame is built before the gate is taken, keeping the time under writeGate_ to the write
  // itself.
  const std::vector<char> frame = writeFrame(reinterpret_cast<const char*>(payload.data()), payload.size(), 0);
  // One deadline covers both the wait for the gate and the writes.
  const auto deadline = Clock::now() + timings_.publish;
  std::error_code ec;
  bool timedOut = false;
  std::shared_ptr<StreamConn> conn;
  {
    // Every holder of the gate writes with a deadline, so this wait stays within the bound.
    std::unique_lock<TimedLock> write(writeGate_, std::defer_lock);
    if (!write.try_lock_until(deadline)) {
      timedOut = true;
    } else if (!(conn = currentConn())) {
      ec = asio::error::not_connected;
    } else {
      const int fd = conn->socket.native_handle();
      size_t written = 0;
      // An earlier frame's rest goes first so frames reach the peer whole and in order.
      if (!unsent_.empty()) {  // the rest of an earlier frame goes first
        ec = sendAll(fd, unsent_.data(), unsent_.size(), deadline, written);
        unsent_.erase(0, written);
      }
      if (!ec) ec = sendAll(fd, frame.data(), frame.size(), deadline, written);
      if (ec == std::errc::timed_out) {
        timedOut = true;
        ec.clear();
        // A frame once started is finished, or the stream would be out of step: the receive
        // thread writes its rest as the socket takes it; a frame not started is dropped.
        if (unsent_.empty() && written > 0) handOffLocked(conn, frame.data() + written, frame.size() - written);
      }
    }
  }
  if (ec) {
    RTDE_LOG(LogError) << "RTDE send failed: " << ec.message();
    // A real write error ends the connection, outside the gate, since disconnectFrom takes
    // connMutex_ first.
    disconnectFrom(conn.get());
    return -1;
  }
  // A timeout returns -1 but keeps the connection; any started frame is finished by the receive
  // thread.
  if (timedOut) {
    RTDE_LOG(LogError) << "RTDE send TIMEOUT";
    return -1;
  }
  return 0;
}
#undef RTDE_LOG

}  // namespace rtde
}  // namespace zarn
