#include "connector_asio/connector_asio.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

#include "rpc/log.h"
#include "rpc/login_digest.h"
#include "rpc/peer_json.h"
#include "zarn/common_interface/error_stack.h"

namespace zarn {
namespace kivo_sdk {

using common_interface::KivoException;

namespace {

constexpr const char* kLogFile = "connector_asio.h";
constexpr const char kLoginPrefix[] = "__login__";
constexpr const char kServerLoggingPrefix[] = "__enable_server_logging__";
constexpr auto kLockWait = std::chrono::milliseconds(100);

bool startsWith(const char* data, size_t len, const std::string& prefix) {
  return len >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data);
}

bool endsWith(const char* data, size_t len, const std::string& suffix) {
  return len >= suffix.size() && std::equal(suffix.begin(), suffix.end(), data + len - suffix.size());
}

// Login messages carry the user and a replayable digest: they never reach texts or logs.
std::string redacted(const std::string& request) {
  if (startsWith(request.data(), request.size(), kLoginPrefix)) return std::string(kLoginPrefix) + "<redacted>";
  return request;
}

void setIntOption(int fd, int level, int name, int value) {
  ::setsockopt(fd, level, name, &value, sizeof(value));
}

}  // namespace

ConnectorAsio::ConnectorAsio() : parser_({}, kMaxReplyBytes) {}

ConnectorAsio::~ConnectorAsio() {
  std::error_code ec;
  if (socket_) socket_->close(ec);
  socket_.reset();
  io_.reset();
}

void ConnectorAsio::setLogHandler(const LogHandler& handler) {
  if (!handler) return;
  std::lock_guard<std::mutex> lock(handlersMutex_);
  logHandler_ = handler;
}

LogHandler ConnectorAsio::getLogHandler() {
  std::lock_guard<std::mutex> lock(handlersMutex_);
  return logHandler_;
}

int ConnectorAsio::setEventHandler(const std::function<void(int)>& handler) {
  std::lock_guard<std::mutex> lock(handlersMutex_);
  eventHandler_ = handler;
  return 0;
}

void ConnectorAsio::notifyDropped() {
  std::function<void(int)> handler;
  {
    std::lock_guard<std::mutex> lock(handlersMutex_);
    handler = eventHandler_;
  }
  if (handler) handler(1);
}

int ConnectorAsio::setRequestTimeout(int ms) {
  if (ms > 0) timeoutMs_ = ms;
  return 0;
}

void ConnectorAsio::setLastRequest(const std::string& request) {
  std::lock_guard<std::mutex> lock(lastRequestMutex_);
  if (startsWith(request.data(), request.size(), kLoginPrefix))
    lastRequest_ = redacted(request);
  else
    lastRequest_.assign(request);
}

std::string ConnectorAsio::requestText() const { return currentRequest_ ? redacted(*currentRequest_) : std::string(); }

std::string ConnectorAsio::lastRequestCopy() {
  std::lock_guard<std::mutex> lock(lastRequestMutex_);
  return lastRequest_;
}

void ConnectorAsio::setQuickAck() {
  if (tcp_ && socket_ && socket_->is_open()) setIntOption(socket_->native_handle(), IPPROTO_TCP, TCP_QUICKACK, 1);
}


int ConnectorAsio::connect(const std::string& ip, int port) {
  std::lock_guard<std::recursive_timed_mutex> lock(mutex_);
  const std::string target = ip + ":" + std::to_string(port);
  if (socket_) {
    std::error_code ignored;
    if (socket_->is_open()) socket_->close(ignored);
    ZARN_LOG_AS(getLogHandler(), LogDebug, kLogFile) << "Disconnect before connect to " << target;
    socket_.reset();
  }
  io_ = std::make_shared<asio::io_context>();
  socket_ = std::make_shared<Socket>(*io_);
  parser_.reset();

  asio::generic::stream_protocol::endpoint endpoint;
  tcp_ = !(port == 0 && !ip.empty() && ip[0] == '/');
  if (!tcp_) {
    socket_->open(asio::generic::stream_protocol(AF_UNIX, 0));
    endpoint = asio::local::stream_protocol::endpoint(ip);
  } else {
    socket_->open(asio::generic::stream_protocol(AF_INET, IPPROTO_TCP));
    socket_->set_option(asio::socket_base::keep_alive(true));
    socket_->set_option(asio::ip::tcp::no_delay(true));
    const int fd = socket_->native_handle();
    setIntOption(fd, IPPROTO_TCP, TCP_SYNCNT, 2);
    timeval tenSeconds{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tenSeconds, sizeof(tenSeconds));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tenSeconds, sizeof(tenSeconds));
    endpoint = asio::ip::tcp::endpoint(asio::ip::make_address(ip), static_cast<uint16_t>(port));
  }

