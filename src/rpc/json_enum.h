#pragma once
// JSON forms of enums: names looked up in an ordered table, the first matching pair wins and
// anything unmatched gives the first pair. The table is built on first use and never
// destroyed, so receive threads still running while the program's statics are destroyed
// (a global client used from a static destructor) read a live table.

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#define ZARN_JSON_ENUM(ENUM_TYPE, ...)                                                           \
  template <typename BasicJsonType>                                                              \
  inline const std::vector<std::pair<ENUM_TYPE, BasicJsonType>>& jsonEnumTable(const ENUM_TYPE*) { \
    static_assert(std::is_enum<ENUM_TYPE>::value, #ENUM_TYPE " must be an enum");                \
    static const auto* table = new std::vector<std::pair<ENUM_TYPE, BasicJsonType>>(__VA_ARGS__); \
    return *table;                                                                               \
  }                                                                                              \
  template <typename BasicJsonType>                                                              \
  inline void to_json(BasicJsonType& j, const ENUM_TYPE& e) {                                    \
    const auto& m = jsonEnumTable<BasicJsonType>(&e);                                            \
    auto it = std::find_if(m.begin(), m.end(), [e](const auto& p) { return p.first == e; });     \
    j = (it != m.end() ? it : m.begin())->second;                                                \
  }                                                                                              \
  template <typename BasicJsonType>                                                              \
  inline void from_json(const BasicJsonType& j, ENUM_TYPE& e) {                                  \
    const auto& m = jsonEnumTable<BasicJsonType>(&e);                                            \
    auto it = std::find_if(m.begin(), m.end(), [&j](const auto& p) { return p.second == j; });   \
    e = (it != m.end() ? it : m.begin())->first;                                                 \
  }
