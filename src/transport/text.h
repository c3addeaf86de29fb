#pragma once
// Text helpers shared by the connectors: prefix and suffix tests on raw bytes, the bounded
// quote of peer or request content in texts and log lines (peer bytes escaped, so that no
// terminal control sequence reaches a terminal through a log line), and the string id at the
// head of a JSON-RPC message.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace zarn {

// Most bytes of a message quoted in any exception text or log line.
constexpr size_t kQuoteLimit = 4096;
// Most bytes of a decoder's error text next to such a quote (the text may quote the message too).
constexpr size_t kErrorQuoteLimit = 256;

inline bool startsWith(const char* data, size_t len, const char* prefix, size_t prefixLen) {
  return len >= prefixLen && std::memcmp(data, prefix, prefixLen) == 0;
}
inline bool startsWith(const char* data, size_t len, const std::string& prefix) {
  return startsWith(data, len, prefix.data(), prefix.size());
}
inline bool endsWith(const char* data, size_t len, const std::string& suffix) {
  return len >= suffix.size() && std::memcmp(data + len - suffix.size(), suffix.data(), suffix.size()) == 0;
}
inline bool endsWith(const std::string& s, const std::string& suffix) { return endsWith(s.data(), s.size(), suffix); }

// The text as it may appear in a message: whole up to kQuoteLimit bytes, else its first
// kQuoteLimit bytes followed by "... (N bytes)" with the total length.
std::string clipped(const char* data, size_t len, size_t limit = kQuoteLimit);
inline std::string clipped(const std::string& text, size_t limit = kQuoteLimit) {
  return clipped(text.data(), text.size(), limit);
}
// The same into `out`, reusing its capacity.
void assignClipped(std::string& out, const char* data, size_t len, size_t limit = kQuoteLimit);

// Peer bytes as they may appear in a text: printable ASCII and printable UTF-8 as they are;
// C0 and C1 control characters, DEL and bytes that are not part of valid UTF-8 as \xHH (a C1
// character as the escapes of its two bytes). Quotes at most `limit` bytes of the input,
// then "... (N bytes)" with the total length.
std::string escaped(const char* data, size_t len, size_t limit = kQuoteLimit);
inline std::string escaped(const std::string& text, size_t limit = kQuoteLimit) {
  return escaped(text.data(), text.size(), limit);
}
// Appends `byte` as \xHH (two upper-case hex digits).
void appendHexEscape(std::string& out, unsigned char byte);

// Characters of a JSON string that are written as they are and need no check as UTF-8:
// 0x20..0x7e other than '"' and '\\', and DEL (0x7f) where `withDel` is set.
inline bool plainAscii(char c, bool withDel) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x20 && b < (withDel ? 0x80 : 0x7f) && c != '"' && c != '\\';
}
// The first character from p on that is not plainAscii, or `end`. Passes eight at a time over
// runs of them: a byte's flag is set in `flags` when it is at or above 0x80, below 0x20
// (a borrow), a quote, a backslash or, without `withDel`, DEL (a zero after the exclusive or).
// Flags set by a borrow come only above a byte flagged rightly, so no plain word is flagged.
inline const char* plainAsciiEnd(const char* p, const char* end, bool withDel) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  auto zeroBytes = [](uint64_t v) { return (v - kOnes) & ~v; };
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    uint64_t flags = w | ((w - 0x20 * kOnes) & ~w) | zeroBytes(w ^ ('"' * kOnes)) | zeroBytes(w ^ ('\\' * kOnes));
    if (!withDel) flags |= zeroBytes(w ^ (0x7f * kOnes));
    if (flags & kHigh) break;  // the byte loop finds which one
    p += 8;
  }
  while (p != end && plainAscii(*p, withDel)) ++p;
  return p;
}

// Messages written by the JSON-RPC client start with {"id":" and a string id without
// escapes. Gives that id with its quotes as [*begin, *end), or false for any other start.
bool stringIdAtHead(const char* data, size_t len, const char** begin, const char** end);
// The same for a message whose last member is "id" with a string id of printable ASCII
// without escapes ({..., "id":"<id>"}, blanks allowed between the tokens), as some JSON-RPC
// peers write their replies. In a JSON text such a member is the top-level object's last,
// whose value the JSON parser keeps for "id".
bool stringIdAtTail(const char* data, size_t len, const char** begin, const char** end);

}  // namespace zarn
