#include "connector_asio/connector_asio.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "log/log.h"
#include "rpc/login_digest.h"
#include "rpc/peer_json.h"
#include "transport/standard_descriptors.h"
#include "transport/stream_socket.h"
#include "transport/text.h"
#include "transport/wait_interrupt.h"
#include "zarn/common_interface/error_stack.h"

namespace zarn {
namespace kivo_sdk {

using common_interface::KivoException;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kConnectorLogFile = "connector_asio.h";
constexpr char kLoginPrefix[] = "__login__";
constexpr char kServerLoggingPrefix[] = "__enable_server_logging__";
constexpr auto kLockWait = std::chrono::milliseconds(100);

bool hasPrefix(const char* data, size_t len, const char* prefix) {
  return startsWith(data, len, prefix, std::strlen(prefix));
}

// Login messages carry the user and a replayable digest: they never reach texts or logs.
void assignQuoted(std::string& out, const std::string& request) {
  if (hasPrefix(request.data(), request.size(), kLoginPrefix))
    out.assign(std::string(kLoginPrefix) + "<redacted>");
  else
    assignClipped(out, request.data(), request.size());
}

// Closes a descriptor unless released (connect's failure paths).
struct FdGuard {
  int fd;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

// Connects a local stream socket within `deadline`. A listener whose queue is full makes the
// connect wait for room, which a shutdown does not end: it waits in slices, each bounded by
// the send time-out, between which a wake, an interrupt or the deadline ends it.
std::error_code connectLocal(int fd, const sockaddr* addr, socklen_t len, SteadyTime deadline, ConnectWaker& waker) {
  struct RestoreSendTimeout {
    int fd;
    ~RestoreSendTimeout() { setSendTimeoutUnchecked(fd, 0); }
  } restore{fd};
  for (;;) {
    if (waker.woken()) return std::make_error_code(std::errc::operation_canceled);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::make_error_code(std::errc::timed_out);
    setSendTimeoutUnchecked(fd, static_cast<int>(std::min(left, kInterruptSlice).count()));
    if (::connect(fd, addr, len) == 0) return {};
    if (errno == EISCONN) return {};
    if (errno != EAGAIN && errno != EINTR) return std::error_code(errno, std::system_category());
    checkInterrupt();
  }
}

}  // namespace

ConnectorAsio::ConnectorAsio()
    : parser_({}, kMaxReplyBytes, FrameParser::Oversize::Skip),
      onFrame_([this](char* p, unsigned long len, char) { return onReply(p, len) ? 1 : 0; }),
      buffer_(kReceiveBufferBytes) {}

ConnectorAsio::~ConnectorAsio() {
  if (fd_ < 0) return;
  if (inherited()) {
    ::close(fd_);  // the child's copy only: the connection stays the maker's
  } else {
    shutdownAndClose(fd_);
  }
}

void ConnectorAsio::setLogHandler(const LogHandler& handler) {
  if (!handler) return;
  LogHandler old = handler;  // the old handler, destroyed outside the lock: its destructor may log here
  std::lock_guard<std::mutex> lock(handlersMutex_);
  old.swap(logHandler_);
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

void ConnectorAsio::reportDropped() {
  ZARN_LOG_AS(getLogHandler(), LogInfo, kConnectorLogFile) << "RPC client disconnected.";
  notifyDropped();
}

int ConnectorAsio::setRequestTimeout(int ms) {
  if (ms > 0) timeoutMs_ = ms;
  return 0;
}

void ConnectorAsio::setLastRequest(const std::string& request) {
  std::lock_guard<std::mutex> lock(lastRequestMutex_);
  assignQuoted(lastRequest_, request);
}

std::string ConnectorAsio::requestText() const {
  std::string text;
  if (currentRequest_) assignQuoted(text, *currentRequest_);
  return text;
}

std::string ConnectorAsio::lastRequestCopy() {
  std::lock_guard<std::mutex> lock(lastRequestMutex_);
  return lastRequest_;
}

int ConnectorAsio::connect(const std::string& ip, int port) {
  const std::string target = ip + ":" + std::to_string(port);
  LogAfterLock<TimedLock> lock(mutex_);
  bool hadSocket = false;
  {
    std::lock_guard<std::mutex> sock(sockMutex_);
    if (fd_ >= 0) {
      shutdownAndClose(fd_);
      fd_ = -1;
      hadSocket = true;
    }
    closing_ = false;
  }
  if (hadSocket) ZARN_LOG_AS(getLogHandler(), LogDebug, kConnectorLogFile) << "Disconnect before connect to " << escaped(target);
  parser_.reset();
  appliedTimeoutMs_ = -1;

  sockaddr_storage addr{};
  socklen_t addrLen = 0;
  tcp_ = !(port == 0 && !ip.empty() && ip[0] == '/');
  FdGuard fd{openStreamSocket(tcp_ ? AF_INET : AF_UNIX, tcp_ ? IPPROTO_TCP : 0)};
  SocketFault fault;
  if (fd.fd < 0) fault = {"open", std::error_code(errno, std::system_category())};
  if (!tcp_) {
    auto* un = reinterpret_cast<sockaddr_un*>(&addr);
    if (ip.size() >= sizeof(un->sun_path))
      throw std::system_error(std::make_error_code(std::errc::filename_too_long), addressText(ip));
    un->sun_family = AF_UNIX;
    std::memcpy(un->sun_path, ip.c_str(), ip.size() + 1);
    addrLen = sizeof(sockaddr_un);
  } else {
    if (!fault) fault = setTcpClientOptions(fd.fd, true);
    if (!fault) setSocketTimeoutsUnchecked(fd.fd, 10);
    const auto address = parseAddress(ip);
    const auto port16 = htons(static_cast<uint16_t>(port));
    if (address.is_v4()) {
      auto* in = reinterpret_cast<sockaddr_in*>(&addr);
      in->sin_family = AF_INET;
      in->sin_port = port16;
      const auto bytes = address.to_v4().to_bytes();
      std::memcpy(&in->sin_addr, bytes.data(), bytes.size());
      addrLen = sizeof(sockaddr_in);
    } else {  // refused by the IPv4 socket when connecting
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = port16;
      const auto bytes = address.to_v6().to_bytes();
      std::memcpy(&in6->sin6_addr, bytes.data(), bytes.size());
      addrLen = sizeof(sockaddr_in6);
    }
  }

  if (fault) {
    ZARN_LOG_AS(getLogHandler(), LogError, kConnectorLogFile) << "Connect to " << escaped(target) << " FAILED: "
                                                              << fault.text();
    return -static_cast<int>(common_interface::KIVO_CONN_REFUSED);
  }
  std::error_code ec = std::make_error_code(std::errc::operation_canceled);
  if (connectWaker_.begin(fd.fd)) {
    const ConnectAttemptEnd attempt{connectWaker_};
    const auto deadline = Clock::now() + kConnectTimeout;
    ec = tcp_ ? connectStream(fd.fd, &addr, addrLen, deadline, &connectWaker_)
              : connectLocal(fd.fd, reinterpret_cast<const sockaddr*>(&addr), addrLen, deadline, connectWaker_);
    // Published with the attempt's end under one lock: a disconnect finds either the attempt,
    // which it wakes, or the connection, which it closes.
    std::lock_guard<std::mutex> sock(sockMutex_);
    if (connectWaker_.end()) ec = std::make_error_code(std::errc::operation_canceled);
    if (!ec) {
      fd_ = fd.release();
      connected_ = true;
    }
  }
  if (ec) {
    ZARN_LOG_AS(getLogHandler(), LogError, kConnectorLogFile) << "Connect to " << escaped(target) << " FAILED: "
                                                     << connectFailureText(ec);
    return -static_cast<int>(common_interface::KIVO_CONN_REFUSED);
  }
  ZARN_LOG_AS(getLogHandler(), LogInfo, kConnectorLogFile) << "Connect to " << escaped(target);
  return 0;
}

int ConnectorAsio::login(const std::string& user, const std::string& password) {
  if (!connected_) return -1;  // no login happened: never reported as one
  if (user.find('\n') != std::string::npos) {
    ZARN_LOG_AS(getLogHandler(), LogWarning, kConnectorLogFile) << "login refused: the user name contains a line feed";
    return -static_cast<int>(common_interface::KIVO_INVL_ARGUMENT);
  }
  logined_ = true;
  const std::string message = std::string(kLoginPrefix) + "\n" + user + "\n" + loginDigest(password) + "\n" +
                              kInterfaceVersionText + "\n";
  // Any failure of the exchange is the login's result; a "FAILED" answer is a refusal.
  int result = 0;
  try {
    Send(message);
    if (loginFailed_) result = -static_cast<int>(common_interface::KIVO_NO_ACCESS);
  } catch (const WaitInterrupted&) {
    logined_ = false;
    throw;
  } catch (const KivoException& e) {
    ZARN_LOG_AS(getLogHandler(), LogWarning, kConnectorLogFile) << "login Send exception: " << e.what();
    result = e.code() < 0 ? e.code() : -static_cast<int>(common_interface::KIVO_NO_ACCESS);
  } catch (const std::exception& e) {
    ZARN_LOG_AS(getLogHandler(), LogWarning, kConnectorLogFile) << "login Send exception: " << e.what();
    result = -static_cast<int>(common_interface::KIVO_NO_ACCESS);
  } catch (...) {
    result = -static_cast<int>(common_interface::KIVO_NO_ACCESS);
  }
  if (result != 0) {
    logined_ = false;
    return result;
  }
  ZARN_LOG_AS(getLogHandler(), LogInfo, kConnectorLogFile) << "RPC Client login";
  return 0;
}

int ConnectorAsio::logout() {
  logined_ = false;
  ZARN_LOG_AS(getLogHandler(), LogInfo, kConnectorLogFile) << "RPC Client logout";
  return 0;
}

std::error_code ConnectorAsio::dropLocked() {
  std::error_code ec;
  if (fd_ >= 0 && shutdownAndClose(fd_) != 0) ec = std::error_code(errno, std::system_category());
  fd_ = -1;
  connected_ = false;
  logined_ = false;
  return ec;
}

void ConnectorAsio::endConnects() {
  if (!inherited()) connectWaker_.close();
}

int ConnectorAsio::disconnect() {
  {
    // Wakes a connect or an exchange running in another thread: it ends at once.
    std::lock_guard<std::mutex> sock(sockMutex_);
    connectWaker_.wake();
    if (!connected_) return 0;
    if (fd_ >= 0) {
      closing_ = true;
      ::shutdown(fd_, SHUT_RDWR);
    }
  }
  std::unique_lock<TimedLock> lock(mutex_, std::defer_lock);
  const bool locked = lock.try_lock_for(kLockWait);
  std::error_code ec;
  {
    std::lock_guard<std::mutex> sock(sockMutex_);
    if (!connected_) return 0;  // the exchange found the end first and reported it
    if (locked) {
      ec = dropLocked();
    } else {  // the running exchange closes the descriptor as it leaves
      connected_ = false;
      logined_ = false;
    }
  }
  if (locked) lock.unlock();
  if (ec) return -1;
  reportDropped();
  return 0;
}

bool ConnectorAsio::hasConnected() {
  LogHold hold;
  std::unique_lock<TimedLock> lock(mutex_, std::defer_lock);
  // While another thread's exchange runs, the socket is in use: report the flag only.
  if (!lock.try_lock_for(kLockWait)) return connected_;
  if (!connected_ || fd_ < 0) return false;
  std::error_code ec;
  if (peerAlive(fd_, ec)) return true;  // a peek: a waiting reply keeps all its bytes
  ZARN_LOG_AS(getLogHandler(), LogDebug, kConnectorLogFile) << "Check connection with server FAILED: " << ec.message();
  {
    std::lock_guard<std::mutex> sock(sockMutex_);
    dropLocked();
  }
  lock.unlock();
  hold.release();
  notifyDropped();
  return false;
}

size_t ConnectorAsio::retainedBufferBytes() {
  std::lock_guard<TimedLock> lock(mutex_);
  std::lock_guard<std::mutex> last(lastRequestMutex_);
  return buffer_.capacity() + frame_.capacity() + parser_.bufferCapacity() + requestId_.capacity() +
         lastRequest_.capacity();
}

void ConnectorAsio::releaseLargeBuffers() {
  if (frame_.capacity() > kKeptBufferBytes) std::vector<char>().swap(frame_);
  if (requestId_.capacity() > kKeptBufferBytes) std::string().swap(requestId_);
  parser_.releaseBuffer(kKeptBufferBytes);
}

std::string ConnectorAsio::Send(const std::string& request) {
  std::string reply;
  SendInto(request, reply);
  return reply;
}

void ConnectorAsio::SendInto(const std::string& request, std::string& reply) {
  // The one door of every remote call (RpcClient's and its interface objects'): an inherited
  // connection answers before its lock.
  if (inherited()) throw KivoException(-1, "RPC client has not connected");
  // Lines of the exchange reach the handler once the lock is released: a handler may make
  // a call of its own, which then runs after this exchange, not inside it.
  LogHold hold;
  std::unique_lock<TimedLock> lock(mutex_, std::defer_lock);
  const bool locked = lock.try_lock_for(kLockWait);
  if (!connected_) {
    logined_ = false;
    throw KivoException(-1, "RPC client has not connected");
  }
  if (!skipLoginCheck_ && !logined_) throw KivoException(-2, "RPC client has not logined");
  // A second exchange on the thread of a running one (a log handler or signal handler called
  // inside it) is busy too: it would take the running exchange's reply and state.
  if (!locked || currentRequest_) throw KivoException(-4, "RPC client is busy(" + lastRequestCopy() + ")");
  if (fd_ < 0) {
    connected_ = false;
    logined_ = false;
    throw KivoException(-3, "RPC client socket has not open");
  }

  Drop drop = Drop::None;
  auto leave = [&] {
    currentRequest_ = nullptr;
    reply_ = nullptr;
    releaseLargeBuffers();
    if (connected_) return;
    std::lock_guard<std::mutex> sock(sockMutex_);
    if (fd_ >= 0) dropLocked();  // a disconnect that did not wait for this exchange
  };
  try {
    exchange(request, reply, drop);
    leave();
  } catch (...) {
    leave();
    lock.unlock();
    hold.release();
    if (drop == Drop::Dropped) reportDropped();
    throw;
  }
}

void ConnectorAsio::failTimedOut(Clock::time_point start) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  throw KivoException(-6, "RPC request timeout. request: " + requestText() + " timer ec:Success time: " +
                              std::to_string(ms) + " ms");
}

void ConnectorAsio::failIo(int code, const char* text, const std::error_code& ec, Drop& drop) {
  bool closing;
  {
    std::lock_guard<std::mutex> sock(sockMutex_);
    closing = closing_;
    if (!closing) {
      dropLocked();
      drop = Drop::Dropped;
    }
  }
  // A disconnect from another thread ends the exchange as a closed socket would.
  if (closing)
    throw KivoException(-7, "RPC client recv package failed: " +
                                std::make_error_code(std::errc::operation_canceled).message());
  throw KivoException(code, text + ec.message());
}

void ConnectorAsio::dropCutShort(Drop& drop) {
  // A frame cut short leaves the stream unusable.
  std::lock_guard<std::mutex> sock(sockMutex_);
  if (!closing_) {
    dropLocked();
    drop = Drop::Dropped;
  }
}

void ConnectorAsio::writeRequest(Clock::time_point start, Clock::time_point deadline, bool& waited, Drop& drop) {
  size_t sent = 0;
  while (sent < frame_.size()) {
    const ssize_t n = ::send(fd_, frame_.data() + sent, frame_.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    const int err = n < 0 ? errno : EAGAIN;
    if (err == EINTR) continue;
    if (err != EAGAIN && err != EWOULDBLOCK) failIo(-5, "RPC send failed: ", std::error_code(err, std::system_category()), drop);
    waited = true;
    int r;
    try {
      r = waitReady(fd_, POLLOUT, deadline, WaitKind::Interruptible);
    } catch (const WaitInterrupted&) {
      if (sent > 0) dropCutShort(drop);
      throw;
    }
    if (r < 0) failIo(-5, "RPC send failed: ", std::error_code(errno, std::system_category()), drop);
    if (r == 0) {
      if (sent > 0) dropCutShort(drop);
      failTimedOut(start);
    }
  }
}

void ConnectorAsio::exchange(const std::string& request, std::string& reply, Drop& drop) {
  setLastRequest(request);
  currentRequest_ = &request;
  requestControl_ = nullptr;
  for (const char* prefix : {kLoginPrefix, kServerLoggingPrefix})
    if (hasPrefix(request.data(), request.size(), prefix)) requestControl_ = prefix;
  if (!requestControl_) rememberRequestId(request);
  if (requestControl_ == kLoginPrefix) loginFailed_ = false;
  parser_.reset();
  writeFrameInto(frame_, request.data(), request.size(), 1);
  reply_ = &reply;
  replyResult_.reset();

  // The first read blocks, bounded by the receive time-out, which follows the request
  // time-out (set again only when that changes).
  const int timeoutMs = timeoutMs_.load();
  if (timeoutMs != appliedTimeoutMs_) {
    setReceiveTimeoutUnchecked(fd_, timeoutMs);
    appliedTimeoutMs_ = timeoutMs;
  }
  const auto start = Clock::now();
  const auto timeout = std::chrono::milliseconds(timeoutMs);
  const auto deadline = timeout > Clock::time_point::max() - start ? Clock::time_point::max() : start + timeout;

  bool waited = false;
  writeRequest(start, deadline, waited, drop);

  // After a wait for room the deadline is nearer than the receive time-out; an interruptible
  // call waits in slices instead.
  bool blocking = !waited && !interruptCheckInstalled();
  // A reply over the limit is refused, and its payload read past within the time-out, so
  // that the next exchange starts at the next frame.
  while (!replyResult_ || parser_.skipping()) {
    // The rest of a large payload is received straight into it, not through the receive buffer.
    const size_t missing = parser_.payloadMissing();
    const bool direct = missing >= buffer_.size();
    char* into = direct ? parser_.payloadTail() : buffer_.data();
    const size_t room = direct ? missing : buffer_.size();
    ssize_t n;
    if (blocking) {
      if (tcp_) setQuickAck(fd_);
      n = ::recv(fd_, into, room, 0);
      blocking = false;
    } else {
      n = ::recv(fd_, into, room, MSG_DONTWAIT);  // data often waits: no poll first
    }
    if (n < 0) {
      const int err = errno;
      if (err == EINTR) continue;
      if (err != EAGAIN && err != EWOULDBLOCK)
        failIo(-7, "RPC client recv package failed: ", std::error_code(err, std::system_category()), drop);
      if (tcp_) setQuickAck(fd_);
      const int r = waitReady(fd_, POLLIN, deadline, WaitKind::Interruptible);
      if (r == 0) failNoReply(start);
      if (r < 0) failIo(-7, "RPC client recv package failed: ", std::error_code(errno, std::system_category()), drop);
      continue;
    }
    if (n == 0) {
      // The peer ended the stream: no reply can come. The exchange ends now, as its
      // time-out would have ended it, and later calls fail at once.
      bool closing;
      {
        std::lock_guard<std::mutex> sock(sockMutex_);
        closing = closing_;
      }
      if (closing) failIo(-7, "", {}, drop);
      {
        std::lock_guard<std::mutex> sock(sockMutex_);
        dropLocked();
        drop = Drop::Dropped;
      }
      failNoReply(start);
    }
    if (direct)
      parser_.payloadReceived(static_cast<size_t>(n), onFrame_);
    else
      parser_.parse(buffer_.data(), static_cast<size_t>(n), onFrame_);
    if (parser_.takeOversizeCount() > 0 && !replyResult_) {
      replyResult_ = std::make_error_code(std::errc::message_size);
      oversizeLength_ = parser_.lastOversizeLength();
    }
    if (!replyResult_) ZARN_LOG_AS(getLogHandler(), LogDebug, kConnectorLogFile) << "Read more ...";
  }
  if (*replyResult_) failRead(false);
}

void ConnectorAsio::failRead(bool cutShort) {
  std::string text = "RPC read failed. request: " + requestText() + " error: " + replyResult_->message();
  if (*replyResult_ == std::errc::message_size)
    text += " (a reply of " + std::to_string(oversizeLength_) + " bytes; replies are limited to " +
            std::to_string(kMaxReplyBytes) + (cutShort ? " bytes; the rest of it did not arrive)" : " bytes)");
  throw KivoException(-7, text);
}

void ConnectorAsio::failNoReply(Clock::time_point start) {
  if (replyResult_ && *replyResult_) failRead(true);  // the refused reply was still being read past
  failTimedOut(start);
}

bool ConnectorAsio::replyIdDiffers(const char* payload, size_t len) const {
  // Replies normally start or end with their string id: compare it without parsing the
  // reply, which the JSON-RPC client reads once, after this.
  const char* begin;
  const char* end;
  if (stringIdAtHead(payload, len, &begin, &end) || stringIdAtTail(payload, len, &begin, &end))
    return static_cast<size_t>(end - begin) != requestId_.size() || std::memcmp(begin, requestId_.data(), end - begin) != 0;
  const auto reply = parsePeerJson(payload, len);
  if (!reply.is_object()) return false;
  auto id = reply.find("id");
  return id != reply.end() && id->dump() != requestId_;
}

void ConnectorAsio::rememberRequestId(const std::string& request) {
  requestIsJson_ = false;
  requestId_.clear();
  // Requests written by the JSON-RPC client start with their string id: read it directly.
  const char* begin;
  const char* end;
  if (stringIdAtHead(request.data(), request.size(), &begin, &end)) {
    requestIsJson_ = true;
    requestId_.assign(begin, end);
    return;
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
  if (requestControl_) {
    // A control request accepts only the control reply of its own kind.
    if (!hasPrefix(payload, len, requestControl_)) return true;
    if (requestControl_ == kLoginPrefix && !endsWith(payload, len, "SUCCEED") && endsWith(payload, len, "FAILED")) {
      ZARN_LOG_AS(getLogHandler(), LogWarning, kConnectorLogFile) << "login failed";
      loginFailed_ = true;
    }
  } else {
    if (len == 0 || hasPrefix(payload, len, kLoginPrefix) || hasPrefix(payload, len, kServerLoggingPrefix))
      return true;
    if (!requestIsJson_) {
      parsePeerJson(payload, len);  // a reply that is not JSON fails as such
      throw PeerJsonError("reply to a request that is not JSON");
    }
    if (replyIdDiffers(payload, len)) {
      ZARN_LOG_AS(getLogHandler(), LogDebug, kConnectorLogFile)
          << "JsonRPC id unmatch request: " << requestText() << " reply: " << escaped(payload, len);
      return true;
    }
  }
  replyResult_ = std::error_code();
  parser_.takePayload(*reply_);  // the payload becomes the reply text: no copy
  return false;
}

}  // namespace kivo_sdk
}  // namespace zarn
