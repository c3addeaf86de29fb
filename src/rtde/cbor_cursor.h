#pragma once
// Reading a received CBOR payload in place: one checking pass over the bytes that accepts
// exactly what the JSON library's strict CBOR reader accepts under the peer depth limit, then
// reads of single items from the checked bytes, without building a document.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarn {
namespace rtde {
namespace cbor {

// Checks that bytes [0, len) are exactly one CBOR item that parsePeerCbor would decode:
// well-formed, no tags, no simple values other than false, true and null, text-string map
// keys, containers and indefinite-length strings nested at most kMaxPeerJsonDepth deep.
// On success `isArray` tells whether the item is an array and, for an array, `starts` holds
// the offset of each element followed by the offset of its end (cleared otherwise).
bool scan(const uint8_t* p, size_t len, std::vector<size_t>& starts, bool& isArray);

// The item at `p` (checked bytes) as the JSON library decodes it, when it is a number, a
// boolean or null (no allocation); false for strings, byte strings, arrays and maps.
bool readScalar(const uint8_t* p, nlohmann::json& out);

// The item at `p` (checked bytes) as a double when it is a number: floats widened, integers
// (also those below -2^63, which the JSON library wraps) as their nearest double; false for
// anything else.
inline bool readNumber(const uint8_t* p, double& out);

// The negative integer -1 - n (a CBOR negative integer with argument n) as its nearest double.
inline double negativeToDouble(uint64_t n) {
  // Without a branch: the high half times 2^32 and the low half plus one are both exact, so
  // their sum is rounded once.
  return -(static_cast<double>(n >> 32) * 0x1p32 + (static_cast<double>(static_cast<uint32_t>(n)) + 1.0));
}

// Offset just past the item that starts at offset `i` of checked bytes.
size_t skip(const uint8_t* p, size_t i);

// For an array at offset `i` of checked bytes: calls `each(offset)` for every element in
// order and returns true; false (calling nothing) when the item is not an array.
template <typename Each>
bool forEachElement(const uint8_t* p, size_t i, Each each);

// ---- implementation ----

namespace detail {

// An unsigned big-endian number of n = 1, 2, 4 or 8 bytes.
inline uint64_t bigEndian(const uint8_t* p, size_t n) {
  switch (n) {
    case 1:
      return p[0];
    case 2: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return __builtin_bswap16(v);
    }
    case 4: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return __builtin_bswap32(v);
    }
    default: {
      uint64_t v;
      std::memcpy(&v, p, 8);
      return __builtin_bswap64(v);
    }
  }
}

// Reads the head at offset `i` of checked bytes: major type, the argument (count or
// length) and whether the length is indefinite; returns the offset past the head.
inline size_t head(const uint8_t* p, size_t i, uint8_t& major, uint64_t& arg, bool& indefinite) {
  const uint8_t h = p[i++];
  major = h >> 5;
  const uint8_t info = h & 0x1f;
  indefinite = info == 31;
  arg = 0;
  if (info < 24) {
    arg = info;
  } else if (info <= 27) {
    const size_t n = size_t(1) << (info - 24);
    arg = bigEndian(p + i, n);
    i += n;
  }
  // The JSON library reads a container of length 2^64 - 1 as one of indefinite length.
  if ((major == 4 || major == 5) && arg == UINT64_MAX) indefinite = true;
  return i;
}

double halfToDouble(unsigned half);

}  // namespace detail

inline bool readNumber(const uint8_t* p, double& out) {
  const uint8_t h = *p;
  if (h == 0xfb) {  // the common case first
    const uint64_t bits = detail::bigEndian(p + 1, 8);
    std::memcpy(&out, &bits, sizeof out);
    return true;
  }
  const uint8_t major = h >> 5;
  if (major > 1 && h != 0xf9 && h != 0xfa) return false;
  uint8_t m;
  uint64_t arg;
  bool indefinite;
  detail::head(p, 0, m, arg, indefinite);
  if (major == 0) {
    out = static_cast<double>(arg);
  } else if (major == 1) {
    out = negativeToDouble(arg);
  } else if (h == 0xf9) {
    out = detail::halfToDouble(static_cast<unsigned>(arg));
  } else {
    const uint32_t bits = static_cast<uint32_t>(arg);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    out = static_cast<double>(f);
  }
  return true;
}

template <typename Each>
bool forEachElement(const uint8_t* p, size_t i, Each each) {
  uint8_t major;
  uint64_t count;
  bool indefinite;
  size_t at = detail::head(p, i, major, count, indefinite);
  if (major != 4) return false;
  if (indefinite) {
    while (p[at] != 0xff) {
      each(at);
      at = skip(p, at);
    }
  } else {
    for (uint64_t k = 0; k < count; ++k) {
      each(at);
      at = skip(p, at);
    }
  }
  return true;
}

}  // namespace cbor
}  // namespace rtde
}  // namespace zarn
