/*
 * Converts peer JSON values to C++ numbers, booleans, strings, maps and tuple elements, and writes
 * chars out as numbers. Each to* function checks the JSON kind first. Floats go through
 * truncatedWithin or a saturating cast, integers through integerBits, and the value is then cut to
 * the target width.
 */
#include "rpc/json_convert.h"

#include <cmath>
#include <string>

namespace zarn {
namespace jsonrpc_client {

void throwTypeError(const char* expected, const json& j) {
  throw json::type_error::create(302, std::string("type must be ") + expected + ", but is " + j.type_name(), &j);
}

namespace {

// Truncates a float toward zero; fails unless the result lies in [lo, hi].
double truncatedWithin(const json& j, double lo, double hi) {
  const double d = std::trunc(j.get<double>());
  // Written negated so that NaN, for which every comparison is false, fails too; infinities fall
  // outside any finite range.
  if (!(d >= lo && d <= hi))
    throw json::type_error::create(302, "number " + j.dump() + " does not fit the result type", &j);
  return d;
}

// Any integer or float as a 64-bit signed value (floats truncated, must fit int64).
int64_t integerBits(const json& j) {
  // Unsigned values above INT64_MAX wrap, e.g. 2^63 becomes INT64_MIN.
  if (j.is_number_unsigned()) return static_cast<int64_t>(j.get<uint64_t>());
  if (j.is_number_integer()) return j.get<int64_t>();
  // The upper bound is the largest double below 2^63, so the cast cannot overflow.
  return static_cast<int64_t>(truncatedWithin(j, -9223372036854775808.0, 9223372036854774784.0));
}

}  // namespace

int toInt(const json& j) {
  if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
  if (j.is_number_float()) return static_cast<int>(truncatedWithin(j, -2147483648.0, 2147483647.0));
  // Keeps the low 32 bits: 4294967297 gives 1 and 4294967296 gives 0.
  if (j.is_number()) return static_cast<int>(static_cast<uint32_t>(integerBits(j)));
  throwTypeError("number", j);
}

double toDouble(const json& j) {
  if (j.is_boolean()) return j.get<bool>() ? 1.0 : 0.0;
  if (j.is_number()) return j.get<double>();
  throwTypeError("number", j);
}

bool toBool(const json& j) {
  if (j.is_boolean()) return j.get<bool>();
  throwTypeError("boolean", j);
}

std::string toString(const json& j) {
  if (j.is_string()) return j.get<std::string>();
  throwTypeError("string", j);
}

int16_t toInt16(const json& j) {
  if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
  if (j.is_number_float()) {
    const double d = j.get<double>();
    if (std::isnan(d)) throw json::type_error::create(302, "NaN does not fit int16", &j);
    const double t = std::trunc(d);
    // Saturates, then keeps the low 16 bits: 70000.9 gives 4464, and 3e10 saturates to INT32_MAX,
    // whose low 16 bits give -1.
    const int32_t v = t <= -2147483648.0 ? INT32_MIN : t >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(t);
    return static_cast<int16_t>(static_cast<uint16_t>(v));
  }
  if (j.is_number()) return static_cast<int16_t>(static_cast<uint16_t>(integerBits(j)));
  throwTypeError("number", j);
}

char toByte(const json& j) {
  if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
  if (j.is_number_float()) {
    const double d = std::trunc(j.get<double>());
    // Zero, negatives and NaN all give 0; 300.7 truncates to 300, whose low 8 bits are 44.
    const uint32_t v = !(d > 0) ? 0u : d >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(d);
    return static_cast<char>(static_cast<uint8_t>(v));
  }
  if (j.is_number()) return static_cast<char>(static_cast<uint8_t>(integerBits(j)));
  throwTypeError("number", j);
}

int64_t toInt64(const json& j) {
  if (j.is_number() && !j.is_boolean()) return integerBits(j);
  throwTypeError("number", j);
}

uint64_t toUint64(const json& j) {
  if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
  if (j.is_number_unsigned()) return j.get<uint64_t>();
  if (j.is_number_integer()) return static_cast<uint64_t>(j.get<int64_t>());
  if (j.is_number_float()) {
    // The upper bound is the largest double below 2^64; negative floats wrap through int64 as
    // negative integers do, so -1.0 gives 2^64 - 1.
    const double d = truncatedWithin(j, -9223372036854775808.0, 18446744073709549568.0);
    return d < 0 ? static_cast<uint64_t>(static_cast<int64_t>(d)) : static_cast<uint64_t>(d);
  }
  throwTypeError("number", j);
}

// A float may range over both int32 and uint32 and passes through int64 before its low 32 bits are
// kept, so -1.0 gives 4294967295.
uint32_t Result<uint32_t>::from(const json& j) {
  // Check sums above 2^31 arrive as unsigned integers and keep their value.
  if (j.is_number_float()) return static_cast<uint32_t>(static_cast<int64_t>(truncatedWithin(j, -2147483648.0, 4294967295.0)));
  return static_cast<uint32_t>(toInt(j));
}

std::unordered_map<std::string, std::vector<double>>
Result<std::unordered_map<std::string, std::vector<double>>>::from(const json& j) {
  if (!j.is_object()) throwTypeError("object", j);
  std::unordered_map<std::string, std::vector<double>> out;
  // Each value must be an array of numbers, and one bad element fails the whole map; object keys
  // are unique, so emplace drops no pair.
  for (auto it = j.begin(); it != j.end(); ++it) out.emplace(it.key(), Result<std::vector<double>>::from(it.value()));
  return out;
}

// Raises the same error ids (304, 401) as json::at, so callers see one error form.
const json& tupleElement(const json& j, size_t i) {
  if (!j.is_array())
    throw json::type_error::create(304, std::string("cannot use at() with ") + j.type_name(), &j);
  if (i >= j.size())
    throw json::out_of_range::create(401, "array index " + std::to_string(i) + " is out of range", &j);
  return j[i];
}

json bytesJson(const std::vector<char>& bytes) {
  json out = json::array();
  // The uint8_t cast makes a negative char such as -1 go out as 255.
  for (char c : bytes) out.push_back(static_cast<uint8_t>(c));
  return out;
}

}  // namespace jsonrpc_client
}  // namespace zarn
