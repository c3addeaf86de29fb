// Reader and parser of offline track files.

#include "track_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "transport/standard_descriptors.h"

namespace kivo_robot_namespace {
namespace track_file {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Closes the descriptor when the read ends.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

LineKind parseLine(std::string_view line, Joints& joints) {
  const char* p = line.data();
  const char* const end = p + line.size();
  const auto skipBlanks = [&] {
    while (p != end && isBlank(*p)) ++p;
  };
  skipBlanks();
  if (p == end) return LineKind::Blank;
  for (size_t k = 0; k < joints.size(); ++k) {
    if (k > 0) {
      const char* const before = p;
      skipBlanks();
      if (p != end && (*p == ',' || *p == ';')) {
        ++p;
        skipBlanks();
      }
      if (p == before) return LineKind::Invalid;  // no separator after the previous number
    }
    // A leading '+' is taken as the decimal reader does not take it.
    if (p != end && *p == '+' && p + 1 != end && (isDigit(p[1]) || p[1] == '.')) ++p;
    double value = 0.0;
    const auto [next, ec] = std::from_chars(p, end, value, std::chars_format::general);
    if (ec != std::errc() || !std::isfinite(value)) return LineKind::Invalid;
    joints[k] = value;
    p = next;
  }
  skipBlanks();
  return p == end ? LineKind::Waypoint : LineKind::Invalid;
}

ReadResult read(const char* path, std::vector<Joints>& waypoints, size_t& badLine) {
  if (path == nullptr) return ReadResult::CannotOpen;
  // Non-blocking, so that a FIFO without a writer does not hold the open; the kind of file
  // is then checked on the descriptor itself.
  const Descriptor file{zarn::openFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) return ReadResult::CannotOpen;
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return ReadResult::CannotOpen;
  if (!S_ISREG(info.st_mode)) return ReadResult::NotRegularFile;
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > kMaxFileBytes) return ReadResult::TooLarge;

  // Reads at most one byte beyond the bound: a file that grew since the check is refused too.
  std::string text(static_cast<size_t>(info.st_size) + 1, '\0');
  size_t length = 0;
  for (;;) {
    if (length == text.size()) {
      if (text.size() > kMaxFileBytes) return ReadResult::TooLarge;
      text.resize(std::min(text.size() * 2, kMaxFileBytes + 1));
    }
    const ssize_t n = ::read(file.fd, &text[length], text.size() - length);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadResult::CannotOpen;
    }
    length += static_cast<size_t>(n);
  }
  if (length > kMaxFileBytes) return ReadResult::TooLarge;

  const std::string_view all(text.data(), length);
  size_t number = 0;
  for (size_t start = 0; start < all.size();) {
    size_t stop = all.find('\n', start);
    if (stop == std::string_view::npos) stop = all.size();
    ++number;
    Joints joints{};
    switch (parseLine(all.substr(start, stop - start), joints)) {
      case LineKind::Blank: break;
      case LineKind::Waypoint:
        if (waypoints.size() == kMaxWaypoints) return ReadResult::TooLarge;
        waypoints.push_back(joints);
        break;
      case LineKind::Invalid: badLine = number; return ReadResult::InvalidLine;
    }
    start = stop + 1;
  }
  return ReadResult::Ok;
}

}  // namespace track_file
}  // namespace kivo_robot_namespace
