// RTDE messages without a connection: CBOR encoding, payload decoding, the pops of
// InputParser, the pushes of OutputBuilder, channel-id pools and the expected receive count.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "connector_rtde_tcp/channel_pool.h"
#include "connector_rtde_tcp/connector_rtde_tcp.h"
#include "rtde/payload.h"

namespace zarn::rtde::payload_test {
namespace {

using kivo_sdk::InputParser;
using kivo_sdk::OutputBuilder;
using nlohmann::json;

// Each byte becomes two lowercase hex digits with no separator, so expected strings are compared
// only after their spaces are removed.
std::string hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The message's first element is the channel, so the first pop reads the element after it.
InputParser parserOver(json message) { return InputParser(makeParserState(std::move(message))); }

// ---- encoding ----

TEST(RtdePayload, EncodesMessagesAsCbor) {
  // Fields in the order shown by the recipe object in the OutputBuilder test: to_server, channel,
  // frequency, trigger, segments.
  const common_interface::RtdeRecipe recipe{false, 0, 50.0, 0, {"R1_actual_q"}};
  struct Case {
    const char* name;
    json message;
    const char* cbor;
  };
  // Each expected string is the full CBOR of [channel, pushed values...]. The first two cases show
  // that a double goes out in single precision when that holds it exactly, and in double precision
  // otherwise.
  const Case cases[] = {
      {"double exact in single precision", buildMessage(5, [](OutputBuilder& b) { b.push(1.5); }), "8205fa3fc00000"},
      {"double needing double precision", buildMessage(5, [](OutputBuilder& b) { b.push(0.1); }),
       "8205fb3fb999999999999a"},
      {"int then text", buildMessage(3, [](OutputBuilder& b) { b.push(1).push(std::string("a")); }), "83030161 61"},
      {"recipe announcement", buildMessage(100, [&](OutputBuilder& b) { b.push(recipe); }),
       "821864a5"
       "666368616e656c00"
       "696672657175656e6379fa42480000"
       "687365676d656e7473816b52315f61637475616c5f71"
       "69746f5f736572766572f4"
       "6774726967676572" "00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Spaces only group the expected bytes for reading, as in "83030161 61", and are removed
    // before the comparison.
    std::string expected = c.cbor;
    expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
    EXPECT_EQ(hex(encodeMessage(c.message)), expected);
  }
}

// ---- decoding ----

TEST(RtdePayload, DecodesCborThenJsonText) {
  // The CBOR form of the same array that the JSON-text cases spell out, so both routes must decode
  // to an equal document.
  const auto cbor = json::to_cbor(json::array({5, 1.5}));
  const std::string cborText(cbor.begin(), cbor.end());
  // 100000 nested one-element arrays closed by an integer: a CBOR item far deeper than the decoder
  // is expected to follow.
  std::string deepCbor(100000, '\x81');
  deepCbor += '\x00';
  std::string deepText(100000, '[');
  deepText += std::string(100000, ']');
  struct Case {
    const char* name;
    std::string payload;
    json expected;  // discarded: decoding throws
  };
  // A discarded value cannot come out of a successful decode, so it marks the cases where
  // decodePayload must throw.
  const json fails = json(json::value_t::discarded);
  const Case cases[] = {
      {"CBOR array", cborText, json::array({5, 1.5})},
      {"JSON text of the same array", "[5,1.5]", json::array({5, 1.5})},
      {"JSON text with spaces", " [5, 1.5]\n", json::array({5, 1.5})},
      {"object (not an array; the handler refuses it)", "{\"a\":1}", json{{"a", 1}}},
      {"empty payload", "", fails},
      {"neither CBOR nor JSON", "\xff\xfe junk", fails},
      {"CBOR with a trailing byte", cborText + "x", fails},
      {"CBOR nested 100000 deep", deepCbor, fails},
      {"JSON text nested 100000 deep", deepText, fails},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expected.is_discarded()) {
      // Any exception type passes; only the fact that decoding refuses the payload is checked.
      EXPECT_ANY_THROW(decodePayload(c.payload.data(), c.payload.size()));
    } else {
      EXPECT_EQ(decodePayload(c.payload.data(), c.payload.size()), c.expected);
    }
  }
}

TEST(RtdePayload, DumpBytesEscapesAllButPrintableAscii) {
  // The string holds a nul byte, so its length of 9 must be given explicitly.
  const std::string bytes("a\x00\x1f b\xe9\x7f\x9b~", 9);
  EXPECT_EQ(dumpBytes(bytes.data(), bytes.size()), "len: 9 data: a\\x00\\x1F b\\xE9\\x7F\\x9B~");
  // Valid UTF-8 is escaped too: a dump shows the bytes.
  EXPECT_EQ(dumpBytes("\xc3\xbc", 2), "len: 2 data: \\xC3\\xBC");
  // Every byte value once, to check that nothing outside printable ASCII reaches the dump
  // unescaped.
  std::string all;
  for (int b = 0; b < 0x100; ++b) all += static_cast<char>(b);
  const std::string dump = dumpBytes(all.data(), all.size());
  for (char c : dump) EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << "byte " << int(static_cast<unsigned char>(c));
  // The 95 printable bytes 0x20 to 0x7e appear as one character each, and the other 161 as
  // four-character escapes: 15 + 95 + 644 = 754 characters.
  EXPECT_EQ(dump.size(), std::string("len: 256 data: ").size() + 95 + 4 * (256 - 95));
}

// ---- InputParser ----

enum class Pop { Int32, Int64, Double, Char, VectorDouble, VectorJoint, RobotMode, SafetyMode, Runtime, Messages };

// NaN maps to the fixed text "nan". Other values use default stream formatting, which prints 3 and
// 2.5 as "3" and "2.5".
std::string num(double d) {
  if (std::isnan(d)) return "nan";
  std::ostringstream out;
  out << d;
  return out.str();
}

// The popped value as text, or "throws" for the JSON library's type error.
std::string popText(InputParser& p, Pop kind) {
  // Only json::type_error becomes "throws"; any other exception escapes and fails the test.
  try {
    switch (kind) {
      case Pop::Int32:
        return std::to_string(p.popInt32());
      case Pop::Int64:
        return std::to_string(p.popInt64());
      case Pop::Double:
        return num(p.popDouble());
      case Pop::Char:
        // Cast to unsigned char so that 233 prints as 233 and not as a negative code.
        return std::to_string(static_cast<unsigned char>(p.popChar()));
      case Pop::VectorDouble: {
        std::string out = "[";
        // out starts as "[", so a comma goes before every element except the first.
        for (double d : p.popVectorDouble()) out += (out.size() > 1 ? "," : "") + num(d);
        return out + "]";
      }
      case Pop::VectorJoint: {
        std::string out = "[";
        for (auto s : p.popVectorJointStateType()) out += (out.size() > 1 ? "," : "") + std::to_string(int(s));
        return out + "]";
      }
      case Pop::RobotMode:
        return std::to_string(int(p.popRobotModeType()));
      case Pop::SafetyMode:
        return std::to_string(int(p.popSafetyModeType()));
      case Pop::Runtime:
        return std::to_string(int(p.popRuntimeState()));
      case Pop::Messages: {
        std::string out;
        // Only timestamp, code and source are compared; level and args are left out of the text.
        for (const auto& m : p.popRobotMsgVector())
          out += std::to_string(m.timestamp) + "/" + std::to_string(m.code) + "/" + m.source + ";";
        return out;
      }
    }
  } catch (const json::type_error&) {
    return "throws";
  }
  return "?";
}

// Each element sits between the channel 7 and a sentinel 11. That shows both the conversion and
// that the pop consumed exactly one element.
TEST(RtdeInputParser, ConvertsEachKindOfElement) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Pop pop;
    json element;
    const char* expected;
  };
  const Case cases[] = {
      {Pop::Int32, 42, "42"},
      {Pop::Int32, 2.9, "2"},
      {Pop::Int32, -2.9, "-2"},
      {Pop::Int32, true, "1"},
      {Pop::Int32, false, "0"},
      {Pop::Int32, int64_t(4294967297), "1"},  // integers wrap to 32 bits
      {Pop::Int32, -2147483648.0, "-2147483648"},
      {Pop::Int32, 2147483648.0, "throws"},  // a float out of range is refused
      {Pop::Int32, 1e300, "throws"},
      {Pop::Int32, nan, "throws"},
      {Pop::Int32, -inf, "throws"},
      {Pop::Int32, "abc", "throws"},
      {Pop::Int32, nullptr, "throws"},
      {Pop::Int64, int64_t(9007199254740993), "9007199254740993"},
      {Pop::Int64, uint64_t(18446744073709551615u), "-1"},
      {Pop::Int64, -3.5, "-3"},
      {Pop::Int64, 1e300, "throws"},
      {Pop::Int64, true, "throws"},
      {Pop::Double, 3, "3"},
      {Pop::Double, 2.5, "2.5"},
      {Pop::Double, "abc", "nan"},
      {Pop::Double, true, "nan"},
      {Pop::Char, 65, "65"},
      {Pop::Char, 233, "233"},
      {Pop::Char, 321, "65"},  // truncated to 8 bits
      {Pop::Char, 1e300, "throws"},
      {Pop::VectorDouble, json::array({1, "x", 2.5}), "[1,nan,2.5]"},
      {Pop::VectorDouble, 3, "[]"},
      {Pop::VectorJoint, json::array({"Idle", "Running", "bogus"}), "[2,4,0]"},
      {Pop::VectorJoint, "Idle", "throws"},
      {Pop::RobotMode, "Running", "8"},
      {Pop::RobotMode, "Foo", "-1"},
      {Pop::RobotMode, 5, "-1"},
      {Pop::SafetyMode, "Normal", "1"},
      {Pop::SafetyMode, "x", "0"},
      {Pop::Runtime, "Paused", "3"},
      {Pop::Runtime, "Stepping", "0"},  // no wire name: the first entry
      {Pop::Messages,
       json::array({{{"timestamp", 7}, {"level", "INFO"}, {"code", 3}, {"source", "s"}, {"args", {"a"}}}}),
       "7/3/s;"},
      {Pop::Messages, "x", "throws"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element.dump());
    InputParser parser = parserOver(json::array({7, c.element, 11}));
    EXPECT_EQ(popText(parser, c.pop), c.expected);
    // The sentinel must still come next even when the pop threw, so a failed conversion does not
    // leave the cursor on its element.
    EXPECT_EQ(parser.popInt32(), 11) << "a pop advances past its element, also when it throws";
  }
}

