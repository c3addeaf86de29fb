// Events of the script channel: arbitrary received bytes, cut into reads of a size chosen by
// the first byte, through the event splitter, the repair of run-together objects, the
// peer JSON parser and the script form of values.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "rpc/peer_json.h"
#include "script/script_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  constexpr size_t kCap = 1 << 16;
  const size_t piece = 1 + data[0] % 64;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const size_t len = size - 1;
  zarn::script::EventReader reader(kCap);
  auto onEvent = [](const std::string& text) {
    for (const auto& piece : zarn::script::splitRunTogether(text)) {
      try {
        const auto value = zarn::parsePeerJson(piece);
        (void)zarn::script::jsonValueToText(value);
      } catch (const zarn::PeerJsonError&) {
      }
    }
  };
  for (size_t at = 0; at < len; at += piece) {
    reader.feed(bytes + at, std::min(piece, len - at), onEvent);
    if (reader.pendingSize() > kCap) std::abort();
  }
  return 0;
}
