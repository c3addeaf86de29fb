#include "rpc/request_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <random>

#include "transport/text.h"

namespace zarn {
namespace jsonrpc_client {

namespace {

bool plainText(std::string_view text) {
  const char* end = text.data() + text.size();
  return plainAsciiEnd(text.data(), end, true) == end;
}

bool allFinite(const json& value) {
  switch (value.type()) {
    case json::value_t::number_float:
      return std::isfinite(value.get<double>());
    case json::value_t::array:
    case json::value_t::object:
      for (const auto& member : value)
        if (!allFinite(member)) return false;
      return true;
    default:
      return true;
  }
}

std::string nonFiniteText(std::string_view key) {
  if (key.empty()) return "a value is not a finite number";
  return "the value of parameter \"" + std::string(key) + "\" is not a finite number";
}

}  // namespace

NonFiniteNumber::NonFiniteNumber(std::string_view key) : std::invalid_argument(nonFiniteText(key)) {}

void appendJson(std::string& out, const json& value) {
  if (!allFinite(value)) throw NonFiniteNumber();
  out += value.dump();
}

void appendJsonString(std::string& out, std::string_view text) {
  if (!plainText(text)) {
    out += json(text).dump();  // escapes, and refuses invalid UTF-8, as the library does
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

void appendJsonNumber(std::string& out, double value) {
  if (!std::isfinite(value)) throw NonFiniteNumber();
  char buffer[64];
  // The library's own float writer, so that the digits are the ones it writes.
  const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof(buffer), value);
  out.append(buffer, static_cast<size_t>(end - buffer));
}

void appendJsonNumber(std::string& out, int64_t value) {
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof(buffer), value);
  out.append(buffer, static_cast<size_t>(r.ptr - buffer));
}

void appendJsonNumber(std::string& out, uint64_t value) {
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof(buffer), value);
  out.append(buffer, static_cast<size_t>(r.ptr - buffer));
}

bool Params::empty() const {
  if (object_) return !object_->is_object() || object_->empty();
  return list_.size() == 0;
}

void Params::write(std::string& out) const {
  if (object_) {
    for (auto it = object_->begin(); it != object_->end(); ++it)
      if (!allFinite(it.value())) throw NonFiniteNumber(it.key());
    out += object_->dump();
    return;
  }
  // Members in byte order of their keys, by a stable insertion sort (few members, no
  // allocation) that keeps the first of equal keys first.
  constexpr size_t kInline = 24;
  std::array<const Param*, kInline> inlineOrder;
  std::vector<const Param*> heapOrder;
  const Param** order = inlineOrder.data();
  if (list_.size() > kInline) {
    heapOrder.resize(list_.size());
    order = heapOrder.data();
  }
  size_t n = 0;
  for (const Param& p : list_) {
    size_t at = n++;
    for (; at > 0 && p.key() < order[at - 1]->key(); --at) order[at] = order[at - 1];
    order[at] = &p;
  }
  out += '{';
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && order[i]->key() == order[i - 1]->key()) continue;
    if (i > 0) out += ',';
    appendJsonString(out, order[i]->key());
    out += ':';
    try {
      order[i]->writeValue(out);
    } catch (const NonFiniteNumber&) {
      throw NonFiniteNumber(order[i]->key());
    }
  }
  out += '}';
}

std::string MethodName::str() const {
  std::string full;
  full.reserve(prefix.size() + method.size());
  full.append(prefix).append(method);
  return full;
}

RequestId::RequestId() {
  static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // One generator per thread, seeded once from the random device: no lock around the draws.
  thread_local std::mt19937 generator = [] {
    std::random_device device("default");
    return std::mt19937(device());
  }();
  // A draw below 4 * 62^5 (< 2^32) gives five independent uniform letters (its remainder by
  // 62^5 in base 62); a higher one, about one in seven, is drawn again.
  constexpr uint32_t kFive = 62u * 62u * 62u * 62u * 62u;
  size_t at = 0;
  uint32_t v = 0;
  for (int letter = 0; letter < 16; ++letter) {
    if (letter % 5 == 0) {
      do v = generator(); while (v >= 4 * kFive);
      v %= kFive;
    }
    text[at++] = kAlphabet[v % 62];
    v /= 62;
    if (at == 8 || at == 13) text[at++] = '-';  // the hyphens at the 9th and 14th place
  }
}

void writeRequest(std::string& out, std::string_view id, const MethodName& method, const Params& params) {
  out.clear();
  out += R"({"id":)";
  appendJsonString(out, id);
  out += R"(,"jsonrpc":"2.0","method":)";
  if (plainText(method.prefix) && plainText(method.method)) {
    out += '"';
    out += method.prefix;
    out += method.method;
    out += '"';
  } else {
    appendJsonString(out, method.str());
  }
  if (!params.empty()) {
    out += R"(,"params":)";
    params.write(out);
  }
  out += '}';
}

}  // namespace jsonrpc_client
}  // namespace zarn
