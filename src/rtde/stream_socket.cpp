/*
 * Implements the bounded socket I/O: send and recv are always issued with MSG_DONTWAIT, and the
 * code waits in poll only after EAGAIN or EWOULDBLOCK. That keeps even a blocking descriptor from
 * stalling past the deadline. EINTR is retried both around the call and inside the wait, and any
 * other errno is returned as a system_category error_code. The option setters and thread naming
 * discard their results.
 */
#include "rtde/stream_socket.h"

#include <cerrno>
#include <algorithm>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace zarn {

namespace {

// Waits for `events` on `fd` until `deadline`. Returns >0 ready, 0 timed out, -1 error.
int waitFor(int fd, short events, SteadyTime deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Each poll waits at most 60000 ms, so a far deadline is reached in slices; a deadline 150 s
    // away waits 60, 60, then 30 s. A deadline already passed gives 0, one final non-blocking
    // check.
    const int ms = left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 60000));
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    // A timeout that ends before the deadline waits again; this covers the 60 s slice and poll's
    // whole-millisecond rounding. Only a timeout at or after the deadline is returned as 0.
    if (r == 0 && std::chrono::steady_clock::now() < deadline) continue;
    return r;
  }
}

}  // namespace

std::error_code sendAll(int fd, const char* data, size_t len, SteadyTime deadline, size_t& written) {
  written = 0;
  while (written < len) {
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of SIGPIPE.
    const ssize_t n = ::send(fd, data + written, len - written, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return std::error_code(errno, std::system_category());
    const int r = waitFor(fd, POLLOUT, deadline);
    // On timeout `written` still holds the bytes already accepted, so the caller can tell how much
    // of the data went out.
    if (r == 0) return std::make_error_code(std::errc::timed_out);
    if (r < 0) return std::error_code(errno, std::system_category());
  }
  return {};
}

long recvSome(int fd, char* buf, size_t cap, SteadyTime deadline, std::error_code& ec) {
  for (;;) {
    const ssize_t n = ::recv(fd, buf, cap, MSG_DONTWAIT);
    // This includes 0 at end of stream, which the caller must not mistake for an error.
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      ec = std::error_code(errno, std::system_category());
      return -1;
    }
    const int r = waitFor(fd, POLLIN, deadline);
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

void setSocketOptionUnchecked(int fd, int level, int name, int value) {
  (void)::setsockopt(fd, level, name, &value, sizeof(value));
}

void setSocketTimeoutsUnchecked(int fd, int seconds) {
  timeval tv{seconds, 0};
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

void setQuickAck(int fd) { setSocketOptionUnchecked(fd, IPPROTO_TCP, TCP_QUICKACK, 1); }

// If naming fails, the thread keeps its earlier name.
void setCurrentThreadName(const char* name) { (void)pthread_setname_np(pthread_self(), name); }

}  // namespace zarn
