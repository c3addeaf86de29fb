#include "rpc/usual_reply.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include <fast_float/fast_float.h>

#include "transport/text.h"

namespace zarn {
namespace jsonrpc_client {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One JSON number as the JSON parser reads it: an integer token that fits 64 bits stays an
// integer (unsigned without a minus sign), anything else becomes a double.
struct ReplyNumber {
  enum class Kind { Unsigned, Signed, Float } kind;
  uint64_t u = 0;
  int64_t i = 0;
  double d = 0;
};

// Reads a number; false when the text is not a number in JSON syntax or when its double
// overflows. Inlined into each element reader, so that a list's loop makes one call per
// number, fast_float's.
[[gnu::always_inline]] inline bool readNumber(ReplyCursor& c, ReplyNumber& n) {
  // JSON syntax: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  // The sign, the integer digits and the digit after a point are checked here; fast_float reads
  // the rest. An exponent without digits it leaves unread, and no JSON text goes on after a
  // value with an 'e': the reader of what follows refuses it.
  const char* const begin = c.p;
  const char* const end = c.end;
  const char* p = begin;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  if (p == end || !isDigit(*p)) return false;
  const char* const digits = p;
  if (*p == '0')
    ++p;
  else
    while (p != end && isDigit(*p)) ++p;

  if (p == end || (*p != '.' && *p != 'e' && *p != 'E')) {
    // An integer: 64 bits when it fits (unsigned without a minus sign), as the parser reads it.
    uint64_t magnitude = 0;
    const auto r = std::from_chars(digits, p, magnitude);
    if (r.ec == std::errc() && r.ptr == p) {
      if (!negative) {
        n.kind = ReplyNumber::Kind::Unsigned;
        n.u = magnitude;
        c.p = p;
        return true;
      }
      if (magnitude <= uint64_t(1) << 63) {
        n.kind = ReplyNumber::Kind::Signed;
        n.i = magnitude == uint64_t(1) << 63 ? INT64_MIN : -static_cast<int64_t>(magnitude);
        c.p = p;
        return true;
      }
    }
    // Beyond 64 bits the parser takes the double of the whole token.
  } else if (*p == '.' && (end - p < 2 || !isDigit(p[1]))) {
    return false;  // a point without digits after it
  }
  // Correctly rounded, as the parser's strtod; out of range (inf) is left to the parser,
  // which refuses overflow.
  const auto r = fast_float::from_chars(begin, end, n.d);
  if (r.ec != std::errc() || !std::isfinite(n.d)) return false;
  n.kind = ReplyNumber::Kind::Float;
  c.p = r.ptr;
  return true;
}

}  // namespace

bool readBool(ReplyCursor& c, bool& b) {
  const size_t left = static_cast<size_t>(c.end - c.p);
  if (left >= 4 && std::memcmp(c.p, "true", 4) == 0) {
    b = true;
    c.p += 4;
    return true;
  }
  if (left >= 5 && std::memcmp(c.p, "false", 5) == 0) {
    b = false;
    c.p += 5;
    return true;
  }
  return false;
}

namespace {

// A number as the result conversion gives a double.
bool numberAsDouble(const ReplyNumber& n, double& out) {
  out = n.kind == ReplyNumber::Kind::Unsigned ? static_cast<double>(n.u)
        : n.kind == ReplyNumber::Kind::Signed ? static_cast<double>(n.i)
                                              : n.d;
  return true;
}

// A number as the result conversion gives an int.
bool numberAsInt(const ReplyNumber& n, int& out) {
  switch (n.kind) {
    case ReplyNumber::Kind::Unsigned: out = static_cast<int>(static_cast<uint32_t>(n.u)); return true;
    case ReplyNumber::Kind::Signed: out = static_cast<int>(static_cast<uint32_t>(n.i)); return true;
    case ReplyNumber::Kind::Float: {
      // Truncated toward zero; one that does not fit is the conversion's failure.
      const double t = std::trunc(n.d);
      if (!(t >= -2147483648.0 && t <= 2147483647.0)) return false;
      out = static_cast<int>(t);
      return true;
    }
  }
  return false;
}

// A number converted by `convert`, or a boolean as 1 or 0.
template <typename T, bool (*convert)(const ReplyNumber&, T&)>
[[gnu::always_inline]] inline bool numberOrBool(ReplyCursor& c, T& out) {
  if (c.p != c.end && (*c.p == 't' || *c.p == 'f')) {
    bool b;
    if (!readBool(c, b)) return false;
    out = b ? 1 : 0;
    return true;
  }
  ReplyNumber n;
  return readNumber(c, n) && convert(n, out);
}

// Number of commas before the first ']' (or the end).
size_t separators(const char* p, const char* end) {
  if (const void* close = std::memchr(p, ']', static_cast<size_t>(end - p))) end = static_cast<const char*>(close);
  // Counted in blocks by byte-wide counters: loops the compiler turns into vector compares.
  constexpr size_t kLanes = 16, kBlock = 255 * kLanes;  // a byte counter takes at most 255 per block
  size_t n = 0;
  while (static_cast<size_t>(end - p) >= kLanes) {
    const size_t block = std::min(static_cast<size_t>(end - p) / kLanes * kLanes, kBlock);
    uint8_t lanes[kLanes] = {};
    for (size_t i = 0; i < block; i += kLanes)
      for (size_t k = 0; k < kLanes; ++k) lanes[k] += p[i + k] == ',';
    for (uint8_t count : lanes) n += count;
    p += block;
  }
  for (; p != end; ++p) n += *p == ',';
  return n;
}

// An array of elements read by `element`, in one pass, its elements converted in place.
template <typename T, bool (*element)(ReplyCursor&, T&)>
bool listOf(ReplyCursor& c, std::vector<T>& out) {
  if (!c.take('[')) return false;
  out.clear();
  c.skipSpace();
  if (c.take(']')) return true;  // empty: nothing allocated
  // Reserved from a count of the separators up to the first ']': the values go straight to
  // their place, with one allocation (every value takes at least two bytes of the text).
  out.reserve(1 + separators(c.p, c.end));
  for (;;) {
    T value;
    if (!element(c, value)) return false;
    out.push_back(value);
    c.skipSpace();
    if (c.take(']')) return true;
    if (!c.take(',')) return false;
    c.skipSpace();
  }
}

}  // namespace

bool takePlainString(ReplyCursor& c, std::string_view& text) {
  if (!c.take('"')) return false;
  const char* p = plainAsciiEnd(c.p, c.end, false);
  if (p == c.end || *p != '"') return false;
  text = std::string_view(c.p, static_cast<size_t>(p - c.p));
  c.p = p + 1;
  return true;
}

bool readPlainString(ReplyCursor& c, std::string& s) {
  std::string_view text;
  if (!takePlainString(c, text)) return false;
  s.assign(text);
  return true;
}

bool usualResultSlice(const std::string& reply, ReplyCursor& result) {
  static constexpr char kHead[] = R"({"id":")";
  static constexpr char kMiddle[] = R"(","jsonrpc":"2.0","result":)";
  constexpr size_t kHeadLen = sizeof(kHead) - 1, kMiddleLen = sizeof(kMiddle) - 1;
  const char* p = reply.data();
  const char* const end = p + reply.size();
  if (reply.size() < kHeadLen + kMiddleLen + 2 || std::memcmp(p, kHead, kHeadLen) != 0 || end[-1] != '}')
    return false;
  p += kHeadLen;
  p = plainAsciiEnd(p, end, false);  // the id: no escapes, control bytes or non-ASCII
  if (static_cast<size_t>(end - p) < kMiddleLen + 1 || std::memcmp(p, kMiddle, kMiddleLen) != 0) return false;
  result.p = p + kMiddleLen;
  result.end = end - 1;
  return true;
}

bool readMemberName(ReplyCursor& c, ReplyMember& member) {
  std::string_view text;
  if (!takePlainString(c, text)) return false;
  member = text == "id"        ? ReplyMember::Id
           : text == "jsonrpc" ? ReplyMember::Version
           : text == "result"  ? ReplyMember::Result
                               : ReplyMember::Other;
  c.skipSpace();
  return c.take(':');
}

bool UsualReader<double>::read(ReplyCursor& c, double& out) { return numberOrBool<double, numberAsDouble>(c, out); }

bool UsualReader<int>::read(ReplyCursor& c, int& out) { return numberOrBool<int, numberAsInt>(c, out); }

bool readList(ReplyCursor& c, std::vector<double>& out) {
  return listOf<double, numberOrBool<double, numberAsDouble>>(c, out);
}

bool readList(ReplyCursor& c, std::vector<int>& out) { return listOf<int, numberOrBool<int, numberAsInt>>(c, out); }

}  // namespace jsonrpc_client
}  // namespace zarn
