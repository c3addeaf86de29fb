#pragma once
// Conversion of peer values to C++ types, and the sample value of each remote result type
// (returned by sample mode and by a failed call in exception-free mode).
// Numbers are converted by hand: a float that does not fit the target integer type (NaN,
// infinity, out of range) is a conversion failure (the JSON library's type error 302),
// never undefined behaviour.

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "rpc/type_json.h"

namespace zarn {
namespace jsonrpc_client {

using json = nlohmann::json;

// Throws the JSON library's type error "type must be <expected>, but is <kind>".
[[noreturn]] void throwTypeError(const char* expected, const json& j);

// Numbers and booleans (true is 1); a float is truncated toward zero and must fit int32.
// Integers are cut to their low 32 bits.
int toInt(const json& j);
// Numbers and booleans.
double toDouble(const json& j);
// Booleans only.
bool toBool(const json& j);
// Strings only.
std::string toString(const json& j);
// Low 16 bits of the integer; a float is truncated and saturated to int32 first.
int16_t toInt16(const json& j);
// Low 8 bits; a float saturates to uint32 first (negative and NaN give 0).
char toByte(const json& j);
// Signed 64 bits: integers as signed, floats truncated (must fit); booleans are refused.
int64_t toInt64(const json& j);
// Unsigned 64 bits: integers as unsigned, floats truncated (must fit).
uint64_t toUint64(const json& j);

// Elements of a JSON array, each through `one`.
template <typename T, typename F>
std::vector<T> toVector(const json& j, F one) {
  if (!j.is_array()) throwTypeError("array", j);
  std::vector<T> out;
  out.reserve(j.size());
  for (const auto& e : j) out.push_back(one(e));
  return out;
}

// Result<T>::from(json) converts a reply's result; Result<T>::sample() is T's sample value.
// Enums convert through their name tables and never fail; their sample is the value 0.
template <typename T, typename = void>
struct Result;

template <typename E>
struct Result<E, std::enable_if_t<std::is_enum<E>::value>> {
  static E from(const json& j) { return j.get<E>(); }
  static E sample() { return static_cast<E>(0); }
};

template <>
struct Result<common_interface::RuntimeState> {
  static common_interface::RuntimeState from(const json& j) { return j.get<common_interface::RuntimeState>(); }
  static common_interface::RuntimeState sample() { return common_interface::RuntimeState::Stopped; }
};

template <>
struct Result<int> {
  static int from(const json& j) { return toInt(j); }
  static int sample() { return 0; }
};

template <>
struct Result<uint32_t> {
  static uint32_t from(const json& j);
  static uint32_t sample() { return 0; }
};

template <>
struct Result<uint64_t> {
  static uint64_t from(const json& j) { return toUint64(j); }
  static uint64_t sample() { return 0; }
};

template <>
struct Result<int16_t> {
  static int16_t from(const json& j) { return toInt16(j); }
  static int16_t sample() { return 0; }
};

template <>
struct Result<bool> {
  static bool from(const json& j) { return toBool(j); }
  static bool sample() { return true; }
};

template <>
struct Result<double> {
  static double from(const json& j) { return toDouble(j); }
  static double sample() { return 0.0; }
};

template <>
struct Result<float> {
  static float from(const json& j) { return static_cast<float>(toDouble(j)); }
  static float sample() { return 0.0f; }
};

// The five characters "str" in quotation marks.
inline const std::string kSampleString = "\"str\"";

template <>
struct Result<std::string> {
  static std::string from(const json& j) { return toString(j); }
  static std::string sample() { return kSampleString; }
};

template <>
struct Result<std::vector<double>> {
  static std::vector<double> from(const json& j) { return toVector<double>(j, toDouble); }
  static std::vector<double> sample() { return std::vector<double>(6, 0.0); }
};

template <>
struct Result<std::vector<float>> {
  static std::vector<float> from(const json& j) {
    return toVector<float>(j, [](const json& e) { return static_cast<float>(toDouble(e)); });
  }
  static std::vector<float> sample() { return std::vector<float>(6, 0.0f); }
};

template <>
struct Result<std::vector<int>> {
  static std::vector<int> from(const json& j) { return toVector<int>(j, toInt); }
  static std::vector<int> sample() { return std::vector<int>(6, 0); }
};

template <>
struct Result<std::vector<char>> {
  static std::vector<char> from(const json& j) { return toVector<char>(j, toByte); }
  static std::vector<char> sample() { return std::vector<char>(6, 0); }
};

template <>
struct Result<std::vector<std::string>> {
  static std::vector<std::string> from(const json& j) { return toVector<std::string>(j, toString); }
  static std::vector<std::string> sample() { return std::vector<std::string>(6, kSampleString); }
};

template <>
struct Result<std::vector<std::vector<double>>> {
  static std::vector<std::vector<double>> from(const json& j) {
    return toVector<std::vector<double>>(j, Result<std::vector<double>>::from);
  }
  static std::vector<std::vector<double>> sample() {
    return std::vector<std::vector<double>>(6, std::vector<double>(6, 0.0));
  }
};

template <>
struct Result<std::unordered_map<std::string, std::vector<double>>> {
  static std::unordered_map<std::string, std::vector<double>> from(const json& j);
  static std::unordered_map<std::string, std::vector<double>> sample() {
    return {{kSampleString, std::vector<double>(6, 0.0)}};
  }
};

// Element i of the result array, or the JSON library's errors for a non-array or a short one.
const json& tupleElement(const json& j, size_t i);

// Tuples are read from an array by position; extra elements are ignored.
template <typename... Ts>
struct Result<std::tuple<Ts...>> {
  static std::tuple<Ts...> from(const json& j) { return fromIndexed(j, std::index_sequence_for<Ts...>{}); }
  static std::tuple<Ts...> sample() { return std::tuple<Ts...>(Result<Ts>::sample()...); }

 private:
  template <size_t... I>
  static std::tuple<Ts...> fromIndexed(const json& j, std::index_sequence<I...>) {
    return std::tuple<Ts...>(Result<Ts>::from(tupleElement(j, I))...);
  }
};

// JSON forms of arguments the JSON library would write differently: chars go out as
// unsigned numbers 0..255 whatever the signedness of char.
inline json byteJson(char c) { return static_cast<uint8_t>(c); }
json bytesJson(const std::vector<char>& bytes);

}  // namespace jsonrpc_client
}  // namespace zarn
