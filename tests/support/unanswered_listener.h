#pragma once
// A loopback port where nothing listens. A loopback listener whose queue is full and which never
// accepts: the SYN of a connect to it goes unanswered, as with an address that does not answer. A
// loopback listener that takes connections and never reads them: a large send to it fills the
// buffers and waits for room. And what /proc/net/tcp tells of the sockets towards a port: how many
// wait for their SYN's answer (a connect in progress), how many bytes wait in their send queues (a
// send waiting), how many have received the peer's end of the stream.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace zarn::test {

// A loopback port where nothing listens: one the system gave to a socket and took back.
inline int closedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Calls `row(state, sendQueue)` for each IPv4 TCP socket towards `port`, from /proc/net/tcp.
template <class Row>
void forEachSocketTowards(int port, Row row) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // header
  while (std::getline(table, line)) {
    unsigned state = 0;
    unsigned long sendQueue = 0;
    char local[64], remote[64];
    if (std::sscanf(line.c_str(), "%*d: %63s %63s %x %lx", local, remote, &state, &sendQueue) != 4) continue;
    const std::string r(remote);
    const size_t colon = r.find(':');
    if (colon == std::string::npos) continue;
    if (std::stoul(r.substr(colon + 1), nullptr, 16) == static_cast<unsigned long>(port)) row(state, sendQueue);
  }
}

// Sockets in SYN_SENT towards loopback port `port`.
inline int synSentCount(int port) {
  int count = 0;
  forEachSocketTowards(port, [&](unsigned state, unsigned long) { count += state == 0x02; });
  return count;
}

// Bytes waiting in the send queues of the established sockets towards `port`.
inline unsigned long sendQueueBytes(int port) {
  unsigned long bytes = 0;
  forEachSocketTowards(port, [&](unsigned state, unsigned long queued) { bytes += state == 0x01 ? queued : 0; });
  return bytes;
}

// Sockets towards `port` in CLOSE_WAIT: the peer's end of the stream has reached them.
inline int closeWaitCount(int port) {
  int count = 0;
  forEachSocketTowards(port, [&](unsigned state, unsigned long) { count += state == 0x08; });
  return count;
}

// Binds `fd` to an ephemeral loopback port and listens with `backlog`; gives the address
// bound. Throws std::system_error naming `what` on a failure (also for `fd` < 0).
inline sockaddr_in listenOnLoopback(int fd, int backlog, const char* what) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::system_error(errno, std::system_category(), what);
  return addr;
}

class UnansweredListener {
 public:
  UnansweredListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = listenOnLoopback(fd_, 0, "listener");
    port_ = ntohs(addr.sin_port);
    // The queue takes one connection; the later SYNs of these fillers are dropped, and so is
    // every SYN after them.
    for (int i = 0; i < 4; ++i) {
      const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (s < 0) throw std::system_error(errno, std::system_category(), "filler");
      (void)::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
      fillers_.push_back(s);
    }
  }
  ~UnansweredListener() {
    for (int s : fillers_) ::close(s);
    ::close(fd_);
  }
  UnansweredListener(const UnansweredListener&) = delete;
  UnansweredListener& operator=(const UnansweredListener&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

// Takes connections (the kernel completes them into its queue) and never reads, with a small
// receive buffer.
class StalledListener {
 public:
  StalledListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    port_ = ntohs(listenOnLoopback(fd_, 16, "stalled listener").sin_port);
  }
  ~StalledListener() { ::close(fd_); }
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;
  int port() const { return port_; }
  // Takes the connections queued so far and ends them as a controller does that closes
  // them (its end of the stream, then the socket: bytes left unread answer the sender with
  // a reset) or resets them (RST at once). Returns how many it ended.
  int endConnections(bool reset) {
    int ended = 0;
    pollfd ready{fd_, POLLIN, 0};
    while (::poll(&ready, 1, 0) == 1) {
      const int s = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (s < 0) break;
      if (reset) {
        const linger now{1, 0};
        ::setsockopt(s, SOL_SOCKET, SO_LINGER, &now, sizeof now);
      } else {
        ::shutdown(s, SHUT_WR);
      }
      ::close(s);
      ++ended;
    }
    return ended;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace zarn::test
