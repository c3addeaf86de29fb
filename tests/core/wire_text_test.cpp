// The shortcuts on the wire texts, each against the JSON library doing the same work:
// reading usual replies without a JSON document (same values, and no reply the general path
// refuses), and writing request parameters without one (same bytes).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "rpc/json_rpc_client.h"
#include "rpc/request_text.h"
#include "rpc/usual_reply.h"
#include "support/same_value.h"
#include "support/peer_bytes.h"
#include "transport/text.h"

namespace zarn::test {
namespace {

using jsonrpc_client::JsonRpcClient;
using jsonrpc_client::Params;
using jsonrpc_client::readUsualReply;
using jsonrpc_client::Result;
using json = nlohmann::json;
using zarn::escaped;
using zarn::kQuoteLimit;
using zarn::plainAsciiEnd;
using zarn::stringIdAtTail;

// ---------------------------------------------------------------------------------------
// Replies

std::string usual(const std::string& value) { return R"({"id":"a1b2c3d4-e5f6-a7b8","jsonrpc":"2.0","result":)" + value + "}"; }


// Result types with a shortcut; a case names those whose shortcut must accept it.
enum Kind : unsigned { D = 1, I = 2, B = 4, S = 8, VD = 16, VI = 32 };

// Runs one reply through both readers for result type T. The general path parses the whole reply
// and converts result with Result<T>::from; the shortcut is readUsualReply<T>. Any exception on
// the general path counts as a refusal, and its message is kept for the failure text.
template <typename T>
void compareOne(const std::string& reply, bool mustAccept, const char* type) {
  SCOPED_TRACE(type);
  std::optional<T> general;
  std::string generalError;
  try {
    general = Result<T>::from(JsonRpcClient::parseReply(reply).result);
  } catch (const std::exception& e) {
    generalError = e.what();
  }
  const std::optional<T> fast = readUsualReply<T>(reply);
  // A row may require the shortcut to accept the reply; otherwise the shortcut is free to decline.
  if (mustAccept) {
    EXPECT_TRUE(fast.has_value()) << "the shortcut gave up";
  }
  // A declined reply is left to the general path, so nothing more is checked.
  if (!fast) return;
  // The other direction: whatever the shortcut accepts, the general path must accept too, with a
  // value equal by same(). For example, the general path refuses "1e400", so any shortcut
  // accepting it fails here.
  ASSERT_TRUE(general.has_value()) << "the shortcut accepted what the general path refuses: " << generalError;
  EXPECT_TRUE(same(*fast, *general)) << json(*fast).dump() << " vs " << json(*general).dump();
}

void compareAll(const std::string& reply, unsigned accepted) {
  compareOne<double>(reply, accepted & D, "double");
  compareOne<int>(reply, accepted & I, "int");
  compareOne<bool>(reply, accepted & B, "bool");
  compareOne<std::string>(reply, accepted & S, "string");
  compareOne<std::vector<double>>(reply, accepted & VD, "vector of double");
  compareOne<std::vector<int>>(reply, accepted & VI, "vector of int");
}

struct ReplyCase {
  const char* name;
  std::string reply;
  unsigned accepted;  // the types whose shortcut must take it
};

TEST(UsualReply, SameAsTheGeneralPath) {
  // 300 opening brackets followed by 300 closing ones, for the "too deep" row.
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  // The exact value halfway between the largest double and 2^1024.
  const std::string largestTie =
      "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775872070963"
      "3028641669288791094655554785194040263065748867150582068190890200070838367627385484581771153176447573027"
      "0069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792";
  // Rows marked 0 demand nothing of the shortcuts, but any acceptance must still match the general
  // path. true and false carry D | I | B, since booleans also read as numbers, while "largest
  // double" carries only D. 9007199254740993 lies halfway between 2^53 and 2^53+2, so it must
  // round to the even mantissa, 2^53.
  const std::vector<ReplyCase> cases = {
      // numbers
      {"zero", usual("0"), D | I},
      {"minus zero is the integer 0", usual("-0"), D | I},
      {"minus zero float keeps its sign", usual("-0.0"), D | I},
      {"integer", usual("42"), D | I},
      {"negative integer", usual("-42"), D | I},
      {"fraction", usual("1.5"), D | I},
      {"negative fraction truncates", usual("-1.5"), D | I},
      {"int32 max", usual("2147483647"), D | I},
      {"above int32 keeps the low bits", usual("2147483648"), D | I},
      {"above uint32 keeps the low bits", usual("4294967297"), D | I},
      {"int64 min", usual("-9223372036854775808"), D | I},
      {"below int64 becomes a double", usual("-9223372036854775809"), D},
      {"uint64 max", usual("18446744073709551615"), D | I},
      {"above uint64 becomes a double", usual("18446744073709551616"), D},
      {"2^53 + 1 rounds to even", usual("9007199254740993"), D | I},
      {"long integer", usual("123456789012345678901234567890"), D},
      {"0.1", usual("0.1"), D | I},
      {"shortest round trip", usual("0.30000000000000004"), D | I},
      {"17 digits", usual("-1.6489326567399745"), D | I},
      {"next after 1", usual("1.0000000000000002"), D | I},
      {"exponent", usual("2.5E+3"), D | I},
      {"exponent lower case minus", usual("25e-1"), D | I},
      {"integer with exponent", usual("1E2"), D | I},
      {"largest double", usual("1.7976931348623157e308"), D},
      {"smallest normal", usual("2.2250738585072014e-308"), D | I},
      {"subnormal", usual("4.9406564584124654e-324"), D | I},
      {"underflow", usual("1e-400"), D | I},
      {"overflow is an error", usual("1e400"), 0},
      {"negative overflow is an error", usual("-1e400"), 0},
      {"halfway case", usual("2.00000000000000011102230246251565404236316680908203125"), D | I},
      {"halfway case in 17 digits", usual("9007199254740993.0"), D},
      // the converter's edges, where a conversion that is not correctly rounded goes wrong
      {"19 significant digits", usual("0.1234567890123456789"), D | I},
      {"20 significant digits", usual("1.2345678901234567890"), D | I},
      {"20 nines round up to 1", usual("0.99999999999999999999"), D | I},
      {"tie between 1 and the next double stays at 1", usual("1.00000000000000011102230246251565404236316680908203125"), D | I},
      {"a digit above the tie, far out, rounds up", usual("1.00000000000000011102230246251565404236316680908203125000000000000000000001"), D | I},
      {"a digit below the tie, far out, rounds down", usual("1.00000000000000011102230246251565404236316680908203124999999999999999999999"), D | I},
      {"tie above an odd mantissa rounds up", usual("1.00000000000000033306690738754696212708950042724609375"), D | I},
      {"tie in 16 digits rounds to even", usual("9007199254740995.0"), D},
      {"largest subnormal", usual("2.2250738585072011e-308"), D | I},
      {"just above half the smallest subnormal", usual("2.4703282292062328e-324"), D | I},
      {"just below half the smallest subnormal is zero", usual("2.4703282292062327e-324"), D | I},
      {"negative underflow keeps its sign", usual("-1e-400"), D | I},
      {"exponent far below the range", usual("1e-99999999999999999999"), D | I},
      {"near overflow rounds to the largest double", usual("1.7976931348623158e308"), D},
      {"just past the largest double is overflow", usual("1.7976931348623159e308"), 0},
      {"largest double in 309 digits", usual(largestTie.substr(0, 308) + "1"), D},
      {"tie above the largest double is overflow", usual(largestTie), 0},
      {"exponent far above the range", usual("1e99999999999999999999"), 0},
      {"exponent with leading zeros", usual("1e007"), D | I},
      {"negative exponent with leading zeros", usual("2.5E-0003"), D | I},
      {"exponent of many zeros", usual("1e0000000000000000000000000308"), D},
      {"many integer digits, negative exponent", usual("1000000000000000000000000e-24"), D | I},
      {"many fraction digits, positive exponent", usual("0.000000000000000000000000000000000000000000001e45"), D | I},
      {"zero with a huge exponent", usual("0e999"), D | I},
      {"minus zero with a huge exponent", usual("-0e999"), D | I},
      {"minus zero with a fraction and exponent", usual("-0.0E-5"), D | I},
      {"spaces around the value", usual(" 42 "), D | I},
      // numbers JSON does not allow
      {"leading zero", usual("01"), 0},
      {"point without digits", usual("1."), 0},
      {"point first", usual(".5"), 0},
      {"plus sign", usual("+1"), 0},
      {"exponent without digits", usual("1e"), 0},
      {"exponent sign without digits", usual("1e+"), 0},
      {"two exponent signs", usual("1e+-5"), 0},
      {"exponent with a fraction", usual("1e5.5"), 0},
      {"point then exponent sign", usual("-0.E-1"), 0},
      {"point then exponent", usual("1.e5"), 0},
      {"minus alone", usual("-"), 0},
      {"double minus", usual("--1"), 0},
      {"hex", usual("0x10"), 0},
      {"infinity", usual("Infinity"), 0},
      {"NaN", usual("NaN"), 0},
      {"two points", usual("1.5.2"), 0},
      {"two numbers", usual("1 2"), 0},
      // other kinds
      {"true", usual("true"), D | I | B},
      {"false", usual("false"), D | I | B},
      {"truncated literal", usual("tru"), 0},
      {"literal with tail", usual("truex"), 0},
      {"null", usual("null"), 0},
      {"plain string", usual(R"("abc")"), S},
      {"empty string", usual(R"("")"), S},
      {"escaped string", usual(R"("a\"b")"), 0},
      {"non-ASCII string", usual("\"Gr\xc3\xbc\xc3\x9f" "e\""), 0},
      {"control byte in string", usual("\"a\x01\""), 0},
      {"invalid UTF-8 in string", usual("\"\xff\""), 0},
      {"unterminated string", usual(R"("abc)"), 0},
      // arrays
      {"empty array", usual("[]"), VD | VI},
      {"mixed numbers and booleans", usual("[1,2.5,-0,true,false,-0.0]"), VD | VI},
      {"spaces in the array", usual("[ 1 ,\t2\r\n]"), VD | VI},
      {"trailing comma", usual("[1,]"), 0},
      {"leading comma", usual("[,1]"), 0},
      {"missing comma", usual("[1 2]"), 0},
      {"null element", usual("[1,null]"), 0},
      {"string element", usual(R"([1,"2"])"), 0},
      {"nested array", usual("[[1]]"), 0},
      {"overflowing element", usual("[1,1e400]"), 0},
      {"unclosed array", usual("[1"), 0},
      {"too deep", usual(deep), 0},
      {"object", usual(R"({"a":1})"), 0},
      // the reply around the value
      {"NUL inside the value", usual(std::string("1\0x", 3)), 0},
      {"NUL after the reply", usual("1") + std::string(1, '\0'), 0},
      {"NUL in the id", std::string("{\"id\":\"a\0b\",\"jsonrpc\":\"2.0\",\"result\":1}", 38), 0},
      {"control byte in the id", "{\"id\":\"a\x01" "b\",\"jsonrpc\":\"2.0\",\"result\":1}", 0},
      {"invalid UTF-8 in the id", "{\"id\":\"a\xff\",\"jsonrpc\":\"2.0\",\"result\":1}", 0},
      {"escaped id", R"({"id":"a\"b","jsonrpc":"2.0","result":1})", 0},
      {"non-ASCII id", "{\"id\":\"\xc3\xa9\",\"jsonrpc\":\"2.0\",\"result\":1}", 0},
      {"empty id", R"({"id":"","jsonrpc":"2.0","result":1})", D | I},
      {"error after the result", R"({"id":"a","jsonrpc":"2.0","result":1,"error":{"code":-1,"message":"x"}})", 0},
      {"second result", R"({"id":"a","jsonrpc":"2.0","result":1,"result":2})", 0},
      {"missing value", R"({"id":"a","jsonrpc":"2.0","result":})", 0},
      {"extra brace", R"({"id":"a","jsonrpc":"2.0","result":1}})", 0},
      {"unclosed reply", R"({"id":"a","jsonrpc":"2.0","result":1)", 0},
      {"quote as value", R"({"id":"a","jsonrpc":"2.0","result":"})", 0},
      {"other spacing", R"({"id":"a", "jsonrpc":"2.0","result":1})", D | I},
      {"numeric id", R"({"id":7,"jsonrpc":"2.0","result":1})", 0},
      // the same members in another order
      {"id last", R"({"jsonrpc":"2.0","result":1.5,"id":"a"})", D | I},
      {"id in the middle", R"({"jsonrpc":"2.0","id":"a","result":[1,2]})", VD | VI},
      {"no version, id last", R"({"result":"abc","id":"a"})", S},
      {"blanks between the tokens", " {\n \"result\" : [ 1 ] ,\t\"id\" : \"a\" } \r\n", VD | VI},
      {"second id", R"({"result":1,"id":"a","id":"b"})", 0},
      {"second version", R"({"jsonrpc":"2.0","result":1,"jsonrpc":"2.0","id":"a"})", 0},
      {"no id", R"({"jsonrpc":"2.0","result":1})", 0},
      {"no result", R"({"jsonrpc":"2.0","id":"a"})", 0},
      {"another member", R"({"result":1,"error":null,"id":"a"})", 0},
      {"numeric id last", R"({"result":1,"id":7})", 0},
      {"escaped member name", R"({"result":1,"i\u0064":"a"})", 0},
      {"version not a string", R"({"jsonrpc":2,"result":1,"id":"a"})", 0},
      {"object result with an id inside", R"({"result":{"id":"a"},"id":"a"})", 0},
      {"comma before the first member", R"({,"result":1,"id":"a"})", 0},
      {"comma after the last member", R"({"result":1,"id":"a",})", 0},
      {"missing colon", R"({"result" 1,"id":"a"})", 0},
      {"text after the reply", R"({"result":1,"id":"a"}x)", 0},
      {"NUL after the reply, id last", std::string(R"({"result":1,"id":"a"})") + std::string(1, '\0'), 0},
      {"empty object", "{}", 0},
  };
  // Each row is checked for all six result types at once.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    compareAll(c.reply, c.accepted);
  }
}

// Lists of every length class: the values of the general path, in one allocation of the
// list's size (none for an empty list); a list cut short or with a trailing comma is refused.
TEST(UsualReply, ListsTakeOneAllocationOfTheirSize) {
  // Lengths 0, 1, 2, 33 and 1000. Elements are written with std::to_string and separated by ", ":
  // k = 0 gives -0.000000, k = 1 gives 1.500000 and k = 3 gives -0.750000.
  for (const size_t n : {0, 1, 2, 33, 1000}) {
    SCOPED_TRACE(n);
    std::string list = "[";
    for (size_t k = 0; k < n; ++k) list += (k ? ", " : "") + std::to_string(k % 3 == 0 ? -0.25 * k : 1.5 * k);
    list += "]";
    compareAll(usual(list), VD | VI);
    const auto doubles = readUsualReply<std::vector<double>>(usual(list));
    const auto ints = readUsualReply<std::vector<int>>(usual(list));
    ASSERT_TRUE(doubles && ints);
    EXPECT_EQ(doubles->size(), n);
    // Capacity equal to n shows each vector was sized once to its element count rather than grown
    // step by step; for n = 0 that means no allocation.
    EXPECT_EQ(doubles->capacity(), n);
    EXPECT_EQ(ints->capacity(), n);
    if (n > 0) {
      // Only for n > 0, because with n = 0, replacing the closing bracket with ",]" would give
      // "[,]", a leading comma instead.
      compareAll(usual(list.substr(0, list.size() - 1) + ",]"), 0);  // a trailing comma
      // Dropping the last character removes the closing bracket and leaves the list unclosed.
      compareAll(usual(list.substr(0, list.size() - 1)), 0);         // not closed
    }
  }
}

// The fixed seed gives the same 20000 draws on every run.
TEST(UsualReply, ManyDoublesAsTheControllerWritesThem) {
  // Shortest round-trip forms of random doubles of every magnitude, and the same with 17
  // digits, in one array and each alone.
  std::mt19937_64 random(12345);
  json values = json::array();
  std::string seventeen = "[";
  for (int k = 0; k < 20000; ++k) {
    // Raw 64-bit patterns read as doubles cover every exponent. About one in 2048 has an all-ones
    // exponent, making it NaN or infinite, and is skipped.
    uint64_t bits = random();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    // Odd k instead maps the top 53 bits into [-50, 50): bits >> 11 is below 2^53, so ldexp(...,
    // -53) lies in [0, 1) before the scaling.
    if (k % 2) d = std::ldexp(static_cast<double>(bits >> 11), -53) * 100 - 50;  // typical joint values
    values.push_back(d);
    char text[40];
    // %.17g gives 17 significant digits, enough to read every double back exactly, in contrast to
    // the library's shortest form produced by values.dump().
    std::snprintf(text, sizeof text, "%.17g", d);
    // A comma goes only before elements after the first, detected by seventeen already holding
    // more than "[".
    if (seventeen.size() > 1) seventeen += ',';
    seventeen += text;
  }
  seventeen += ']';
  for (const std::string& array : {values.dump(), seventeen}) {
    const std::string reply = usual(array);
    const auto fast = readUsualReply<std::vector<double>>(reply);
    ASSERT_TRUE(fast.has_value());
    const auto general = Result<std::vector<double>>::from(JsonRpcClient::parseReply(reply).result);
    EXPECT_TRUE(same(*fast, general));
  }
  // The first 2000 values each form a scalar reply with nothing required, so any shortcut that
  // accepts one must agree with the general path.
  for (size_t k = 0; k < 2000; ++k) compareAll(usual(values[k].dump()), 0);
}

TEST(UsualReply, DecimalFractionsRoundAsStrtod) {
  // Fractions of 2 to 40 digits, with runs of zeros, against strtod, which the JSON library
  // reads numbers with.
  std::mt19937_64 random(777);
  // Hand-picked ties: 9007199254740993 is halfway between 2^53 and 2^53+2, so correct rounding
  // must pick the even mantissa.
  const std::vector<std::string> ties = {"9007199254740993.0", "9007199254740995.0", "18014398509481986.0",
                                         "18014398509481990.0", "0.5", "1.0", "0.0000000000000000001"};
  std::vector<std::string> texts(ties);
  for (int k = 0; k < 200000; ++k) {
    // Both digit counts run from 1 to 20, so a text has up to 40 digits, well past the 17 a double
    // needs to round-trip.
    const int intDigits = 1 + static_cast<int>(random() % 20), fracDigits = 1 + static_cast<int>(random() % 20);
    std::string t = random() % 2 ? "-" : "";
    // A leading zero comes up one time in four and then takes no further integer digits, since
    // JSON does not allow forms like 01.
    t += random() % 4 == 0 ? '0' : static_cast<char>('1' + random() % 9);
    if (t.back() != '0')
      for (int i = 1; i < intDigits; ++i) t += static_cast<char>('0' + random() % 10);
    t += '.';
    // Each fraction digit is zero with chance 1/3 + 2/3 · 1/10 = 0.4, which produces runs of
    // zeros.
    for (int i = 0; i < fracDigits; ++i) t += static_cast<char>('0' + (random() % 3 == 0 ? 0 : random() % 10));
    texts.push_back(t);
  }
  int mismatches = 0;
  for (const auto& t : texts) {
    const auto fast = readUsualReply<double>(usual(t));
    // Every generated text is valid JSON, so the double shortcut must accept it.
    ASSERT_TRUE(fast.has_value()) << t;
    const double expected = std::strtod(t.c_str(), nullptr);
    // Only the first nine mismatches are reported one by one; the total is checked below.
    if (!same(*fast, expected) && ++mismatches < 10) ADD_FAILURE() << t << ": " << *fast << " vs " << expected;
  }
  EXPECT_EQ(mismatches, 0);
}

// ---------------------------------------------------------------------------------------
// Requests

std::string written(const Params& params) {
  // Writes a parameter list straight to text; this is the path that SAME_AS_LIBRARY compares with
  // json::dump.
  std::string out;
  params.write(out);
  return out;
}

// An enum with a name mapping, so enum values are written as their names on both paths.
enum class Color { Red, Green };
NLOHMANN_JSON_SERIALIZE_ENUM(Color, {{Color::Red, "Red"}, {Color::Green, "Green"}})

// The same parameter list written directly and dumped by the JSON library.
#define SAME_AS_LIBRARY(...) EXPECT_EQ(written(Params __VA_ARGS__), json(__VA_ARGS__).dump())

TEST(RequestText, ParametersAsTheLibraryWritesThem) {
  // Edge doubles: minus zero, the smallest subnormal 5e-324, very large and very small magnitudes,
  // and the two extremes.
  const std::vector<double> doubles{1, 0.1, -0.0, 1e300, 5e-324, 1e21, 1e-7, 123456789.125,
                                    std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
  SAME_AS_LIBRARY({{"d", doubles}});
  SAME_AS_LIBRARY({{"f", 0.1f}, {"g", -3.5f}, {"h", std::numeric_limits<float>::max()}});
  SAME_AS_LIBRARY({{"i", 1}, {"min", std::numeric_limits<int>::min()}, {"s", int16_t{-7}}});
  // Extremes of the 64-bit types, and the largest uint32, which must stay unsigned.
  SAME_AS_LIBRARY({{"a", std::numeric_limits<int64_t>::min()}, {"b", std::numeric_limits<uint64_t>::max()},
                   {"c", 4294967295u}});
  SAME_AS_LIBRARY({{"t", true}, {"f", false}, {"bits", std::vector<bool>{true, false}}});
  // Strings that need escapes, a control byte, UTF-8 passed through as it is, a string literal and
  // the empty string.
  SAME_AS_LIBRARY({{"plain", std::string("abc")}, {"quote", std::string("a\"b\\c")}, {"ctl", std::string("a\x01\n")},
                   {"utf8", std::string("Gr\xc3\xbc\xc3\x9f" "e")}, {"literal", "text"}, {"empty", std::string()}});
  SAME_AS_LIBRARY({{"m", std::vector<std::vector<double>>{{1, 2.5}, {}, {-0.0}}}, {"e", std::vector<double>{}},
                   {"v", std::vector<int>{1, -2}}, {"n", std::vector<std::string>{"x", "y"}}});
  SAME_AS_LIBRARY({{"c", 'A'}, {"bytes", std::vector<char>{'a', 'b'}}});
  SAME_AS_LIBRARY({{"color", Color::Green}, {"colors", std::vector<Color>{Color::Red}}});
  SAME_AS_LIBRARY({{"j", json{{"x", 1}, {"a", {1, 2}}}}, {"braced", {1.5, 2}}});
  // Keys in byte order whatever the call order; of equal keys the first counts.
  SAME_AS_LIBRARY({{"pose", 1.0}, {"a", 2.0}, {"V", 3.0}, {"blend_radius", 4.0}, {"_", 5.0}, {"\xc3\xa9", 6.0}});
  // The expected text is the library's, which keeps k at 1, its first value; the later k entries
  // are dropped.
  SAME_AS_LIBRARY({{"k", 1}, {"k", 2}, {"a", 3}, {"k", 4}});
  // More members than the sort keeps inline.
  SAME_AS_LIBRARY({{"k30", 30}, {"k29", 29}, {"k28", 28}, {"k27", 27}, {"k26", 26}, {"k25", 25}, {"k24", 24}, {"k23", 23}, {"k22", 22}, {"k21", 21}, {"k20", 20}, {"k19", 19}, {"k18", 18}, {"k17", 17}, {"k16", 16}, {"k15", 15}, {"k14", 14}, {"k13", 13}, {"k12", 12}, {"k11", 11}, {"k10", 10}, {"k09", 9}, {"k08", 8}, {"k07", 7}, {"k06", 6}, {"k05", 5}, {"k04", 4}, {"k03", 3}, {"k02", 2}, {"k01", 1}});
}
#undef SAME_AS_LIBRARY

// The string id at the end of a message: found only where it is the top-level object's
// last member; anything else is left to the parser.
TEST(ReplyId, AtTheTail) {
  const struct {
    const char* name;
    std::string text;
    const char* id;  // with its quotes; nullptr: not found
  } cases[] = {
      {"last member", R"({"jsonrpc":"2.0","result":[1,2],"id":"abc"})", R"("abc")"},
      {"only member", R"({"id":"abc"})", R"("abc")"},
      {"blanks between the tokens", "{\"result\":1 ,\n\"id\" :\t\"abc\" }\r\n", R"("abc")"},
      {"empty id", R"({"result":1,"id":""})", R"("")"},
      {"id first", R"({"id":"abc","result":1})", nullptr},
      {"inside a nested object", R"({"result":{"id":"abc"}})", nullptr},
      {"inside an array", R"({"result":[{"id":"abc"}]})", nullptr},
      {"inside a string", R"({"result":"x\",\"id\":\"abc\""})", nullptr},
      {"longer key", R"({"result":1,"xid":"abc"})", nullptr},
      {"escaped quote in the key", R"({"result":1,"a\"id":"abc"})", nullptr},
      {"escape in the id", R"({"result":1,"id":"a\"b"})", nullptr},
      {"control byte in the id", "{\"result\":1,\"id\":\"a\x01\"}", nullptr},
      {"DEL in the id", "{\"result\":1,\"id\":\"a\x7f\"}", nullptr},
      {"backslash in the id", R"({"result":1,"id":"a\\b"})", nullptr},
      {"non-ASCII id", "{\"result\":1,\"id\":\"\xc3\xa9\"}", nullptr},
      {"numeric id", R"({"result":1,"id":7})", nullptr},
      {"no brace", R"("id":"abc")", nullptr},
      {"no member before", R"(x"id":"abc"})", nullptr},
      {"no colon", R"({"id" "abc"})", nullptr},
      {"unclosed id", R"({"result":1,"id":abc"})", nullptr},
      {"empty", "", nullptr},
      {"brace alone", "}", nullptr},
      {"quote and brace", "\"}", nullptr},
  };
  // Only a plain ASCII string id that closes the top-level object is found. DEL, escapes,
  // backslashes and non-ASCII bytes all leave the message to the parser.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const char* begin = nullptr;
    const char* end = nullptr;
    // stringIdAtTail returns the id through begin and end with its quotes included, so "abc" comes
    // back as "\"abc\"" and the empty id as two quotes.
    const bool found = stringIdAtTail(c.text.data(), c.text.size(), &begin, &end);
    EXPECT_EQ(found, c.id != nullptr);
    // Also checking c.id keeps an unexpected find from building a string from nullptr after the
    // expectation above has already failed.
    if (found && c.id) {
      EXPECT_EQ(std::string(begin, end), c.id);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Peer bytes quoted in texts

TEST(PeerText, ControlsAndInvalidUtf8AreEscaped) {
  // Controls, DEL, C1 controls in either form, and every byte of invalid UTF-8 become \x plus two
  // upper-case hex digits. Printable ASCII and valid printable UTF-8 stay as they are.
  struct EscapeCase {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const std::vector<EscapeCase> cases = {
      {"printable ASCII as it is", "a \\x{}~", "a \\x{}~"},
      {"C0 controls and DEL", std::string("\0\x1b[2J\t\n\x7f", 8), "\\x00\\x1B[2J\\x09\\x0A\\x7F"},
      {"8-bit CSI alone", "\x9b" "31m", "\\x9B31m"},
      {"C1 control as UTF-8", "\xc2\x9b" "31m\xc2\x85", "\\xC2\\x9B31m\\xC2\\x85"},
      {"printable UTF-8 kept", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0",
       "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0"},
      {"overlong form", "\xc0\xaf\xe0\x80\xaf", "\\xC0\\xAF\\xE0\\x80\\xAF"},
      {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"sequence cut short", "\xe2\x82" "a\xf0\x9f\x98", "\\xE2\\x82a\\xF0\\x9F\\x98"},
      {"lone continuation bytes", "\x80\xbf", "\\x80\\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escaped(c.bytes), c.text);
  }
  // Every byte of the hostile string must be escaped, so the text is exactly four times longer,
  // with \xHH for each byte.
  const std::string all = hostileBytes();
  const std::string text = escaped(all);
  EXPECT_TRUE(printableAscii(text)) << text;
  EXPECT_EQ(text.size(), 4 * all.size()) << "every byte escaped";
}

TEST(PeerText, AtMostTheLimitIsQuotedThenTheLength) {
  // A text of exactly kQuoteLimit bytes is quoted whole. One byte more gets cut at the limit and
  // followed by the total length, here 4097, which pins kQuoteLimit to 4096.
  EXPECT_EQ(escaped(std::string(kQuoteLimit, 'a')), std::string(kQuoteLimit, 'a'));
  EXPECT_EQ(escaped(std::string(kQuoteLimit + 1, 'a')), std::string(kQuoteLimit, 'a') + "... (4097 bytes)");
  // Four times longer when every quoted byte is escaped.
  EXPECT_EQ(escaped(std::string(10000, '\x1b')), [] {
    std::string t;
    for (size_t i = 0; i < kQuoteLimit; ++i) t += "\\x1B";
    return t + "... (10000 bytes)";
  }());
  // A character cut by the limit is not valid UTF-8 within the quote.
  EXPECT_EQ(escaped(std::string(kQuoteLimit - 1, 'a') + "\xe2\x82\xac"),
            std::string(kQuoteLimit - 1, 'a') + "\\xE2... (4098 bytes)");
}

// The JSON library would write null for these; the writer refuses them, naming the parameter.
TEST(RequestText, NonFiniteNumbersAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // The library itself would write null for a NaN, which is why the writer refuses such values
  // with an error.
  EXPECT_EQ(json(nan).dump(), "null");
  const std::vector<double> tail{1.0, -inf};
  const json deep = {{"a", {1, {{"b", nan}}}}};
  // Returns the refusal's message, or "written" when the writer accepted the list.
  auto refusal = [](const Params& params) -> std::string {
    try {
      written(params);
    } catch (const jsonrpc_client::NonFiniteNumber& e) {
      return e.what();
    }
    return "written";
  };
  EXPECT_EQ(refusal({{"v", inf}}), R"(the value of parameter "v" is not a finite number)");
  EXPECT_EQ(refusal({{"a", 1}, {"q", tail}}), R"(the value of parameter "q" is not a finite number)");
  EXPECT_EQ(refusal({{"f", -std::numeric_limits<float>::infinity()}}), R"(the value of parameter "f" is not a finite number)");
  // In these rows the named parameter is the top-level key: "j" for a NaN two levels down, and "a"
  // when the deep object itself is the parameter list.
  EXPECT_EQ(refusal({{"j", deep}}), R"(the value of parameter "j" is not a finite number)");
  EXPECT_EQ(refusal(deep), R"(the value of parameter "a" is not a finite number)");
  // A finite member after the bad one does not change which parameter is named.
  EXPECT_EQ(refusal({{"j", deep}, {"z", 1.0}}), R"(the value of parameter "j" is not a finite number)");
}

TEST(RequestText, InvalidUtf8FailsAsTheLibraryDoes) {
  const std::string bad = "a\xff";
  // Invalid UTF-8 raises json::type_error from the writer just as it does from dump, and
  // writeRequest raises it too when the bad byte is in the method prefix.
  EXPECT_THROW(json(bad).dump(), json::type_error);
  EXPECT_THROW(written(Params{{"s", bad}}), json::type_error);
  std::string out;
  EXPECT_THROW(jsonrpc_client::writeRequest(out, "id", jsonrpc_client::MethodName("robot\xff.", "m"), {}),
               json::type_error);
}

// writeRequest replaces the buffer's content: the second request written into the same out matches
// exactly, with no trace of the first.
TEST(RequestText, WholeRequest) {
  std::string out;
  const std::vector<double> q{0.1, 0.2};
  jsonrpc_client::writeRequest(out, "abc", jsonrpc_client::MethodName("robot1.MotionControl.", "moveJoint"),
                               {{"q", q}, {"a", 1.0}});
  // Parameters come out sorted, a before q, whatever order they were given in.
  EXPECT_EQ(out, R"({"id":"abc","jsonrpc":"2.0","method":"robot1.MotionControl.moveJoint","params":{"a":1.0,"q":[0.1,0.2]}})");
  // An empty json object produces no "params" member.
  jsonrpc_client::writeRequest(out, "abc", std::string("getRobotNames"), json::object());
  EXPECT_EQ(out, R"({"id":"abc","jsonrpc":"2.0","method":"getRobotNames"})");
}

// Ids and method names written as they are or escaped: byte for byte the JSON library's dump,
// with and without parameters, over a longer request left in the buffer.
TEST(RequestText, IdsAndNamesAsTheLibraryWritesThem) {
  // The "quote in the 9th byte" row puts the quote at index 8, just past the first eight bytes.
  const struct {
    const char* name;
    std::string id, prefix, method;
  } cases[] = {
      {"plain", "abcdefgh-ijkl-mnop", "robot1.RobotState.", "getTcpPose"},
      {"empty", "", "", ""},
      {"quote in the id", "ab\"cd", "R.", "m"},
      {"backslash in the prefix", "id", "robot\\1.", "m"},
      {"control byte in the method", "id", "R.", "get\x01Pose"},
      {"DEL", "id\x7f", "R.", "m\x7f"},
      {"UTF-8", "\xc3\xa9t\xc3\xa9", "Robot\xc3\xa9.", "m"},
      {"quote in the 9th byte", "abcdefgh\"", "R.", "m"},
  };
  // The buffer starts as 300 'x' characters, longer than any request here, so leftover bytes would
  // show if writeRequest appended or overwrote only a prefix.
  std::string out(300, 'x');
  const std::vector<double> q{0.5};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json request = {{"id", c.id}, {"jsonrpc", "2.0"}, {"method", c.prefix + c.method}};
    // Each case is written twice, first without and then with parameters, and compared with the
    // library dump of the same object; that dump already orders keys as id, jsonrpc, method,
    // params.
    jsonrpc_client::writeRequest(out, c.id, jsonrpc_client::MethodName(c.prefix, c.method), {});
    EXPECT_EQ(out, request.dump());
    request["params"] = {{"q", q}};
    jsonrpc_client::writeRequest(out, c.id, jsonrpc_client::MethodName(c.prefix, c.method), {{"q", q}});
    EXPECT_EQ(out, request.dump());
  }
}

// ---------------------------------------------------------------------------------------
// Plain characters, eight at a time

// The scan stops at the first character that is not plain, whatever the byte and its place
// in the eight that are looked at together, and goes to the end when there is none.
TEST(PlainText, EightAtATimeStopAtTheFirstCharacterNotPlain) {
  // Both settings of withDel are tested; when it is true, DEL (0x7F) also counts as plain.
  for (const bool withDel : {false, true}) {
    auto plain = [&](unsigned char b) {
      // The reference rule: a byte is plain when it is at least a space, below 0x7F (or 0x80 when
      // DEL counts as plain), and neither a quote nor a backslash.
      return b >= 0x20 && b < (withDel ? 0x80 : 0x7f) && b != '"' && b != '\\';
    };
    // Lengths 0 to 24 cover up to three full groups of eight and every shorter tail.
    for (size_t len = 0; len <= 24; ++len) {
      std::string text(len, ' ');
      for (size_t i = 0; i < len; ++i) text[i] = static_cast<char>('A' + i % 26);
      // A text of letters only is scanned all the way to its end.
      EXPECT_EQ(plainAsciiEnd(text.data(), text.data() + len, withDel), text.data() + len) << len;
      for (size_t at = 0; at < len; ++at)
        for (int b = 0; b < 256; ++b) {
          std::string t = text;
          t[at] = static_cast<char>(b);
          // The next byte is also made non-plain, so a scan that wrongly skips past the tested
          // byte still stops here. For example, with len 10, 'x' at 3 gives 4 and '"' at 3 gives
          // 3.
          if (at + 1 < len) t[at + 1] = '\x01';  // a byte after the first that is not plain either
          // When the tested byte is the last one, no \x01 follows it, so the scan reaches len.
          const size_t expected = plain(static_cast<unsigned char>(b)) ? (at + 1 < len ? at + 1 : len) : at;
          ASSERT_EQ(plainAsciiEnd(t.data(), t.data() + len, withDel) - t.data(), static_cast<ptrdiff_t>(expected))
              << "length " << len << ", byte " << b << " at " << at << (withDel ? ", DEL plain" : "");
        }
    }
  }
}

}  // namespace
}  // namespace zarn::test
