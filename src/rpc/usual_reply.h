#pragma once
// The reply the controller normally sends, {"id":"<id>","jsonrpc":"2.0","result":<value>},
// read without building a JSON document: the result value is converted straight from the
// text to the call's result type.
//
// Replies with the same members in another order (the id last, as some peers write it) are
// read by the same readers in one pass.
//
// This is only a shortcut. It accepts a reply only when it is sure that the JSON parser and
// the result conversion give exactly this value: an id of printable ASCII without escapes,
// numbers in strict JSON syntax converted with the same correct rounding, booleans, and
// strings of printable ASCII without escapes. Anything else (another member order, escapes,
// NUL or control bytes, values of other kinds, numbers out of range, text after the value)
// makes it give up, and the general path parses the reply and reports its errors.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zarn {
namespace jsonrpc_client {

// A read position in the result text; every read either advances past one value or fails.
struct ReplyCursor {
  const char* p;
  const char* end;

  void skipSpace() {
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  }
  bool take(char c) {
    if (p == end || *p != c) return false;
    ++p;
    return true;
  }
};

// Reads true or false.
bool readBool(ReplyCursor& c, bool& b);
// Reads a string of printable ASCII without escapes.
bool readPlainString(ReplyCursor& c, std::string& s);
// The same without a copy: the characters between the quotes.
bool takePlainString(ReplyCursor& c, std::string_view& text);

// The result slice of a reply of the usual shape; false for any other text.
bool usualResultSlice(const std::string& reply, ReplyCursor& result);

// Readers for result types with a shortcut: read(cursor, out) gives the value the result
// conversion gives, or false.
template <typename T, typename = void>
struct UsualReader {
  static constexpr bool kAvailable = false;
};

// A number or true/false (1 and 0) as the result conversion gives a double: an integer token
// that fits 64 bits is converted from that integer (-0 gives 0), any other number is correctly
// rounded, as the parser's strtod rounds it (bit for bit the same, subnormals and underflows to
// zero included). False when the text is not a number in JSON syntax or when it overflows (the
// parser refuses those).
template <>
struct UsualReader<double> {
  static constexpr bool kAvailable = true;
  static bool read(ReplyCursor& c, double& out);
};

// A number or true/false (1 and 0) as the result conversion gives an int: an integer token that
// fits 64 bits keeps its low 32 bits, any other number is truncated toward zero and fails
// outside the range of int.
template <>
struct UsualReader<int> {
  static constexpr bool kAvailable = true;
  static bool read(ReplyCursor& c, int& out);
};

template <>
struct UsualReader<bool> {
  static constexpr bool kAvailable = true;
  static bool read(ReplyCursor& c, bool& out) { return readBool(c, out); }
};

template <>
struct UsualReader<std::string> {
  static constexpr bool kAvailable = true;
  static bool read(ReplyCursor& c, std::string& out) { return readPlainString(c, out); }
};

// A JSON array of numbers and booleans, each element read as UsualReader<T> reads it.
bool readList(ReplyCursor& c, std::vector<double>& out);
bool readList(ReplyCursor& c, std::vector<int>& out);

template <typename T>
struct UsualReader<std::vector<T>, std::enable_if_t<std::is_same<T, double>::value || std::is_same<T, int>::value>> {
  static constexpr bool kAvailable = true;
  static bool read(ReplyCursor& c, std::vector<T>& out) { return readList(c, out); }
};

// Members of a reply object that the shortcut reads.
enum class ReplyMember { Id, Version, Result, Other };
// Reads a member name of printable ASCII without escapes, then blanks and the ':'.
bool readMemberName(ReplyCursor& c, ReplyMember& member);

// The same reply with its members in another order or with blanks between the tokens:
// exactly the members "id" and "result" and optionally "jsonrpc", each once, with plain
// string values for "id" and "jsonrpc". The result is read in the same single pass.
template <typename T>
std::optional<T> readReplyAnyOrder(const std::string& reply) {
  ReplyCursor c{reply.data(), reply.data() + reply.size()};
  c.skipSpace();
  if (!c.take('{')) return std::nullopt;
  std::optional<T> out;
  bool id = false, version = false;
  do {
    c.skipSpace();
    ReplyMember member;
    std::string_view text;
    if (!readMemberName(c, member)) return std::nullopt;
    c.skipSpace();
    switch (member) {
      case ReplyMember::Result:
        if (out) return std::nullopt;
        out.emplace();
        if (!UsualReader<T>::read(c, *out)) return std::nullopt;
        break;
      case ReplyMember::Id:
        if (id || !takePlainString(c, text)) return std::nullopt;
        id = true;
        break;
      case ReplyMember::Version:
        if (version || !takePlainString(c, text)) return std::nullopt;
        version = true;
        break;
      case ReplyMember::Other:
        return std::nullopt;
    }
    c.skipSpace();
  } while (c.take(','));
  if (!c.take('}')) return std::nullopt;
  c.skipSpace();
  if (c.p != c.end || !id || !out) return std::nullopt;
  return out;
}

// The result of a usual reply converted to T, or nothing (take the general path).
template <typename T>
std::optional<T> readUsualReply(const std::string& reply) {
  static_assert(UsualReader<T>::kAvailable, "no shortcut for this result type");
  ReplyCursor c{nullptr, nullptr};
  if (!usualResultSlice(reply, c)) return readReplyAnyOrder<T>(reply);
  std::optional<T> out(std::in_place);
  c.skipSpace();
  if (!UsualReader<T>::read(c, *out)) return std::nullopt;
  c.skipSpace();
  if (c.p != c.end) return std::nullopt;
  return out;
}

}  // namespace jsonrpc_client
}  // namespace zarn
