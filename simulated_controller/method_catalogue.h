#pragma once
// Every remote method of the controller's interfaces with a well-formed default answer of
// its result type: 0 for numbers and result codes, false, "", six zeros for a vector of
// numbers, an empty list of names, rows or messages, an empty map, the first name of an
// enum ("Stopped" for a runtime state), and an array of such values for a tuple. The list is read from the public
// interface headers at build time, so it always covers the whole API.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarn::sim {

using json = nlohmann::json;

// Default answer to a full method name ("robot1.RobotState.getTcpPose",
// "RuntimeMachine.getStatus"): robot interfaces need a name from `robots` (SyncMove and
// Trace also one from `axes`), controller-wide interfaces none. Nothing for a name that
// is not a method of the interfaces.
std::optional<json> defaultAnswer(const std::string& method, const std::vector<std::string>& robots,
                                  const std::vector<std::string>& axes);

// "Interface.method" of every method, for tests.
std::vector<std::string> catalogueMethods();

}  // namespace zarn::sim
