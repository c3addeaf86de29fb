#pragma once
// The one place where the legacy service turns doubles into integers. Finite values are
// truncated toward zero as the records specify; NaN gives 0 and values beyond the target
// range saturate, so no conversion is undefined behaviour.

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace kivo_robot_namespace {

// Truncated toward zero and clamped to Int's range; NaN gives 0.
template <typename Int>
Int truncateTo(double value) {
  static_assert(std::is_integral<Int>::value, "integer target");
  if (std::isnan(value)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  // The largest double below 2^bits: Int's maximum itself may not be representable.
  const double hi = std::ldexp(1.0, std::numeric_limits<Int>::digits);
  if (value <= lo) return std::numeric_limits<Int>::min();
  if (value >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

// The rule of the unsigned 16-bit fields of the joint common data: truncated toward zero,
// a negative or non-finite value gives 0, a value above 65535 keeps its low 16 bits.
inline uint16_t truncateToLow16(double value) {
  if (!std::isfinite(value) || value <= 0.0) return 0;
  return static_cast<uint16_t>(std::fmod(std::trunc(value), 65536.0));
}

}  // namespace kivo_robot_namespace

namespace kivo_robot_namespace {

// A double as float: values beyond the float range become infinities of their sign.
inline float toFloat(double value) {
  if (value > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
  if (value < -static_cast<double>(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace kivo_robot_namespace
