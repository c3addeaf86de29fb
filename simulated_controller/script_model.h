#pragma once
// What the simulated controller's script runtime reports for a received script: it runs
// nothing, but reads it line by line. "local <name> = <value>" reports a variable update
// (the value as JSON when it reads as JSON, else as text), "error(<text>)" reports a script
// error with its line and text and stops there; after every script the variable
// "scripts_run" reports the number of scripts received so far.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarn::sim {

class ScriptChannel;

// The events answering one script, the `count`-th one received.
std::vector<nlohmann::json> scriptEvents(const std::string& script, int count);

// Answers every script of the channel with its events.
void installScriptModel(ScriptChannel& channel);

}  // namespace zarn::sim
