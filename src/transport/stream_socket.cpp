/*
 * Socket helpers that the connectors call with raw descriptors. A descriptor comes from
 * openStreamSocket and may be handed to an asio socket. sendAll and recvSome first try a
 * non-blocking call, and when the socket is not ready they fall back on waitReady. waitReady polls
 * in slices so that an interruptible wait can run the thread's interrupt check between them.
 * connectStream sets O_NONBLOCK only for the attempt, waits for POLLOUT, and reads the handshake's
 * result from SO_ERROR. Another thread can end that attempt through the ConnectWaker, which it
 * shares with the connecting thread under the waker's mutex: begin() is called before the connect
 * and end() after it.
 */
#include "transport/stream_socket.h"

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <cstring>

#include <fcntl.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include "transport/standard_descriptors.h"
#include "transport/text.h"
#include "transport/wait_interrupt.h"

namespace zarn {

// A null step still gives text: an empty fault yields ": " followed by the message of the empty
// code.
std::string SocketFault::text() const { return std::string(step ? step : "") + ": " + ec.message(); }

SocketFault openTcpV4(asio::ip::tcp::socket& socket) {
  const int fd = openStreamSocket(AF_INET, IPPROTO_TCP);
  if (fd < 0) return {"open", std::error_code(errno, std::system_category())};
  asio::error_code ec;
  socket.assign(asio::ip::tcp::v4(), fd, ec);
  // On failure the descriptor is not owned by the socket, so it is closed here.
  if (ec) {
    ::close(fd);
    return {"open", ec};
  }
  return {};
}

EndpointFault endpointFault(const std::string& ip, long long port) {
  // The port is checked first, so a port of 70000 with a NUL in the address reports only the port.
  if (port < 0 || port > 65535) return EndpointFault::PortOutOfRange;
  if (ip.find('\0') != std::string::npos) return EndpointFault::NulInAddress;
  return EndpointFault::None;
}

std::string addressText(const std::string& ip) { return "address \"" + escaped(ip) + "\""; }

std::string portFaultText(const std::string& digits) { return "port " + digits + " is outside 0..65535"; }

std::string endpointFaultText(EndpointFault fault, const std::string& ip, long long port) {
  switch (fault) {
    case EndpointFault::PortOutOfRange:
      return portFaultText(std::to_string(port));
    case EndpointFault::NulInAddress:
      return addressText(ip) + " contains a NUL character";
    case EndpointFault::None:
      break;
  }
  return {};
}

void checkEndpoint(const std::string& ip, long long port, AddressKind kind) {
  const EndpointFault fault = endpointFault(ip, port);
  if (fault != EndpointFault::None)
    throw std::system_error(std::make_error_code(std::errc::invalid_argument), endpointFaultText(fault, ip, port));
  // The parsed address is discarded; the call is made only for its throw on a text that is not an
  // IP literal.
  if (kind == AddressKind::IpLiteral) (void)parseAddress(ip);
}

std::string errorText(const std::error_code& ec) {
  // Only the address of the category is compared: nothing is called on the object.
  if (&ec.category() != &asio::error::get_misc_category()) return ec.message();
  switch (ec.value()) {
    case asio::error::already_open:
      return "Already open";
    case asio::error::eof:
      return "End of file";
    case asio::error::not_found:
      return "Element not found";
    case asio::error::fd_set_failure:
      return "The descriptor does not fit into the select call's fd_set";
    default:
      return "asio.misc error";
  }
}

asio::ip::address parseAddress(const std::string& ip) {
  asio::error_code ec;
  const auto address = asio::ip::make_address(ip, ec);
  // The generic invalid_argument, as for the other values connect refuses (checkEndpoint).
  if (ec) throw std::system_error(std::make_error_code(std::errc::invalid_argument), addressText(ip));
  return address;
}

int waitReady(int fd, short events, SteadyTime deadline, WaitKind kind) {
  // Only an interruptible wait on a thread with an installed check polls in kInterruptSlice
  // pieces. Any other wait caps each poll at 60000 ms and loops until the deadline.
  const bool check = kind == WaitKind::Interruptible && interruptCheckInstalled();
  const long long slice = check ? kInterruptSlice.count() : 60000;
  for (;;) {
    // The time left is rounded up, so 0.3 ms left polls for 1 ms instead of ending the wait before
    // the deadline.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return 0;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, slice)));
    if (r > 0) return r;
    if (r < 0 && errno != EINTR) return -1;
    // A slice that ran out, or an EINTR, loops again. checkInterrupt may throw WaitInterrupted
    // from here.
    if (check) checkInterrupt();
  }
}

std::error_code sendAll(int fd, const char* data, size_t len, SteadyTime deadline, size_t& written, WaitKind kind) {
  const SendPiece piece{data, len};
  return sendAll(fd, &piece, 1, deadline, written, kind);
}

std::error_code sendAll(int fd, const SendPiece* pieces, size_t count, SteadyTime deadline, size_t& written,
                        WaitKind kind) {
  written = 0;
  // Too many pieces are refused before anything is sent, and written stays 0.
  if (count > kMaxSendPieces) return std::make_error_code(std::errc::invalid_argument);
  iovec left[kMaxSendPieces];
  size_t size = 0;
  // Empty pieces are dropped. When every piece is empty, size is 0, the loop never runs, and
  // success is returned.
  for (size_t i = 0; i < count; ++i)
    if (pieces[i].len > 0) left[size++] = {const_cast<char*>(pieces[i].data), pieces[i].len};
  size_t first = 0;  // left[first] is the piece being written
  while (first < size) {
    msghdr msg{};
    msg.msg_iov = &left[first];
    msg.msg_iovlen = size - first;
    // MSG_NOSIGNAL keeps a write to a closed peer from raising SIGPIPE. MSG_DONTWAIT keeps the
    // call non-blocking even on a blocking descriptor.
    const ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      written += static_cast<size_t>(n);
      // The bytes sent are spread over the pending iovecs. With pieces of 3 and 5 bytes and n = 4,
      // the first piece is used up (first becomes 1) and the second starts 1 byte in, with 4 bytes
      // left.
      for (size_t sent = static_cast<size_t>(n); sent > 0;) {
        iovec& v = left[first];
        const size_t step = std::min(sent, v.iov_len);
        v.iov_base = static_cast<char*>(v.iov_base) + step;
        v.iov_len -= step;
        sent -= step;
        if (v.iov_len == 0) ++first;
      }
      continue;
    }
    // A return of 0, or EAGAIN, falls through to wait for room.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return std::error_code(errno, std::system_category());
    const int r = waitReady(fd, POLLOUT, deadline, kind);
    if (r == 0) return std::make_error_code(std::errc::timed_out);
    if (r < 0) return std::error_code(errno, std::system_category());
  }
  return {};
}

