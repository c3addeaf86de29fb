#pragma once
// Hostile peer bytes for the checks that texts and log lines escape what they quote.

#include <algorithm>
#include <string>

namespace zarn::test {

// Bytes 0x00-0x1f and 0x7f-0xff, each alone: none is printable, none part of valid UTF-8.
inline std::string hostileBytes() {
  std::string bytes;
  for (int b = 0; b < 0x20; ++b) bytes += static_cast<char>(b);
  for (int b = 0x7f; b < 0x100; ++b) bytes += static_cast<char>(b);
  return bytes;
}

inline bool printableAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

}  // namespace zarn::test
