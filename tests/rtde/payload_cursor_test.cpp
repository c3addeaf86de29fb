// Received payloads read in place (the receive path) against the same payloads decoded into
// a document first (decodePayload): every way of popping every element must give the same
// value, the same end values and the same errors.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rpc/peer_json.h"
#include "rtde/cbor_cursor.h"
#include "rtde/payload.h"

namespace zarn::rtde::payload_cursor_test {
namespace {

using kivo_sdk::InputParser;
using nlohmann::json;

// Bytes from hex digits; spaces are ignored.
std::string hexBytes(const std::string& hex) {
  std::string out;
  int high = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    const int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  char text[64];
  std::snprintf(text, sizeof text, "%.17g/%016llx", d, static_cast<unsigned long long>(b));
  return text;
}

enum class Pop { Int32, Int64, Double, Char, VectorDouble, VectorJoint, RobotMode, SafetyMode, Runtime, Messages };
constexpr Pop kPops[] = {Pop::Int32,      Pop::Int64,     Pop::Double,     Pop::Char,    Pop::VectorDouble,
                         Pop::VectorJoint, Pop::RobotMode, Pop::SafetyMode, Pop::Runtime, Pop::Messages};

// A pop's result as text: the value (doubles with their bits) or the exception's type and text.
std::string popResult(InputParser& p, Pop kind) {
  try {
    std::string out;
    switch (kind) {
      case Pop::Int32:
        return std::to_string(p.popInt32());
      case Pop::Int64:
        return std::to_string(p.popInt64());
      case Pop::Double:
        return bits(p.popDouble());
      case Pop::Char:
        return std::to_string(int(p.popChar()));
      case Pop::VectorDouble:
        for (double d : p.popVectorDouble()) out += bits(d) + ",";
        return "[" + out + "]";
      case Pop::VectorJoint:
        for (auto s : p.popVectorJointStateType()) out += std::to_string(int(s)) + ",";
        return "[" + out + "]";
      case Pop::RobotMode:
        return std::to_string(int(p.popRobotModeType()));
      case Pop::SafetyMode:
        return std::to_string(int(p.popSafetyModeType()));
      case Pop::Runtime:
        return std::to_string(int(p.popRuntimeState()));
      case Pop::Messages:
        for (const auto& m : p.popRobotMsgVector()) {
          out += std::to_string(int(m.level)) + "/" + std::to_string(m.timestamp) + "/" + std::to_string(m.code) +
                 "/" + m.source + "/";
          for (const auto& a : m.args) out += a + "|";
          out += ";";
        }
        return out;
    }
  } catch (const json::exception& e) {
    return std::string("json error ") + e.what();
  } catch (const std::exception& e) {
    return std::string("error ") + e.what();
  }
  return "?";
}

// The state each path gives for a payload, or the text of the decoding error.
struct Decoded {
  std::shared_ptr<InputParser::State> state;
  std::string error;
};

Decoded throughDocument(const std::string& payload) {
  try {
    bool fromCbor;
    json document = decodePayload(payload.data(), payload.size(), &fromCbor);
    return {makeParserState(std::move(document), fromCbor), ""};
  } catch (const std::exception& e) {
    return {nullptr, e.what()};
  }
}

Decoded inPlace(const std::string& payload) {
  auto state = std::make_shared<InputParser::State>();
  try {
    decodeInto(*state, payload.data(), payload.size());
    return {state, ""};
  } catch (const std::exception& e) {
    return {nullptr, e.what()};
  }
}

std::string channelOf(const InputParser::State& s) {
  try {
    return std::to_string(messageChannel(s));
  } catch (const std::exception& e) {
    return std::string("error ") + e.what();
  }
}

struct PayloadCase {
  const char* name;
  std::string payload;
  bool cbor;  // read in place (else a document or a decoding error)
  // What popDouble gives for each element after the channel, when the row says: the nearest
  // double of each integer (also of those below -2^63, which the JSON library wraps).
  std::vector<double> doubles = {};
};

// Integers at both ends of each width of the argument (in the head, 1, 2, 4 and 8 bytes),
// both signs, each alone after the channel: [1, x].
struct IntegerCase {
  const char* item;
  double value;
};
constexpr IntegerCase kIntegerBounds[] = {
    {"00", 0},
    {"17", 23},
    {"20", -1},
    {"37", -24},
    {"1818", 24},
    {"18ff", 255},
    {"3818", -25},
    {"38ff", -256},
    {"190100", 256},
    {"19ffff", 65535},
    {"390100", -257},
    {"39ffff", -65536},
    {"1a00010000", 65536},
    {"1affffffff", 4294967295.0},
    {"3a00010000", -65537},
    {"3affffffff", -4294967296.0},
    {"1b0000000100000000", 4294967296.0},
    {"1bffffffffffffffff", 0x1p64},
    {"3b0000000100000000", -4294967297.0},
    {"3bffffffffffffffff", -0x1p64},
    // Around -2^63, where the JSON library's signed integer wraps.
    {"3b7ffffffffffffffe", -0x1p63},
    {"3b7fffffffffffffff", -0x1p63},
    {"3b8000000000000000", -0x1p63},
    {"3b8000000000000400", -0x1.0000000000001p63},
};

std::vector<PayloadCase> payloadCases() {
  const std::string deep256 = repeat("81", 255) + "00";  // 255 arrays in the message array
  const std::string nestedStrings = repeat("7f", 300) + repeat("ff", 300);
  std::vector<PayloadCase> cases = {
      // Unsigned and negative integers at every width and at the limits of the target types,
      // and integers beyond 2^53 that round: to the even neighbour when halfway.
      {"unsigned widths", hexBytes("8a 05 00 17 1818 18ff 190100 19ffff 1a00010000 1affffffff 1b0000000100000000"), true,
       {0, 23, 24, 255, 256, 65535, 65536, 4294967295.0, 4294967296.0}},
      {"unsigned limits",
       hexBytes("87 05 1a7fffffff 1a80000000 1b0020000000000001 1b0040000000000006 1b7fffffffffffffff 1bffffffffffffffff"),
       true, {2147483647.0, 2147483648.0, 0x1p53, 0x1.0000000000002p54, 0x1p63, 0x1p64}},
      {"negative widths", hexBytes("8a 05 20 37 3818 38ff 390100 39ffff 3a00010000 3affffffff 3b0000000100000000"), true,
       {-1, -24, -25, -256, -257, -65536, -65537, -4294967296.0, -4294967297.0}},
      {"negative limits",
       hexBytes("8a 05 3a7fffffff 3a80000000 3b0020000000000000 3b0040000000000005 3b7fffffffffffffff 3b8000000000000000"
                " 3bfffffffffffff7fe 3bfffffffffffffbff 3bffffffffffffffff"),
       true, {-2147483648.0, -2147483649.0, -0x1p53, -0x1.0000000000002p54, -0x1p63, -0x1p63, -0x1.fffffffffffffp63,
              -0x1p64, -0x1p64}},
      // Floats of each width: signed zero, subnormals, limits, infinities and NaNs.
      {"half floats", hexBytes("8b 05 f93c00 f9bc00 f98000 f90001 f97bff f97c00 f9fc00 f97e00 f9fe00 f93555"), true},
      {"single floats",
       hexBytes("89 05 fa3fc00000 fa80000000 fa00000001 fa7f7fffff fa7f800000 faff800000 fa7fc00000 fa4f000000"), true},
      {"double floats",
       hexBytes("8d 05 fb3fb999999999999a fb8000000000000000 fb0000000000000001 fb7fefffffffffffff "
                "fb7ff0000000000000 fbfff0000000000000 fb7ff8000000000000 fb7ff4000000000001 "
                "fb41e0000000000000 fbc1e0000000200000 fb43e0000000000000 fbc3e0000000000000"),
       true},
      {"floats around the int32 limits", hexBytes("85 05 fb41dfffffffc00000 fb41dfffffffffffff fbc1e0000000000000 fbc1e00000001fffff"), true},
      {"simple values", hexBytes("84 05 f4 f5 f6"), true},
      // Strings: the enum names, unknown names, empty and indefinite texts, byte strings.
      {"names", hexBytes("86 05 6749646c65 6752756e6e696e67 664e6f726d616c 66506175736564 63666f6f"), true},
      {"empty and indefinite texts", hexBytes("84 05 60 7f 6449646c 6165 ff 7f ff"), true},
      {"nested indefinite text", hexBytes("83 05 7f 7f 6149 ff 63646c65 ff 01"), true},
      {"byte strings", hexBytes("84 05 43010203 5f 4101 4102 ff 40"), true},
      // Arrays: of doubles, mixed, nested, empty, indefinite, of joint names.
      {"arrays of numbers", hexBytes("85 05 83 01 f93e00 fb3ff8000000000000 80 9f 20 f6 ff"), true},
      {"array of integers below -2^63", hexBytes("82 05 84 3bffffffffffffffff 3b8000000000000000 3b7fffffffffffffff 20"),
       true},
      {"mixed array elements", hexBytes("82 05 87 01 61 78 81 02 a1 61 61 01 f5 f6 42 0102"), true},
      {"joint names", hexBytes("83 05 83 6449646c65 6752756e6e696e67 65626f677573 82 01 6449646c65"), true},
      {"indefinite message array", hexBytes("9f 05 fb3ff8000000000000 82 01 02 ff"), true},
      {"message of 2^64 - 1 elements reads as indefinite", hexBytes("9b ffffffffffffffff 05 01 ff"), true},
      {"deep nesting within the limit", hexBytes("82 05" + deep256), true},
      // Maps: controller messages, unusual members, indefinite and empty maps.
      {"controller messages",
       hexBytes("82 05 82"
                "a5 656c6576656c 64494e464f 6974696d657374616d70 07 64636f6465 03 66736f75726365 6173"
                " 6461726773 81 6161"
                "a2 656c6576656c 6457415252 64636f6465 f93e00"),
       true},
      {"maps", hexBytes("84 05 a0 bf 6161 01 ff a1 7f 6161 ff 80"), true},
      // Not an array at the top.
      {"top-level map", hexBytes("a1 6161 01"), true},
      {"top-level number", hexBytes("05"), true},
      {"top-level text", hexBytes("6449646c65"), true},
      {"empty message array", hexBytes("80"), true},
      {"empty indefinite message array", hexBytes("9f ff"), true},
      {"channel as text", hexBytes("82 6161 01"), true},
      {"channel as float", hexBytes("82 fb4014000000000000 01"), true},
      // Truncated and hostile items: refused as CBOR, then as JSON text.
      {"empty payload", "", false},
      {"short array", hexBytes("83 05 01"), false},
      {"truncated double", hexBytes("82 05 fb3ff8"), false},
      {"truncated text", hexBytes("82 05 65616263"), false},
      {"indefinite array without break", hexBytes("9f 05 01"), false},
      {"trailing byte", hexBytes("82 05 01 00"), false},
      {"reserved argument", hexBytes("82 05 1c"), false},
      {"tag", hexBytes("82 05 c1 01"), false},
      {"undefined", hexBytes("82 05 f7"), false},
      {"simple value", hexBytes("82 05 f820"), false},
      {"stray break", hexBytes("83 05 ff 01"), false},
      {"integer map key", hexBytes("82 05 a1 01 02"), false},
      {"break where a value belongs", hexBytes("82 05 bf 6161 ff"), false},
      {"foreign chunk in a text", hexBytes("82 05 7f 4161 ff"), false},
      {"huge array length", hexBytes("82 05 9b 7fffffffffffffff 01"), false},
      {"huge map length", hexBytes("82 05 bb ffffffffffffffff 6161 01 ff"), true},
      {"huge text length", hexBytes("82 05 7b ffffffffffffffff 61"), false},
      {"nesting beyond the limit", hexBytes("82 05 81" + deep256), false},
      {"indefinite texts nested beyond the limit", hexBytes("82 05") + hexBytes(nestedStrings), false},
      // JSON text.
      {"JSON text", "[5, 1.5, -3, 4294967297, \"Running\", [1, \"x\", 2.5], true, null]", false},
      {"JSON text with messages", R"([5, [{"level":"INFO","timestamp":7,"code":3,"source":"s","args":["a"]}]])", false},
      {"JSON object", R"({"a": 1})", false},
      {"the text 5 is the CBOR item -22", "5", true},
      {"JSON empty array", "[]", false},
      {"JSON text -0, a signed integer 0 that no CBOR wraps", "[5, -0, 0]", false, {0, 0}},
      {"JSON big numbers", "[5, 1e300, -9223372036854775808, 18446744073709551615, 2147483648]", false},
      {"neither CBOR nor JSON", "\xff\xfe junk", false},
  };
  for (const auto& c : kIntegerBounds)
    cases.push_back({c.item, hexBytes(std::string("82 01 ") + c.item), true, {c.value}});
  return cases;
}

TEST(RtdePayloadCursor, EveryPopMatchesTheDocumentPath) {
  for (const auto& c : payloadCases()) {
    SCOPED_TRACE(c.name);
    const Decoded ref = throughDocument(c.payload);
    const Decoded got = inPlace(c.payload);
    ASSERT_EQ(got.error, ref.error);
    if (!ref.state) continue;
    const auto& r = *ref.state;
    const auto& g = *got.state;
    EXPECT_EQ(g.cbor, c.cbor);
    ASSERT_EQ(g.valid, r.valid);
    ASSERT_EQ(g.size(), r.size());
    EXPECT_EQ(messageJson(g).dump(), messageJson(r).dump());
    for (size_t i = 0; i < c.doubles.size(); ++i)  // the values sent, also in the document
      EXPECT_EQ(messageJson(r).at(i + 1), json(c.doubles[i])) << "element " << i + 1;
    if (r.valid) {
      EXPECT_EQ(channelOf(g), channelOf(r));
    }
    for (Pop kind : kPops) {
      // Each kind of pop over every element, then one past the end.
      InputParser a(throughDocument(c.payload).state);
      InputParser b(inPlace(c.payload).state);
      for (size_t i = 1; i <= r.size() + 1; ++i) {
        SCOPED_TRACE("pop " + std::to_string(int(kind)) + " at " + std::to_string(i));
        const std::string expected = popResult(a, kind);
        EXPECT_EQ(popResult(b, kind), expected);
        if (kind == Pop::Double && !c.doubles.empty()) {
          ASSERT_EQ(c.doubles.size() + 1, r.size());
          EXPECT_EQ(expected, bits(i <= c.doubles.size() ? c.doubles[i - 1] : 0.0));
        }
      }
    }
  }
}

TEST(RtdePayloadCursor, MixedPopsAndEndOfLife) {
  const std::string payload = hexBytes("86 05 fb3ff8000000000000 83 01 02 03 6752756e6e696e67 f5 20");
  auto state = std::make_shared<InputParser::State>();
  decodeInto(*state, payload.data(), payload.size());
  InputParser p(state);
  InputParser copy = p;
  EXPECT_EQ(p.popDouble(), 1.5);
  EXPECT_EQ(copy.popVectorDouble(), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(p.popRobotModeType(), kivo_sdk::RobotModeType::Running);
  EXPECT_EQ(p.popInt32(), 1);
  state->live = false;  // what the connection does when the callback returns
  EXPECT_EQ(copy.popInt64(), 0);
}

TEST(RtdePayloadCursor, ReceivedStateIsReusedUnlessAParserKeepsIt) {
  const std::string one = hexBytes("82 05 01"), two = hexBytes("82 05 02");
  std::shared_ptr<InputParser::State> kept;
  const InputParser::State* first;
  {
    auto s = decodeReceived(one.data(), one.size());
    first = s.get();
  }
  {
    auto s = decodeReceived(two.data(), two.size());
    EXPECT_EQ(s.get(), first) << "nobody else held it: refilled in place";
    kept = s;  // a parser copy outlives its callback
    s->live = false;
  }
  auto s = decodeReceived(one.data(), one.size());
  EXPECT_NE(s.get(), kept.get());
  EXPECT_EQ(InputParser(s).popInt32(), 1);
  EXPECT_EQ(kept->bytes, std::vector<uint8_t>(two.begin(), two.end())) << "the kept message is untouched";
}

// The check accepts exactly what the document decoder accepts, also for cut-off messages.
TEST(RtdePayloadCursor, EveryPrefixIsJudgedAsTheDecoderJudgesIt) {
  for (const auto& c : payloadCases()) {
    if (!c.cbor) continue;
    SCOPED_TRACE(c.name);
    for (size_t n = 0; n <= c.payload.size(); ++n) {
      // Each prefix in a buffer of exactly its size, so that reading past it is an overrun
      // the sanitizer sees (new[] of 0 bytes is valid and may not be read).
      std::unique_ptr<uint8_t[]> own(new uint8_t[n]);
      std::memcpy(own.get(), c.payload.data(), n);
      const uint8_t* p = own.get();
      bool decoderAccepts = true;
      try {
        parsePeerCbor(p, n);
      } catch (const PeerJsonError&) {
        decoderAccepts = false;
      }
      std::vector<size_t> starts;
      bool isArray;
      EXPECT_EQ(cbor::scan(p, n, starts, isArray), decoderAccepts) << "prefix of " << n << " bytes";
    }
  }
}

}  // namespace
}  // namespace zarn::rtde::payload_cursor_test

namespace zarn::rtde::payload_cursor_test {
namespace {

// Nesting the decoder would follow by recursion is refused before it decodes: text chunks
// inside indefinite texts, and deep arrays after a map whose length reads as indefinite.
TEST(RtdePayloadCursor, DeepNestingIsRefusedBeforeDecoding) {
  const std::string chunks = hexBytes("82 05") + std::string(200000, '\x7f');
  const std::string afterMap =
      hexBytes("83 05 bb ffffffffffffffff ff") + std::string(200000, '\x81') + std::string(1, '\0');
  for (const std::string* payload : {&chunks, &afterMap}) {
    EXPECT_THROW(parsePeerCbor(reinterpret_cast<const uint8_t*>(payload->data()), payload->size()), PeerJsonError);
    std::vector<size_t> starts;
    bool isArray;
    EXPECT_FALSE(cbor::scan(reinterpret_cast<const uint8_t*>(payload->data()), payload->size(), starts, isArray));
  }
}

}  // namespace
}  // namespace zarn::rtde::payload_cursor_test
