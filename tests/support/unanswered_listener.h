#pragma once
// A loopback listener whose queue is full and which never accepts: the SYN of a connect to it
// goes unanswered, as with an address that does not answer. And the count of sockets of this
// machine whose handshake with a port is in progress (a connect waiting for its SYN's answer).

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace zarn::test {

// Sockets in SYN_SENT towards loopback port `port`, from /proc/net/tcp.
inline int synSentCount(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // header
  int count = 0;
  while (std::getline(table, line)) {
    unsigned remotePort = 0, state = 0;
    char local[64], remote[64];
    if (std::sscanf(line.c_str(), "%*d: %63s %63s %x", local, remote, &state) != 3) continue;
    const std::string r(remote);
    const size_t colon = r.find(':');
    if (colon == std::string::npos) continue;
    remotePort = static_cast<unsigned>(std::stoul(r.substr(colon + 1), nullptr, 16));
    if (remotePort == static_cast<unsigned>(port) && state == 0x02) ++count;
  }
  return count;
}

class UnansweredListener {
 public:
  UnansweredListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 0) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::system_error(errno, std::system_category(), "listener");
    port_ = ntohs(addr.sin_port);
    // The queue takes one connection; the later SYNs of these fillers are dropped, and so is
    // every SYN after them.
    for (int i = 0; i < 4; ++i) {
      const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (s < 0) throw std::system_error(errno, std::system_category(), "filler");
      (void)::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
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

}  // namespace zarn::test
