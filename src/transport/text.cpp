#include "transport/text.h"

namespace zarn {

namespace {

// The tail of a quote cut at its limit: the total length.
void appendTotal(std::string& out, size_t len) {
  out += "... (";
  out += std::to_string(len);
  out += " bytes)";
}

}  // namespace

void assignClipped(std::string& out, const char* data, size_t len, size_t limit) {
  if (len <= limit) {
    out.assign(data, len);
    return;
  }
  out.assign(data, limit);
  appendTotal(out, len);
}

void appendHexEscape(std::string& out, unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  const char text[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
  out.append(text, 4);
}

namespace {

// Length of the valid UTF-8 sequence of a printable character at p (none of the C0 or C1
// controls, nor DEL), or 0.
size_t printableSequence(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = p[0];
  if (b >= 0x20 && b < 0x7f) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xbf;  // range of the second byte
  if (b >= 0xc2 && b <= 0xdf) {
    n = 2;
    if (b == 0xc2) lo = 0xa0;  // U+0080..U+009F are the C1 controls
  } else if (b >= 0xe0 && b <= 0xef) {
    n = 3;
    if (b == 0xe0) lo = 0xa0;       // no overlong forms
    else if (b == 0xed) hi = 0x9f;  // no surrogates
  } else if (b >= 0xf0 && b <= 0xf4) {
    n = 4;
    if (b == 0xf0) lo = 0x90;
    else if (b == 0xf4) hi = 0x8f;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (static_cast<size_t>(end - p) < n || p[1] < lo || p[1] > hi) return 0;
  for (size_t i = 2; i < n; ++i)
    if (p[i] < 0x80 || p[i] > 0xbf) return 0;
  return n;
}

}  // namespace

std::string escaped(const char* data, size_t len, size_t limit) {
  const size_t quoted = std::min(len, limit);
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  const auto* end = p + quoted;
  std::string out;
  out.reserve(quoted + 16);
  while (p < end) {
    const size_t n = printableSequence(p, end);
    if (n == 0) {
      appendHexEscape(out, *p++);
    } else {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    }
  }
  if (len > quoted) appendTotal(out, len);
  return out;
}

std::string clipped(const char* data, size_t len, size_t limit) {
  std::string out;
  assignClipped(out, data, len, limit);
  return out;
}

bool stringIdAtHead(const char* data, size_t len, const char** begin, const char** end) {
  static constexpr char kHead[] = R"({"id":")";
  constexpr size_t kHeadLen = sizeof(kHead) - 1;
  if (!startsWith(data, len, kHead, kHeadLen)) return false;
  const char* first = data + kHeadLen;
  const auto* quote = static_cast<const char*>(std::memchr(first, '"', len - kHeadLen));
  if (!quote || std::memchr(first, '\\', static_cast<size_t>(quote - first))) return false;
  *begin = first - 1;
  *end = quote + 1;
  return true;
}

namespace {

bool jsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Moves `p` back over blanks (p points one past the character looked at).
const char* backOverBlanks(const char* first, const char* p) {
  while (p != first && jsonBlank(p[-1])) --p;
  return p;
}

}  // namespace

bool stringIdAtTail(const char* data, size_t len, const char** begin, const char** end) {
  // Read backwards: '}', the id's closing quote, its characters, the opening quote, ':',
  // "id", and the ',' or '{' before the member. Every quote met is unescaped (no backslash
  // is allowed between them), so the member is not inside a string, and only one '}'
  // follows it, so it is not inside a nested object.
  const char* const first = data;
  const char* p = backOverBlanks(first, data + len);
  if (p == first || p[-1] != '}') return false;
  p = backOverBlanks(first, p - 1);
  if (p == first || p[-1] != '"') return false;
  const char* const close = p - 1;
  const char* q = close;
  while (q != first && q[-1] != '"') {
    if (!plainAscii(q[-1], false)) return false;
    --q;
  }
  if (q == first) return false;
  const char* const open = q - 1;
  p = backOverBlanks(first, open);
  if (p == first || p[-1] != ':') return false;
  p = backOverBlanks(first, p - 1);
  static constexpr char kKey[] = R"("id")";
  constexpr size_t kKeyLen = sizeof(kKey) - 1;
  if (static_cast<size_t>(p - first) < kKeyLen || std::memcmp(p - kKeyLen, kKey, kKeyLen) != 0) return false;
  p = backOverBlanks(first, p - kKeyLen);
  if (p == first || (p[-1] != ',' && p[-1] != '{')) return false;
  *begin = open;
  *end = close + 1;
  return true;
}

}  // namespace zarn