long recvSome(int fd, char* buf, size_t cap, SteadyTime deadline, std::error_code& ec, WaitKind kind) {
  for (;;) {
    // A return of 0 is the end of the stream and is passed on as 0, not treated as an error.
    const ssize_t n = ::recv(fd, buf, cap, MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      ec = std::error_code(errno, std::system_category());
      return -1;
    }
    const int r = waitReady(fd, POLLIN, deadline, kind);
    if (r == 0) {
      ec = std::make_error_code(std::errc::timed_out);
      return -1;
    }
    if (r < 0) {
      ec = std::error_code(errno, std::system_category());
      return -1;
    }
  }
}

bool ConnectWaker::begin(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  // woken_ is reset, so a wake of an earlier attempt does not cancel this one.
  if (closed_ || holds_ > 0) return false;
  fd_ = fd;
  woken_ = false;
  return true;
}

bool ConnectWaker::end() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Clearing fd_ makes a later wake() a no-op, so it cannot shut down a descriptor the owner has
  // closed or reused.
  fd_ = -1;
  return woken_ || closed_;
}

bool ConnectWaker::woken() {
  std::lock_guard<std::mutex> lock(mutex_);
  return woken_ || closed_;
}

void ConnectWaker::wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  // With no attempt registered, nothing is marked. A wake that comes before begin() is seen only
  // through closed_ or holds_.
  if (fd_ < 0) return;
  woken_ = true;
  // The descriptor stays open (its owner closes it): a shut-down socket ends a handshake
  // in progress and wakes every wait on it.
  (void)::shutdown(fd_, SHUT_RDWR);
}

