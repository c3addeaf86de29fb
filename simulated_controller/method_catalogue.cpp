/*
 * Maps each "Interface.method" name in the included method table to a function that builds a
 * default JSON answer for that method's result type, and resolves full method names against it.
 * The Answer templates choose each default by type at compile time: false, zero, "", enum value 0,
 * six values for a vector of numbers or enums, empty arrays or objects, and one element per tuple
 * member. table() builds its map once, on first use. defaultAnswer splits an optional owner prefix
 * off the name, checks that owner against the interface's scope, and then calls the stored
 * function.
 */
#include "simulated_controller/method_catalogue.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <type_traits>
#include <unordered_map>

#include "jsonrpc_client/algorithm_json.h"
#include "jsonrpc_client/config_json.h"
#include "jsonrpc_client/force_json.h"
#include "rpc/type_json.h"
#include "zarn/common_interface/kivo_api.h"

namespace zarn::sim {

namespace {

using namespace common_interface;

template <typename T>
struct Answer {
  static json value() {
    if constexpr (std::is_same_v<T, bool>) {
      return false;
    } else if constexpr (std::is_enum_v<T>) {
      return json(static_cast<T>(0));  // the name of the first entry of its table
    } else if constexpr (std::is_floating_point_v<T>) {
      return 0.0;
    } else if constexpr (std::is_arithmetic_v<T>) {
      return 0;
    } else {
      // Any result type without a matching specialisation stops the build here, so every type in
      // the table must be covered above.
      static_assert(std::is_same_v<T, std::string>, "no default answer for this result type");
      return "";
    }
  }
};

// Numbers per joint or pose value: six of them; names, rows and records: none.
template <typename E>
struct Answer<std::vector<E>> {
  static json value() {
    if constexpr (std::is_arithmetic_v<E> && !std::is_same_v<E, bool>)
      return json::array({Answer<E>::value(), Answer<E>::value(), Answer<E>::value(), Answer<E>::value(),
                          Answer<E>::value(), Answer<E>::value()});
    else if constexpr (std::is_enum_v<E>)
      return json::array({json(E(0)), json(E(0)), json(E(0)), json(E(0)), json(E(0)), json(E(0))});
    else
      return json::array();
  }
};

// A program that nobody started.
template <>
struct Answer<RuntimeState> {
  static json value() { return json(RuntimeState::Stopped); }
};

template <typename K, typename V>
struct Answer<std::unordered_map<K, V>> {
  static json value() { return json::object(); }
};

template <typename... Ts>
struct Answer<std::tuple<Ts...>> {
  static json value() { return json::array({Answer<Ts>::value()...}); }
};

template <typename T>
json answerOf() {
  return Answer<T>::value();
}

struct Entry {
  const char* interface;
  const char* method;
  json (*answer)();
};

const Entry kMethods[] = {
#include "method_table.inc"
};

// Interfaces reached through a robot name; the others are controller-wide.
const std::set<std::string> kRobotInterfaces = {"MotionControl", "ForceControl", "SyncMove",
                                                "Trace",         "RobotConfig",  "RobotState",
                                                "RobotManage",   "RobotAlgorithm", "IoControl"};
// Both names are also in kRobotInterfaces, so `axes` is only consulted for owned names.
const std::set<std::string> kAxisInterfaces = {"SyncMove", "Trace"};

const std::map<std::string, json (*)()>& table() {
  static const std::map<std::string, json (*)()> byName = [] {
    std::map<std::string, json (*)()> m;
    // On a duplicate name, emplace keeps the first entry.
    for (const Entry& e : kMethods) m.emplace(std::string(e.interface) + "." + e.method, e.answer);
    return m;
  }();
  return byName;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::optional<json> defaultAnswer(const std::string& method, const std::vector<std::string>& robots,
                                  const std::vector<std::string>& axes) {
  const size_t last = method.rfind('.');
  // With last at 0, last - 1 would wrap around. For example, "robot1.RobotState.getTcpPose" gives
  // first 6, interface "RobotState", key "RobotState.getTcpPose" and owner "robot1".
  // "RuntimeMachine.getStatus" has no first dot, so its owner is empty.
  if (last == std::string::npos || last == 0) return std::nullopt;
  const size_t first = method.rfind('.', last - 1);
  const std::string interface = method.substr(first == std::string::npos ? 0 : first + 1,
                                              last - (first == std::string::npos ? 0 : first + 1));
  const auto it = table().find(method.substr(first == std::string::npos ? 0 : first + 1));
  if (it == table().end()) return std::nullopt;
  const bool robotScoped = kRobotInterfaces.count(interface) != 0;
  // A name without an owner only resolves for controller-wide interfaces. A name with an owner
  // only resolves for robot interfaces whose owner is a listed robot, or a listed axis for
  // SyncMove and Trace.
  if (first == std::string::npos) {
    if (robotScoped) return std::nullopt;
  } else {
    const std::string owner = method.substr(0, first);
    if (!robotScoped) return std::nullopt;
    if (!contains(robots, owner) && !(kAxisInterfaces.count(interface) && contains(axes, owner))) return std::nullopt;
  }
  return it->second();
}

std::vector<std::string> catalogueMethods() {
  std::vector<std::string> names;
  // The map iterates in key order, so the names come out sorted and without duplicates.
  for (const auto& entry : table()) names.push_back(entry.first);
  return names;
}

}  // namespace zarn::sim
