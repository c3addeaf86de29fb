// The SOF frame reader on arbitrary bytes, with either handling of oversize lengths: the
// payloads it delivers must not depend on how the bytes are cut into reads, and none may
// exceed the limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rpc/frame.h"

namespace {

constexpr size_t kLimit = 4096;

std::vector<std::string> payloadsOf(const char* data, size_t len, size_t piece, zarn::FrameParser::Oversize oversize) {
  std::vector<std::string> out;
  zarn::FrameParser parser(
      [&](char* p, unsigned long n, char type) {
        if (n > kLimit) std::abort();
        out.push_back(std::string(1, type) + std::string(p, n));
        return 0;
      },
      kLimit, oversize);
  for (size_t at = 0; at < len; at += piece) parser.parse(data + at, std::min(piece, len - at));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the read size and the oversize handling.
  const size_t piece = 1 + data[0] % 64;
  const auto oversize = data[0] & 0x80 ? zarn::FrameParser::Oversize::Skip : zarn::FrameParser::Oversize::Resync;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const size_t len = size - 1;
  if (payloadsOf(bytes, len, len ? len : 1, oversize) != payloadsOf(bytes, len, piece, oversize)) std::abort();
  return 0;
}