TEST(RtdeInputParser, EndOfMessageGivesEndValuesWithoutAdvancing) {
  struct Case {
    Pop pop;
    const char* expected;
  };
  const Case cases[] = {{Pop::Int32, "0"},        {Pop::Int64, "0"},        {Pop::Double, "0"},
                        {Pop::Char, "0"},         {Pop::VectorDouble, "[]"}, {Pop::VectorJoint, "[]"},
                        {Pop::RobotMode, "0"},    {Pop::SafetyMode, "0"},    {Pop::Runtime, "0"},
                        {Pop::Messages, ""}};
  // Three parsers with nothing to pop: a message of only the channel, an object instead of an
  // array, and a parser with no state at all.
  InputParser atEnd = parserOver(json::array({7}));
  InputParser notArray = parserOver(json{{"a", 1}});
  InputParser empty;
  for (const auto& c : cases) {
    for (InputParser* p : {&atEnd, &notArray, &empty}) {
      // The second identical pop must give the same end value, which shows that reaching the end
      // does not advance or fail.
      EXPECT_EQ(popText(*p, c.pop), c.expected);
      EXPECT_EQ(popText(*p, c.pop), c.expected);
    }
  }
}

// a and b hold the same state, so their pops draw from one shared cursor: a takes 1, then b takes
// 2, not 1.
TEST(RtdeInputParser, CopiesShareThePositionAndEndWithTheirCallback) {
  auto state = makeParserState(json::array({7, 1, 2, 3}));
  InputParser a(state);
  InputParser b = a;
  EXPECT_EQ(a.popInt32(), 1);
  EXPECT_EQ(b.popInt32(), 2);
  state->live = false;  // what the connection does when the callback returns
  // Once the state is no longer live, every copy gives end values even though element 3 is still
  // unread.
  EXPECT_EQ(a.popInt32(), 0);
  EXPECT_EQ(b.popDouble(), 0.0);
}