void ConnectWaker::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // closed_ is set before the wake, so begin() refuses from now on even when no attempt is
    // running.
    closed_ = true;
  }
  wake();
}

void ConnectWaker::hold() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count rises before the wake, so an attempt starting in between is refused by begin()
    // rather than missed.
    ++holds_;
  }
  wake();
}

void ConnectWaker::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  // begin() is allowed again once every hold has been released and the count is back to 0.
  --holds_;
}

namespace {

// The hook is atomic because a test may set it while other threads read it in connectStream.
std::atomic<BeforeConnectHook> gBeforeConnect{nullptr};

// Whether the connected socket `fd` has the same address and port at both ends.
bool connectedToItself(int fd) {
  // A failed lookup on either end, or ends of different families, counts as not connected to
  // itself.
  sockaddr_storage local{}, peer{};
  socklen_t localLen = sizeof local, peerLen = sizeof peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 || local.ss_family != peer.ss_family)
    return false;
  if (local.ss_family == AF_INET) {
    const auto& l = reinterpret_cast<const sockaddr_in&>(local);
    const auto& p = reinterpret_cast<const sockaddr_in&>(peer);
    return l.sin_port == p.sin_port && l.sin_addr.s_addr == p.sin_addr.s_addr;
  }
  if (local.ss_family == AF_INET6) {
    const auto& l = reinterpret_cast<const sockaddr_in6&>(local);
    const auto& p = reinterpret_cast<const sockaddr_in6&>(peer);
    return l.sin6_port == p.sin6_port && std::memcmp(&l.sin6_addr, &p.sin6_addr, sizeof l.sin6_addr) == 0;
  }
  return false;
}

// Drops the connection of `fd` at once: a connect to no address resets it and frees its port,
// where a shutdown or close would leave the port in TIME-WAIT for a minute. Should the system
// refuse that, a close with a zero linger time resets it instead.
void dropConnection(int fd) {
  sockaddr none{};
  none.sa_family = AF_UNSPEC;
  if (::connect(fd, &none, sizeof none) == 0) return;
  // A linger of on with 0 seconds makes the owner's later close send a reset instead of a normal
  // close.
  const linger reset{1, 0};
  (void)::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

// The result of a connect that completed.
std::error_code connected(int fd) {
  if (!connectedToItself(fd)) return {};
  dropConnection(fd);
  return std::error_code(ECONNREFUSED, std::system_category());  // as a refused connect
}

}  // namespace

void setBeforeConnectHook(BeforeConnectHook hook) { gBeforeConnect.store(hook); }

