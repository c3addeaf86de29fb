#include "rpc/usual_reply.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace zarn {
namespace jsonrpc_client {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool printablePlain(char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; }

constexpr uint64_t kPow10[20] = {1ull,
                                 10ull,
                                 100ull,
                                 1000ull,
                                 10000ull,
                                 100000ull,
                                 1000000ull,
                                 10000000ull,
                                 100000000ull,
                                 1000000000ull,
                                 10000000000ull,
                                 100000000000ull,
                                 1000000000000ull,
                                 10000000000000ull,
                                 100000000000000ull,
                                 1000000000000000ull,
                                 10000000000000000ull,
                                 100000000000000000ull,
                                 1000000000000000000ull,
                                 10000000000000000000ull};

int bitLength(uint64_t v) { return 64 - __builtin_clzll(v); }

uint64_t load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;  // first character in the lowest byte
}

// True when the 8 characters at p are all decimal digits.
bool eightDigits(const char* p) {
  const uint64_t v = load8(p);
  return ((v & 0xF0F0F0F0F0F0F0F0ull) | (((v + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ==
         0x3333333333333333ull;
}

// The value of 8 decimal digits, the first the most significant.
uint64_t eightDigitsValue(const char* p) {
  uint64_t v = load8(p) - 0x3030303030303030ull;
  v = (v * 10) + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * 0x000F424000000064ull) +
       (((v >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >> 32;
  return v;
}

// The double nearest to m / 10^k (ties to even), for 0 < m < 2^64 and 1 <= k <= 19, by exact
// integer arithmetic: the quotient is taken to 55 or 56 bits, the rest decides the rounding.
// False when the value is too large for the shift used (then from_chars reads the token).
bool quotientToDouble(uint64_t m, int k, bool negative, double& out) {
  const uint64_t d = kPow10[k];
  const int s = 55 - (bitLength(m) - bitLength(d));  // m * 2^s / d lies in [2^54, 2^56)
  if (s < 0) return false;
  const unsigned __int128 n = static_cast<unsigned __int128>(m) << s;
  uint64_t q, r;
#if defined(__x86_64__)
  // n < d * 2^56 < 2^64 * d: the quotient fits one 128-by-64-bit division.
  asm("divq %4" : "=a"(q), "=d"(r) : "a"(static_cast<uint64_t>(n)), "d"(static_cast<uint64_t>(n >> 64)), "r"(d));
#else
  q = static_cast<uint64_t>(n / d);
  r = static_cast<uint64_t>(n - static_cast<unsigned __int128>(q) * d);
#endif
  const bool sticky = r != 0;
  const int drop = q >> 55 ? 3 : 2;  // keep 53 bits
  uint64_t mantissa = q >> drop;
  const uint64_t rest = q & ((uint64_t(1) << drop) - 1), half = uint64_t(1) << (drop - 1);
  int exponent = 52 + drop - s;  // of the leading bit
  if (rest > half || (rest == half && (sticky || (mantissa & 1)))) {
    if (++mantissa == uint64_t(1) << 53) {
      mantissa >>= 1;
      ++exponent;
    }
  }
  const uint64_t bits =
      (uint64_t(negative) << 63) | (uint64_t(exponent + 1023) << 52) | (mantissa & ((uint64_t(1) << 52) - 1));
  std::memcpy(&out, &bits, sizeof out);
  return true;
}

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
  } else {
    // Fraction and exponent, checked here; the common form (no exponent, at most 19
    // significant digits) is converted exactly here too.
    const char* const intEnd = p;
    int fractionDigits = 0;
    uint64_t m = 0;
    bool exact = intEnd - digits <= 19;
    if (exact)
      for (const char* q = digits; q != intEnd; ++q) m = m * 10 + static_cast<uint64_t>(*q - '0');
    if (*p == '.') {
      ++p;
      if (p == end || !isDigit(*p)) return false;
      const char* const fracBegin = p;
      while (end - p >= 8 && eightDigits(p)) p += 8;
      while (p != end && isDigit(*p)) ++p;
      fractionDigits = static_cast<int>(p - fracBegin);
      exact = exact && (intEnd - digits) + fractionDigits <= 19;
      if (exact) {
        const char* q = fracBegin;
        for (; p - q >= 8; q += 8) m = m * 100000000 + eightDigitsValue(q);
        for (; q != p; ++q) m = m * 10 + static_cast<uint64_t>(*q - '0');
      }
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
      exact = false;
      ++p;
      if (p != end && (*p == '+' || *p == '-')) ++p;
      if (p == end || !isDigit(*p)) return false;
      while (p != end && isDigit(*p)) ++p;
    }
    if (exact && fractionDigits > 0) {
      if (m == 0) {
        n.kind = ReplyNumber::Kind::Float;
        n.d = negative ? -0.0 : 0.0;
        c.p = p;
        return true;
      }
      if (quotientToDouble(m, fractionDigits, negative, n.d)) {
        n.kind = ReplyNumber::Kind::Float;
        c.p = p;
        return true;
      }
    }
  }
  // Everything else is read by from_chars, correctly rounded as the parser's strtod is; out
  // of range is left to the parser, which refuses overflow.
  const auto r = std::from_chars(begin, p, n.d);
  if (r.ec != std::errc() || r.ptr != p || !std::isfinite(n.d)) return false;
  n.kind = ReplyNumber::Kind::Float;
  c.p = p;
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

bool takePlainString(ReplyCursor& c, std::string_view& text) {
  if (!c.take('"')) return false;
  const char* p = c.p;
  while (p != c.end && printablePlain(*p)) ++p;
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
