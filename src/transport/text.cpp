#include "transport/text.h"

namespace zarn {

void assignClipped(std::string& out, const char* data, size_t len, size_t limit) {
  if (len <= limit) {
    out.assign(data, len);
    return;
  }
  out.assign(data, limit);
  out += "... (";
  out += std::to_string(len);
  out += " bytes)";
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
  const char* stop = data + len;
  const char* quote = std::find(first, stop, '"');
  if (quote == stop || std::find(first, quote, '\\') != quote) return false;
  *begin = first - 1;
  *end = quote + 1;
  return true;
}

}  // namespace zarn
