#pragma once
// Events of the script channel: JSON objects, each ended by "\r\n\r\n". The reader cuts
// complete events off the received text in one pass and caps what it keeps of an
// unfinished one.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarn {
namespace script {

constexpr char kTerminator[] = "\r\n\r\n";
constexpr size_t kTerminatorSize = 4;

class EventReader {
 public:
  explicit EventReader(size_t maxPending) : maxPending_(maxPending) {}

  // Appends received bytes and hands every completed event text (without its terminator)
  // to `onEvent`, in order. Returns false when the unfinished rest grew beyond the cap and
  // was dropped.
  bool feed(const char* data, size_t len, const std::function<void(const std::string&)>& onEvent);

  size_t pendingSize() const { return pending_.size(); }
  // Bytes kept allocated for the unfinished rest.
  size_t retainedBytes() const { return pending_.capacity(); }

 private:
  size_t maxPending_;
  std::string pending_;
  size_t scanned_ = 0;  // pending_ holds no terminator that starts before this offset
};

// Cuts a text that is not one JSON object where a closing brace, whitespace and an opening
// brace meet (several objects run together); each piece keeps its braces.
std::vector<std::string> splitRunTogether(const std::string& text);

// The same pieces one at a time, as offsets into `text` (which must outlive the walk): the
// whole text is scanned once, and nothing is copied.
class RunTogetherPieces {
 public:
  explicit RunTogetherPieces(const std::string& text) : text_(text) {}
  // The next piece's offset and size; false when every piece was given.
  bool next(size_t& at, size_t& size);
  // True once the last piece was given.
  bool done() const { return done_; }

 private:
  const std::string& text_;
  size_t start_ = 0;  // the next piece's offset
  bool done_ = false;
};

// The script form of a value: nil, true/false, numbers and strings as JSON text, arrays as
// {a,b}, objects as {key = value,...}.
std::string jsonValueToText(const nlohmann::json& value);

}  // namespace script
}  // namespace zarn