// ---- OutputBuilder ----

TEST(RtdeOutputBuilder, StoresEachKindAtTheNextPosition) {
  // Pushed as an object whose keys come out sorted, with the channel key spelled "chanel".
  const common_interface::RtdeRecipe recipe{true, 4, 10.0, 0, {"a"}};
  struct Case {
    const char* name;
    std::function<void(OutputBuilder&)> pushes;
    json expected;
  };
  const Case cases[] = {
      {"int then text", [](OutputBuilder& b) { b.push(1).push(std::string("a")); }, json::array({3, 1, "a"})},
      {"double", [](OutputBuilder& b) { b.push(2.0); }, json::array({3, 2.0})},
      {"list of doubles", [](OutputBuilder& b) { b.push(std::vector<double>{1, 2.5}); }, json::array({3, {1.0, 2.5}})},
      {"chars as unsigned codes", [](OutputBuilder& b) { b.push('A').push(static_cast<char>(0xE9)); },
       json::array({3, 65u, 233u})},
      {"recipe object", [&](OutputBuilder& b) { b.push(recipe); },
       json::array({3, {{"chanel", 4}, {"frequency", 10.0}, {"segments", {"a"}}, {"to_server", true}, {"trigger", 0}}})},
      {"nothing", [](OutputBuilder&) {}, json::array({3})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // buildMessage puts the channel 3 first, ahead of whatever the callback pushes.
    const json message = buildMessage(3, c.pushes);
    EXPECT_EQ(message, c.expected);
    // json equality treats 2 and 2.0, and 65 and 65u, as equal; the dumps differ, so this second
    // check catches a wrong number kind.
    EXPECT_EQ(message.dump(), c.expected.dump()) << "kinds must match (int, unsigned, float)";
  }
}

TEST(RtdeOutputBuilder, RefusesUseAfterItsCallback) {
  std::unique_ptr<OutputBuilder> kept;
  // The builder is copied out of its callback, and the copy must refuse pushes once buildMessage
  // has returned.
  buildMessage(1, [&](OutputBuilder& b) { kept.reset(new OutputBuilder(b)); });
  EXPECT_THROW(kept->push(1), std::logic_error);
}

// ---- channel pools and expected counts ----

TEST(RtdeChannelPool, HandsOutLastInFirstOut) {
  // A requested id is granted when free; otherwise ids come from the top of the free stack,
  // starting at 99.
  ChannelPool pool;
  EXPECT_EQ(pool.take(0), 0);    // requested and free
  EXPECT_EQ(pool.take(0), 99);   // taken: the first id handed out
  EXPECT_EQ(pool.take(0), 98);
  EXPECT_EQ(pool.take(7), 7);
  // A negative request asks for no particular id and gets the next from the stack.
  EXPECT_EQ(pool.take(-1), 97);
  pool.give(98);
  EXPECT_EQ(pool.take(0), 98);   // a returned id goes out next
  // 5 was never taken, so giving it back must not put a second copy on the stack.
  pool.give(5);                  // already free: no change
  EXPECT_EQ(pool.take(0), 96);
  // Ids outside 0 to 99 are ignored.
  for (int id : {100, 150, -1}) pool.give(id);  // never the recipe channel or foreign ids
  EXPECT_EQ(pool.take(0), 95);
  int taken = 0;
  while (pool.take(0) >= 0) ++taken;
  // At this point 0, 7 and 95 to 99 are held, seven ids, so 93 of the 100 remain to be taken.
  EXPECT_EQ(taken, 100 - 7);
  EXPECT_TRUE(pool.empty());
}

// The expected values fit 80% of frequency times window, rounded up: 50 × 5 × 0.8 = 200, 33.3 × 5
// × 0.8 = 133.2 → 134, and 1000 × 0.2 × 0.8 = 160.
TEST(RtdeReceiveRate, ExpectedMessagesPerWindow) {
  using common_interface::RtdeRecipe;
  struct Case {
    const char* name;
    RtdeRecipe recipe;
    double window;
    double expected;
  };
  const Case cases[] = {
      {"50 Hz in 5 s", {false, 1, 50.0, 0, {"R1_actual_q"}}, 5.0, 200},
      {"33.3 Hz rounds up", {false, 1, 33.3, 0, {"R1_actual_q"}}, 5.0, 134},
      {"a lone message topic", {false, 1, 200.0, 0, {"R1_message"}}, 5.0, 0},
      {"a message topic with company", {false, 1, 50.0, 0, {"R1_message", "R1_actual_q"}}, 5.0, 200},
      {"short window", {false, 1, 1000.0, 0, {"R1_actual_q"}}, 0.2, 160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(expectedMessages(&c.recipe, c.window), c.expected);
  }
  // A null recipe gives zero rather than failing.
  EXPECT_EQ(expectedMessages(nullptr, 5.0), 0.0) << "a channel without recipe never warns";
}

}  // namespace
}  // namespace zarn::rtde::payload_test
