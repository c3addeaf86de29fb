#pragma once
// Small socket helpers shared by the RTDE and script connections: bounded writes and reads
// on a stream socket's descriptor (never blocking past a deadline, never raising SIGPIPE),
// option setting and thread naming.

#include <chrono>
#include <cstddef>
#include <string>
#include <system_error>

namespace zarn {

using SteadyTime = std::chrono::steady_clock::time_point;

// Writes [data, data+len) to `fd`, waiting for room until `deadline`. `written` receives
// the number of bytes accepted. Returns an empty code when all were written, timed_out
// when the deadline passed, or the socket's error.
std::error_code sendAll(int fd, const char* data, size_t len, SteadyTime deadline, size_t& written);

// Receives what is available into `buf` (at most `cap` bytes), waiting until `deadline`.
// Returns the byte count (0 at end of stream) or -1 with `ec` set (timed_out included).
long recvSome(int fd, char* buf, size_t cap, SteadyTime deadline, std::error_code& ec);

// setsockopt whose result is not examined.
void setSocketOptionUnchecked(int fd, int level, int name, int value);
// SO_RCVTIMEO and SO_SNDTIMEO.
void setSocketTimeoutsUnchecked(int fd, int seconds);
// TCP_QUICKACK 1, asked before every read.
void setQuickAck(int fd);

// Names the calling thread (at most 15 characters are kept).
void setCurrentThreadName(const char* name);

}  // namespace zarn
