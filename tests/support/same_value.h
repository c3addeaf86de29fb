#pragma once
// Equality of two readings of the same reply (the fast path and the general one): doubles bit
// for bit, so that -0.0 and 0.0 differ.

#include <cstring>
#include <vector>

namespace zarn::test {

inline bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
template <typename T>
bool same(const T& a, const T& b) {
  return a == b;
}
inline bool same(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

}  // namespace zarn::test
