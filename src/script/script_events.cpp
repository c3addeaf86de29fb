/*
 * Splits the script channel's received text into events and writes peer values in script form.
 * EventReader::feed appends bytes to pending_, hands each complete event to the callback, erases
 * what it consumed, and records in scanned_ where the next search may begin so that old text is
 * not searched again. RunTogetherPieces cuts one text in a single pass at a closing brace,
 * whitespace and an opening brace; splitRunTogether copies out those pieces. jsonValueToText
 * recurses through arrays and objects.
 */
#include "script/script_events.h"

#include <algorithm>

namespace zarn {
namespace script {

using nlohmann::json;

namespace {
constexpr size_t kReleaseAbove = 1u << 20;
bool isLineBreak(char c) { return c == '\r' || c == '\n'; }
}  // namespace

bool EventReader::feed(const char* data, size_t len, const std::function<void(const std::string&)>& onEvent) {
  pending_.append(data, len);
  size_t start = 0;
  for (;;) {
    // Line breaks in front of an event belong to the separator before it (a run of line
    // breaks that holds a terminator is one separator).
    while (start < pending_.size() && isLineBreak(pending_[start])) ++start;
    // The search begins no earlier than scanned_, which skips text already searched by an earlier
    // feed.
    const size_t at = pending_.find(kTerminator, std::max(start, scanned_), kTerminatorSize);
    if (at == std::string::npos) break;
    onEvent(pending_.substr(start, at - start));
    start = at + kTerminatorSize;
  }
  pending_.erase(0, start);
  // The last 3 bytes may be the first part of a terminator that the next feed completes, so the
  // next search starts 3 bytes back; a 10-byte rest gives scanned_ 7.
  scanned_ = pending_.size() >= kTerminatorSize - 1 ? pending_.size() - (kTerminatorSize - 1) : 0;
  // Events already handed on are unaffected; above the cap only the unfinished rest is dropped.
  const bool kept = pending_.size() <= maxPending_;
  if (!kept) {
    pending_.clear();
    scanned_ = 0;
  }
  // A large event's memory goes with it.
  if (pending_.capacity() > kReleaseAbove && pending_.size() < kReleaseAbove) std::string(pending_).swap(pending_);
  return kept;
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// error_handler_t::replace writes invalid UTF-8 as replacement characters instead of throwing.
std::string dumpText(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

bool RunTogetherPieces::next(size_t& at, size_t& size) {
  if (done_) return false;
  for (size_t i = start_; i < text_.size(); ++i) {
    if (text_[i] != '}') continue;
    size_t j = i + 1;
    while (j < text_.size() && isSpace(text_[j])) ++j;
    // A cut needs at least one whitespace character between the braces, so "}{" is not split. For
    // "{a} {b}", the first piece is at 0 with size 3 and the second at 4 with size 3.
    if (j > i + 1 && j < text_.size() && text_[j] == '{') {
      at = start_;
      size = i + 1 - start_;
      start_ = j;
      return true;
    }
    // With the loop's ++i, scanning resumes at j, so each whitespace run is read once.
    i = j - 1;  // whitespace is scanned once
  }
  // The rest of the text is always the last piece, so an empty text gives one empty piece.
  done_ = true;
  at = start_;
  size = text_.size() - start_;
  return true;
}

std::vector<std::string> splitRunTogether(const std::string& text) {
  std::vector<std::string> pieces;
  RunTogetherPieces walk(text);
  size_t at = 0, size = 0;
  while (walk.next(at, size)) pieces.push_back(text.substr(at, size));
  return pieces;
}

std::string jsonValueToText(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "nil";
    case json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case json::value_t::array: {
      std::string out = "{";
      bool first = true;
      for (const auto& e : value) {
        if (!first) out += ",";
        first = false;
        out += jsonValueToText(e);
      }
      return out + "}";
    }
    case json::value_t::object: {
      std::string out = "{";
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ",";
        first = false;
        // Keys are written without quotes.
        out += it.key() + " = " + jsonValueToText(it.value());
      }
      return out + "}";
    }
    default:
      // Numbers and strings take their compact JSON text, with strings quoted and escaped.
      return dumpText(value);
  }
}

}  // namespace script
}  // namespace zarn
