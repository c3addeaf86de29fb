#include "rpc/peer_json.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "transport/text.h"

namespace zarn {

using nlohmann::json;

namespace {

// Deepest nesting of arrays and objects in a JSON text (brackets inside strings ignored).
int jsonDepth(const char* p, size_t len) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < len; ++i) {
    const char ch = p[i];
    if (inString) {
      if (ch == '\\') ++i;
      else if (ch == '"') inString = false;
    } else if (ch == '"') {
      inString = true;
    } else if (ch == '[' || ch == '{') {
      if (++depth > deepest) deepest = depth;
    } else if (ch == ']' || ch == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

namespace {
thread_local size_t tParses = 0;
}

size_t peerJsonParseCount() { return tParses; }

json parsePeerJson(const char* data, size_t len) {
  ++tParses;
  if (jsonDepth(data, len) > kMaxPeerJsonDepth)
    throw PeerJsonError("JSON nesting deeper than " + std::to_string(kMaxPeerJsonDepth) + " levels");
  json value;
  try {
    value = json::parse(data, data + len);
  } catch (const json::exception& e) {
    throw PeerJsonError(escaped(e.what()));  // the decoder quotes the token it stopped in
  }
  // The parser takes a NUL byte for the end of the text: one after a complete value would
  // leave the bytes behind it unread.
  if (const void* nul = std::memchr(data, 0, len)) {
    const size_t at = static_cast<size_t>(static_cast<const char*>(nul) - data);
    throw PeerJsonError(json::parse_error::create(101, at + 1,
                                                  "syntax error while parsing value - unexpected NUL byte; "
                                                  "expected end of input",
                                                  nullptr)
                            .what());
  }
  return value;
}

namespace {

// Walks the CBOR item structure without recursion and reports whether its nesting stays
// within the limit. Malformed input is left to the decoder, which reports it properly.
bool cborDepthWithin(const uint8_t* p, size_t len, int limit) {
  // Per open container: items still expected (UINT64_MAX = indefinite, until a break).
  std::vector<uint64_t> open;
  size_t i = 0;
  auto readArg = [&](uint8_t info, uint64_t& value) -> bool {
    if (info < 24) {
      value = info;
      return true;
    }
    if (info > 27) return false;
    const size_t n = size_t(1) << (info - 24);
    if (len - i < n) return false;
    value = 0;
    for (size_t k = 0; k < n; ++k) value = (value << 8) | p[i++];
    return true;
  };
  auto finishItem = [&]() {
    while (!open.empty() && open.back() != UINT64_MAX) {
      if (--open.back() > 0) return;
      open.pop_back();
    }
  };
  do {
    if (i >= len) return true;
    const uint8_t head = p[i++];
    const uint8_t major = head >> 5, info = head & 0x1f;
    if (head == 0xff) {  // break of an indefinite container
      if (open.empty() || open.back() != UINT64_MAX) return true;
      open.pop_back();
      finishItem();
      continue;
    }
    uint64_t arg = 0;
    if (info == 31) {
      if (major == 4 || major == 5) {
        open.push_back(UINT64_MAX);
        if (static_cast<int>(open.size()) > limit) return false;
        continue;
      }
      if (major == 2 || major == 3) {  // indefinite string: chunks until a break (read recursively)
        open.push_back(UINT64_MAX);
        if (static_cast<int>(open.size()) > limit) return false;
        continue;
      }
      return true;
    }
    if (!readArg(info, arg)) return true;
    switch (major) {
      case 2:
      case 3:
        if (len - i < arg) return true;
        i += arg;
        finishItem();
        break;
      case 4:
      case 5: {
        // A length of 2^64 - 1 reads as indefinite (UINT64_MAX here), as the decoder reads it.
        const uint64_t items = arg == UINT64_MAX ? UINT64_MAX
                               : major == 5      ? (arg > UINT64_MAX / 2 - 1 ? UINT64_MAX - 1 : arg * 2)
                                                 : arg;
        if (items == 0) {
          finishItem();
        } else {
          open.push_back(items);
          if (static_cast<int>(open.size()) > limit) return false;
        }
        break;
      }
      case 6:  // a tag applies to the next item, which counts in its place
        break;
      default:
        finishItem();
        break;
    }
  } while (!open.empty());
  return true;
}

}  // namespace

json parsePeerCbor(const uint8_t* data, size_t len) {
  if (!cborDepthWithin(data, len, kMaxPeerJsonDepth))
    throw PeerJsonError("CBOR nesting deeper than " + std::to_string(kMaxPeerJsonDepth) + " levels");
  try {
    return json::from_cbor(data, data + len, /*strict=*/true);
  } catch (const json::exception& e) {
    throw PeerJsonError(escaped(e.what()));
  }
}

}  // namespace zarn