  std::error_code ec;
  socket_->connect(endpoint, ec);
  if (ec) {
    ZARN_LOG_AS(getLogHandler(), LogError, kLogFile) << "Connect to " << target << " FAILED: " << ec.message();
    return -static_cast<int>(common_interface::KIVO_CONN_REFUSED);
  }
  socket_->non_blocking(true);
  ZARN_LOG_AS(getLogHandler(), LogInfo, kLogFile) << "Connect to " << target;
  connected_ = true;
  return 0;
}

int ConnectorAsio::login(const std::string& user, const std::string& password) {
  if (!connected_) return 0;
  if (user.find('\n') != std::string::npos) {
    ZARN_LOG_AS(getLogHandler(), LogWarning, kLogFile) << "login refused: the user name contains a line feed";
    return -static_cast<int>(common_interface::KIVO_INVL_ARGUMENT);
  }
  logined_ = true;
  loginFailed_ = false;
  const std::string message = std::string(kLoginPrefix) + "\n" + user + "\n" + loginDigest(password) + "\n" +
                              kInterfaceVersionText + "\n";
  try {
    Send(message);
  } catch (const std::exception& e) {
    ZARN_LOG_AS(getLogHandler(), LogWarning, kLogFile) << "login Send exception: " << e.what();
  } catch (...) {
  }
  if (loginFailed_) {
    logined_ = false;
    return -static_cast<int>(common_interface::KIVO_NO_ACCESS);
  }
  ZARN_LOG_AS(getLogHandler(), LogInfo, kLogFile) << "RPC Client login";
  return 0;
}

int ConnectorAsio::logout() {
  logined_ = false;
  ZARN_LOG_AS(getLogHandler(), LogInfo, kLogFile) << "RPC Client logout";
  return 0;
}

std::error_code ConnectorAsio::dropConnection() {
  std::error_code ec;
  if (socket_) socket_->close(ec);
  socket_.reset();
  connected_ = false;
  logined_ = false;
  return ec;
}

int ConnectorAsio::disconnect() {
  std::error_code ec;
  {
    // Waits for a running exchange to end: exchanges are bounded by their time-out.
    std::lock_guard<std::recursive_timed_mutex> lock(mutex_);
    if (!connected_) return 0;
    ec = dropConnection();
  }
  if (ec) return -1;
  ZARN_LOG_AS(getLogHandler(), LogInfo, kLogFile) << "RPC client disconnected.";
  notifyDropped();
  return 0;
}

bool ConnectorAsio::hasConnected() {
  std::unique_lock<std::recursive_timed_mutex> lock(mutex_, std::defer_lock);
  // While another thread's exchange runs, the socket is in use: report the flag only.
  if (!lock.try_lock_for(kLockWait)) return connected_;
  if (!connected_ || !socket_) return false;

  // Peek so that a waiting reply keeps all its bytes (the socket is non-blocking).
  char byte;
  std::error_code ec;
  socket_->receive(asio::buffer(&byte, 1), asio::socket_base::message_peek, ec);
  if (ec && ec != asio::error::would_block) {
    ZARN_LOG_AS(getLogHandler(), LogDebug, kLogFile) << "Check connection with server FAILED: " << ec.message();
    dropConnection();
    lock.unlock();
    notifyDropped();
    return false;
  }
  return true;
}

std::string ConnectorAsio::Send(const std::string& request) {
  std::unique_lock<std::recursive_timed_mutex> lock(mutex_, std::defer_lock);
  const bool locked = lock.try_lock_for(kLockWait);
  if (!connected_) {
    logined_ = false;
    throw KivoException(-1, "RPC client has not connected");
  }
  if (!skipLoginCheck_ && !logined_) throw KivoException(-2, "RPC client has not logined");
  if (!locked) throw KivoException(-4, "RPC client is busy(" + lastRequestCopy() + ")");
  if (!socket_) {
    connected_ = false;
    logined_ = false;
    throw KivoException(-3, "RPC client socket has not open");
  }

  setLastRequest(request);
  currentRequest_ = &request;
  requestControl_.clear();
  for (const char* prefix : {kLoginPrefix, kServerLoggingPrefix})
    if (startsWith(request.data(), request.size(), prefix)) requestControl_ = prefix;
  if (requestControl_.empty()) rememberRequestId(request);
  parser_.reset();

  writeFrameInto(frame_, request.data(), request.size(), 1);

  replyText_.clear();
  replyResult_.reset();

  // The exchange runs until the reply, an error or the deadline (saturating at the clock's end).
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto timeout = std::chrono::milliseconds(timeoutMs_.load());
  const auto deadline = timeout > Clock::time_point::max() - start ? Clock::time_point::max() : start + timeout;
  auto timedOut = [&] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return KivoException(-6, "RPC request timeout. request: " + requestText() + " timer ec:Success time: " +
                                 std::to_string(ms) + " ms");
  };

  for (size_t sent = 0; sent < frame_.size();) {
    std::error_code ec;
    sent += socket_->write_some(asio::buffer(frame_) + sent, ec);
    if (ec == asio::error::would_block) {
      if (waitFor(POLLOUT, deadline)) continue;
      disconnect();  // a frame cut short leaves the stream unusable
      throw timedOut();
    }
    if (ec) {
      disconnect();
      throw KivoException(-5, "RPC send failed: " + ec.message());
    }
  }

  bool ended = false;  // after the peer ends the stream only the deadline ends the exchange
  while (!replyResult_) {
    setQuickAck();
    if (ended) {
      std::this_thread::sleep_until(deadline);
      throw timedOut();
    }
    if (!waitFor(POLLIN, deadline)) throw timedOut();
    std::error_code ec;
    const size_t n = socket_->read_some(asio::buffer(buffer_), ec);
    if (ec == asio::error::would_block) continue;
    if (ec == asio::error::eof) {
      ended = true;
      continue;
    }
    if (ec) {
      disconnect();
      throw KivoException(-7, "RPC client recv package failed: " + ec.message());
    }
    parser_.parse(buffer_.data(), n, [this](char* p, unsigned long len, char) { return onReply(p, len) ? 1 : 0; });
    if (parser_.takeOversizeCount() > 0 && !replyResult_) replyResult_ = std::make_error_code(std::errc::message_size);
    if (!replyResult_) ZARN_LOG_AS(getLogHandler(), LogDebug, kLogFile) << "Read more ...";
  }
  if (*replyResult_)
    throw KivoException(-7, "RPC read failed. request: " + requestText() + " error: " + replyResult_->message());
  return replyText_;
}

