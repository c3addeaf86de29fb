#pragma once
// Request texts written straight into a buffer: the compact JSON dump of
// {"id","jsonrpc","method","params"} with the parameter object's members in byte order of
// their keys, byte for byte what the JSON library writes for the same values, without
// building a JSON document for the common parameter types.

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarn {
namespace jsonrpc_client {

using json = nlohmann::json;

// Appends `text` as a JSON string: UTF-8 as it is, quotation mark, backslash and control
// characters escaped; invalid UTF-8 throws the JSON library's type error.
void appendJsonString(std::string& out, std::string_view text);
// A value JSON cannot carry: a NaN or an infinity (the JSON library would write null, which a
// controller may read as anything). Thrown while a request is written, so nothing is sent.
class NonFiniteNumber : public std::invalid_argument {
 public:
  // `key`: the parameter holding the value, when known.
  explicit NonFiniteNumber(std::string_view key = {});
};

// Numbers as the JSON library writes them: floats in the shortest form that reads back,
// with ".0" on integral values. A NaN or an infinity throws NonFiniteNumber.
void appendJsonNumber(std::string& out, double value);
void appendJsonNumber(std::string& out, int64_t value);
void appendJsonNumber(std::string& out, uint64_t value);
// The JSON library's compact dump; a NaN or an infinity anywhere in the value throws
// NonFiniteNumber.
void appendJson(std::string& out, const json& value);

// How a parameter value is written: the common types directly, everything else (enums,
// records, maps, chars) through its JSON conversion.
template <typename T, typename = void>
struct ParamWriter {
  static void write(std::string& out, const T& value) { appendJson(out, json(value)); }
};
template <>
struct ParamWriter<json> {
  static void write(std::string& out, const json& value) { appendJson(out, value); }
};
template <>
struct ParamWriter<bool> {
  static void write(std::string& out, bool value) { out += value ? "true" : "false"; }
};
template <typename T>
struct ParamWriter<T, std::enable_if_t<std::is_floating_point<T>::value>> {
  static void write(std::string& out, T value) { appendJsonNumber(out, static_cast<double>(value)); }
};
// Integers other than char types (chars keep their JSON library conversion).
template <typename T>
struct ParamWriter<T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value &&
                                       !std::is_same<T, char>::value && !std::is_same<T, signed char>::value &&
                                       !std::is_same<T, unsigned char>::value>> {
  static void write(std::string& out, T value) {
    if (std::is_signed<T>::value)
      appendJsonNumber(out, static_cast<int64_t>(value));
    else
      appendJsonNumber(out, static_cast<uint64_t>(value));
  }
};
template <>
struct ParamWriter<std::string> {
  static void write(std::string& out, const std::string& value) { appendJsonString(out, value); }
};
template <size_t N>
struct ParamWriter<char[N]> {
  static void write(std::string& out, const char (&value)[N]) { appendJsonString(out, value); }
};
template <>
struct ParamWriter<const char*> {
  static void write(std::string& out, const char* value) { appendJsonString(out, value); }
};
template <typename T>
struct ParamWriter<std::vector<T>, std::enable_if_t<!std::is_same<T, bool>::value && !std::is_same<T, char>::value &&
                                                    !std::is_same<T, signed char>::value &&
                                                    !std::is_same<T, unsigned char>::value>> {
  static void write(std::string& out, const std::vector<T>& values) {
    out += '[';
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) out += ',';
      ParamWriter<T>::write(out, values[i]);
    }
    out += ']';
  }
};

// A parameter's name: a text, never a braced pair (which would read as pointer and length).
struct ParamKey {
  ParamKey(const char* key) : text(key) {}         // NOLINT: implicit
  ParamKey(const std::string& key) : text(key) {}  // NOLINT: implicit
  std::string_view text;
};

// One named parameter: the key and a view of the caller's value, valid during the call that
// it is handed to.
class Param {
 public:
  template <typename T>
  Param(ParamKey key, const T& value) : key_(key.text), value_(&value), write_(&writeAs<T>) {}
  // Values written as braced lists become a JSON value first, as in a JSON initializer.
  Param(ParamKey key, const json& value) : key_(key.text), value_(&value), write_(&writeAs<json>) {}

  std::string_view key() const { return key_; }
  void writeValue(std::string& out) const { write_(out, value_); }

 private:
  template <typename T>
  static void writeAs(std::string& out, const void* value) {
    ParamWriter<T>::write(out, *static_cast<const T*>(value));
  }

  std::string_view key_;
  const void* value_;
  void (*write_)(std::string&, const void*);
};

// The parameters of one call: a list of named values (members sorted by key when written; of
// two equal keys the first counts, as in a JSON initializer), or a JSON object as it is.
// A view: it refers to the caller's values and lives only as long as the call's arguments.
class Params {
 public:
  Params() = default;
  Params(std::initializer_list<Param> list) : list_(list) {}
  Params(const json& object) : object_(&object) {}  // NOLINT: implicit, JSON objects pass as they are

  // True when the request carries no "params" (no members, or a JSON value that is not an
  // object with members).
  bool empty() const;
  // Appends the parameter object. Throws NonFiniteNumber naming the parameter whose value
  // holds a NaN or an infinity.
  void write(std::string& out) const;

 private:
  std::initializer_list<Param> list_;
  const json* object_ = nullptr;
};

// A full method name in two parts ("robot1.RobotState." and "getTcpPose"), joined only when
// a text needs it.
struct MethodName {
  MethodName(const std::string& full) : prefix(full) {}  // NOLINT: implicit
  MethodName(const char* full) : prefix(full) {}         // NOLINT: implicit
  MethodName(std::string_view prefix_, std::string_view method_) : prefix(prefix_), method(method_) {}

  std::string str() const;
  std::string_view prefix;
  std::string_view method;
};

// A request id written into fixed storage: 8, 4 and 4 letters or digits joined by hyphens.
struct RequestId {
  RequestId();
  std::string_view view() const { return std::string_view(text, sizeof(text)); }
  char text[18];
};

// Writes the whole request text into `out` (replacing its content).
void writeRequest(std::string& out, std::string_view id, const MethodName& method, const Params& params);

}  // namespace jsonrpc_client
}  // namespace zarn
