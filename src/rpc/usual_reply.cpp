#include "rpc/usual_reply.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace zarn {
namespace jsonrpc_client {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool printablePlain(char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; }

}  // namespace

bool readNumber(ReplyCursor& c, ReplyNumber& n) {
  // JSON syntax: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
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
  } else if (*p == '.' && (p + 1 == end || !isDigit(p[1]))) {
    return false;  // JSON wants a digit after the point
  }
  // The rest of the token (fraction, exponent) is read by from_chars, which takes the JSON
  // forms and stops where JSON would; what it leaves (a bare "e") fails the caller's next
  // test. It is correctly rounded, as the parser's strtod is; out of range is left to the
  // parser, which refuses overflow.
  const auto r = std::from_chars(begin, end, n.d);
  if (r.ec != std::errc() || r.ptr < p || !std::isfinite(n.d)) return false;
  n.kind = ReplyNumber::Kind::Float;
  c.p = r.ptr;
  return true;
}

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

bool readPlainString(ReplyCursor& c, std::string& s) {
  if (!c.take('"')) return false;
  const char* p = c.p;
  while (p != c.end && printablePlain(*p)) ++p;
  if (p == c.end || *p != '"') return false;
  s.assign(c.p, p);
  c.p = p + 1;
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
  while (p != end && printablePlain(*p)) ++p;  // the id: no escapes, control bytes or non-ASCII
  if (static_cast<size_t>(end - p) < kMiddleLen + 1 || std::memcmp(p, kMiddle, kMiddleLen) != 0) return false;
  result.p = p + kMiddleLen;
  result.end = end - 1;
  return true;
}

bool UsualReader<int>::read(ReplyCursor& c, int& out) {
  if (c.p != c.end && (*c.p == 't' || *c.p == 'f')) {
    bool b;
    if (!readBool(c, b)) return false;
    out = b ? 1 : 0;
    return true;
  }
  ReplyNumber n;
  if (!readNumber(c, n)) return false;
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

}  // namespace jsonrpc_client
}  // namespace zarn