std::error_code connectStream(int fd, const void* addr, size_t len, SteadyTime deadline, ConnectWaker* waker) {
  // The original flags are restored by RestoreFlags on every return, including a WaitInterrupted
  // thrown from waitReady.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return std::error_code(errno, std::system_category());
  struct RestoreFlags {
    int fd, flags;
    ~RestoreFlags() { (void)::fcntl(fd, F_SETFL, flags); }
  } restore{fd, flags};
  const auto canceled = std::make_error_code(std::errc::operation_canceled);
  if (const BeforeConnectHook hook = gBeforeConnect.load()) hook(fd, addr, len);
  // A connect that finishes at once still reports canceled if a wake arrived before it.
  if (::connect(fd, static_cast<const sockaddr*>(addr), static_cast<socklen_t>(len)) == 0)
    return waker && waker->woken() ? canceled : connected(fd);
  // An EINTR leaves the handshake running, so it is waited for exactly like EINPROGRESS.
  if (errno != EINPROGRESS && errno != EINTR) return std::error_code(errno, std::system_category());
  // A wake before the handshake started found nothing to shut down: seen here. One after it
  // shuts the handshake down, which ends the wait below.
  if (waker && waker->woken()) return canceled;
  const int r = waitReady(fd, POLLOUT, deadline, WaitKind::Interruptible);
  // This check comes before the result is read, because a wake's shutdown makes poll report the
  // socket ready. That wake must yield canceled, not the shutdown's error.
  if (waker && waker->woken()) return canceled;
  if (r < 0) return std::error_code(errno, std::system_category());
  if (r == 0) return std::make_error_code(std::errc::timed_out);
  int err = 0;
  socklen_t errLen = sizeof(err);
  // SO_ERROR holds the handshake's outcome. If reading it fails, getsockopt's own errno is
  // reported instead.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) != 0) err = errno;
  return err ? std::error_code(err, std::system_category()) : connected(fd);
}

std::string connectFailureText(const std::error_code& ec, std::chrono::milliseconds bound) {
  // A bound of 5000 ms gives "timed out after 5000 ms".
  if (ec == std::errc::timed_out) return "timed out after " + std::to_string(bound.count()) + " ms";
  if (ec == std::errc::operation_canceled) return "ended by disconnect";
  return ec.message();
}

bool peerAlive(int fd, std::error_code& ec) {
  for (;;) {
    char byte;
    // MSG_PEEK leaves the byte in place for the next real read.
    const ssize_t r = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (r > 0) return true;
    if (r == 0) {
      ec = asio::error::eof;
      return false;
    }
    if (errno == EINTR) continue;
    // An empty receive queue means no data has arrived yet, which counts as alive.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    ec = std::error_code(errno, std::system_category());
    return false;
  }
}

std::error_code peerEnded(int fd) {
  // A zero timeout makes this a check, not a wait. POLLHUP and POLLERR are reported even though
  // only POLLRDHUP is asked for.
  pollfd p{fd, POLLRDHUP, 0};
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return std::error_code(errno, std::system_category());
  if (r == 0) return {};
  if (p.revents & POLLNVAL) return std::make_error_code(std::errc::bad_file_descriptor);
  if (p.revents & POLLERR) {
    int err = 0;
    socklen_t len = sizeof err;
    // POLLERR with no pending SO_ERROR falls through to eof.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err != 0)
      return std::error_code(err, std::system_category());
  }
  return asio::error::eof;  // the peer's end of the stream (POLLRDHUP, POLLHUP)
}

void setSocketOptionUnchecked(int fd, int level, int name, int value) {
  (void)::setsockopt(fd, level, name, &value, sizeof(value));
}

void setSocketTimeoutsUnchecked(int fd, int seconds) {
  timeval tv{seconds, 0};
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

void setSendTimeoutUnchecked(int fd, int milliseconds) {
  // 1500 ms becomes 1 s and 500000 µs.
  timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

void setReceiveTimeoutUnchecked(int fd, int milliseconds) {
  timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
}

void setQuickAck(int fd) { setSocketOptionUnchecked(fd, IPPROTO_TCP, TCP_QUICKACK, 1); }

SocketFault setTcpClientOptions(int fd, bool keepAlive) {
  const int one = 1;
  if ((keepAlive && ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof(one)) != 0) ||
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) != 0)
    return {"set_option", std::error_code(errno, std::system_category())};
  // The SYN retry count is set without checking, so a system that refuses it keeps its own count.
  setSocketOptionUnchecked(fd, IPPROTO_TCP, TCP_SYNCNT, 2);
  return {};
}

int shutdownAndClose(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  return ::close(fd);
}

void setCurrentThreadName(const char* name) { (void)pthread_setname_np(pthread_self(), name); }

}  // namespace zarn