bool ConnectorAsio::waitFor(short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    pollfd target{socket_->native_handle(), events, 0};
    const int r = ::poll(&target, 1, ms > INT_MAX ? INT_MAX : static_cast<int>(ms));
    if (r > 0) return true;  // ready, or an error the next read or write reports
    if (r < 0 && errno != EINTR) return true;
  }
}

bool ConnectorAsio::replyIdDiffers(const char* payload, size_t len) const {
  // Replies normally start with their string id: compare it without parsing the rest
  // (the JSON-RPC client parses the whole reply anyway).
  static const std::string kHead = R"({"id":")";
  if (startsWith(payload, len, kHead)) {
    const char* begin = payload + kHead.size() - 1;
    const char* end = std::find(begin + 1, payload + len, '"');
    if (end != payload + len && std::find(begin + 1, end, '\\') == end)
      return std::string(begin, end + 1) != requestId_;
  }
  const auto reply = parsePeerJson(payload, len);
  if (!reply.is_object()) return false;
  auto id = reply.find("id");
  return id != reply.end() && id->dump() != requestId_;
}

void ConnectorAsio::rememberRequestId(const std::string& request) {
  requestIsJson_ = false;
  requestId_.clear();
  // Requests written by the JSON-RPC client start with their string id: read it directly.
  static const std::string kHead = R"({"id":")";
  if (startsWith(request.data(), request.size(), kHead)) {
    const size_t end = request.find('"', kHead.size());
    if (end != std::string::npos && request.find('\\', kHead.size()) > end) {
      requestIsJson_ = true;
      requestId_.assign(request, kHead.size() - 1, end - kHead.size() + 2);
      return;
    }
  }
  try {
    const auto parsed = parsePeerJson(request);
    requestIsJson_ = true;
    if (parsed.is_object() && parsed.contains("id")) requestId_ = parsed["id"].dump();
  } catch (const PeerJsonError&) {
  }
}

bool ConnectorAsio::onReply(const char* payload, size_t len) {
  if (replyResult_) return true;  // a reply was already accepted in this read
  if (!requestControl_.empty()) {
    // A control request accepts only the control reply of its own kind.
    if (!startsWith(payload, len, requestControl_)) return true;
    if (requestControl_ == kLoginPrefix && !endsWith(payload, len, "SUCCEED") && endsWith(payload, len, "FAILED")) {
      ZARN_LOG_AS(getLogHandler(), LogWarning, kLogFile) << "login failed";
      loginFailed_ = true;
    }
  } else {
    if (len == 0 || startsWith(payload, len, kLoginPrefix) || startsWith(payload, len, kServerLoggingPrefix))
      return true;
    if (!requestIsJson_) {
      parsePeerJson(payload, len);  // a reply that is not JSON fails as such
      throw PeerJsonError("reply to a request that is not JSON");
    }
    if (replyIdDiffers(payload, len)) {
      ZARN_LOG_AS(getLogHandler(), LogDebug, kLogFile)
          << "JsonRPC id unmatch request: " << requestText() << " reply: " << std::string(payload, len);
      return true;
    }
  }
  replyResult_ = std::error_code();
  replyText_.assign(payload, len);
  return false;
}

}  // namespace kivo_sdk
}  // namespace zarn
