#include "rtde/cbor_cursor.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "rpc/peer_json.h"

namespace zarn {
namespace rtde {
namespace cbor {

namespace {

constexpr uint64_t kIndefinite = UINT64_MAX;

// An open container or indefinite-length string during the check.
struct Open {
  uint64_t left;  // items still expected, or kIndefinite (until a break)
  uint8_t major;  // 2 or 3: chunks of an indefinite string; 4 array; 5 map
  bool key;       // map: the next item is a key
};

}  // namespace

namespace detail {

double halfToDouble(unsigned half) {
  const int exp = (half >> 10u) & 0x1fu;
  const unsigned mant = half & 0x3ffu;
  const double val = exp == 0    ? std::ldexp(mant, -24)
                     : exp == 31 ? (mant == 0 ? std::numeric_limits<double>::infinity()
                                              : std::numeric_limits<double>::quiet_NaN())
                                 : std::ldexp(mant + 1024, exp - 25);
  return (half & 0x8000u) != 0 ? -val : val;
}

}  // namespace detail

using detail::bigEndian;

bool scan(const uint8_t* p, size_t len, std::vector<size_t>& starts, bool& isArray) {
  starts.clear();
  isArray = false;
  Open open[kMaxPeerJsonDepth];
  int depth = 0;
  size_t i = 0;
  size_t arrayEnd = len;  // where the elements of a top-level array end
  bool complete = false;

  // An item ended: count it in its container, closing every container it completes.
  auto finish = [&] {
    while (depth > 0) {
      Open& top = open[depth - 1];
      top.key = !top.key;
      if (top.left == kIndefinite || --top.left > 0) return;
      --depth;
    }
    complete = true;
  };
  auto push = [&](uint64_t left, uint8_t major) {
    if (depth == kMaxPeerJsonDepth) return false;
    open[depth++] = Open{left, major, true};
    return true;
  };

  while (!complete) {
    if (i >= len) return false;
    if (depth > 0 && open[depth - 1].left == kIndefinite && p[i] == 0xff) {
      if (open[depth - 1].major == 5 && !open[depth - 1].key) return false;  // a key without its value
      if (depth == 1) arrayEnd = i;
      ++i;
      --depth;
      finish();
      continue;
    }
    if (depth == 1 && open[0].major == 4) {
      // Elements of the message array: doubles and small integers without the general path.
      Open& top = open[0];
      while (i < len && top.left > 1) {
        const uint8_t h = p[i];
        const size_t size = h == 0xfb ? 9 : h < 0x18 || (h >= 0x20 && h < 0x38) ? 1 : 0;
        if (size == 0 || len - i < size) break;
        starts.push_back(i);
        i += size;
        if (top.left != kIndefinite) --top.left;
      }
      if (i >= len) return false;
      if (top.left == kIndefinite && p[i] == 0xff) continue;
      starts.push_back(i);
    }

    const uint8_t h = p[i++];
    const uint8_t major = h >> 5, info = h & 0x1f;
    if (depth > 0) {
      const Open& top = open[depth - 1];
      if ((top.major == 2 || top.major == 3) && major != top.major) return false;  // a foreign chunk
      if (top.major == 5 && top.key && major != 3) return false;                   // keys are text
    }
    uint64_t arg = 0;
    if (info < 24) {
      arg = info;
    } else if (info <= 27) {
      const size_t n = size_t(1) << (info - 24);
      if (len - i < n) return false;
      arg = bigEndian(p + i, n);
      i += n;
    } else if (info != 31) {
      return false;  // reserved
    }

    switch (major) {
      case 0:
      case 1:
        if (info == 31) return false;
        finish();
        break;
      case 2:
      case 3:
        if (info == 31) {
          if (!push(kIndefinite, major)) return false;
        } else {
          if (arg > len - i) return false;
          i += static_cast<size_t>(arg);
          finish();
        }
        break;
      case 4:
      case 5:
        if (info == 31 || arg == kIndefinite) {
          if (!push(kIndefinite, major)) return false;
        } else if (arg == 0) {
          finish();
        } else {
          if (arg > len - i) return false;  // every item takes at least one byte
          if (!push(major == 5 ? arg * 2 : arg, major)) return false;
        }
        break;
      case 7:
        if (info != 20 && info != 21 && info != 22 && info != 25 && info != 26 && info != 27) return false;
        finish();
        break;
      default:  // tags are refused
        return false;
    }
  }
  if (i != len) return false;
  isArray = (p[0] >> 5) == 4;
  if (isArray) {
    starts.push_back(arrayEnd);
  } else {
    starts.clear();
  }
  return true;
}

bool readScalar(const uint8_t* p, nlohmann::json& out) {
  using json = nlohmann::json;
  uint8_t major;
  uint64_t arg;
  bool indefinite;
  detail::head(p, 0, major, arg, indefinite);
  switch (major) {
    case 0:
      out = static_cast<json::number_unsigned_t>(arg);
      return true;
    case 1:
      // -1 - n in 64 bits, wrapping for n beyond the signed range as the JSON library does.
      out = static_cast<json::number_integer_t>(~arg);
      return true;
    case 7:
      switch (p[0]) {
        case 0xf4:
          out = false;
          return true;
        case 0xf5:
          out = true;
          return true;
        case 0xf6:
          out = nullptr;
          return true;
        case 0xf9:
          out = detail::halfToDouble(static_cast<unsigned>(arg));
          return true;
        case 0xfa: {
          const uint32_t bits = static_cast<uint32_t>(arg);
          float f;
          std::memcpy(&f, &bits, sizeof f);
          out = static_cast<double>(f);
          return true;
        }
        case 0xfb: {
          double d;
          std::memcpy(&d, &arg, sizeof d);
          out = d;
          return true;
        }
        default:
          return false;
      }
    default:
      return false;
  }
}

size_t skip(const uint8_t* p, size_t i) {
  uint8_t major;
  uint64_t arg;
  bool indefinite;
  size_t at = detail::head(p, i, major, arg, indefinite);
  switch (major) {
    case 2:
    case 3:
    case 4:
    case 5:
      if (indefinite) {
        while (p[at] != 0xff) at = skip(p, at);
        return at + 1;
      }
      if (major < 4) return at + static_cast<size_t>(arg);
      for (uint64_t k = 0, n = major == 5 ? arg * 2 : arg; k < n; ++k) at = skip(p, at);
      return at;
    default:
      return at;
  }
}

}  // namespace cbor
}  // namespace rtde
}  // namespace zarn
