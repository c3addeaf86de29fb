/*
 * Produces the events a controller would report for one script, without running it. Lines are
 * matched one by one against a local-assignment pattern and an error-call pattern; assignments
 * become variable updates and the first error becomes an error event that ends the scan. A final
 * "scripts_run" update carries the script's ordinal, kept by the handler installed on a
 * ScriptChannel.
 */
#include "simulated_controller/script_model.h"

#include <regex>
#include <sstream>

#include "simulated_controller/script_channel.h"

namespace zarn::sim {

using json = nlohmann::json;

std::vector<json> scriptEvents(const std::string& script, int count) {
  // The lazy capture with trailing \s* trims spaces on both sides of the value.
  static const std::regex assignment(R"(^\s*local\s+([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(.*?)\s*$)");
  static const std::regex failure(R"(^\s*error\s*\(\s*(.*?)\s*\)\s*$)");
  std::vector<json> events;
  std::istringstream lines(script);
  std::string line;
  std::smatch m;
  // Line numbers count every line from 1, including lines that match neither pattern.
  for (int number = 1; std::getline(lines, line); ++number) {
    if (std::regex_match(line, m, assignment)) {
      // Parsing without exceptions marks bad input as discarded: "local x = 3" gives 3, "local s =
      // \"ab\"" gives "ab", and "local s = ab" falls back to the text "ab".
      json value = json::parse(m[2].str(), nullptr, false);
      if (value.is_discarded()) value = m[2].str();
      events.push_back({{"event", "updateVariable"}, {"name", m[1].str()}, {"value", value}});
    } else if (std::regex_match(line, m, failure)) {
      json text = json::parse(m[1].str(), nullptr, false);
      if (text.is_discarded()) text = m[1].str();
      events.push_back({{"event", "error"},
                        {"data", {{"line", number}, {"message", text}}},
                        {"traceback", "[script]:" + std::to_string(number) + ": in main chunk"}});
      // Lines after the first error produce no events, but "scripts_run" is still appended.
      break;
    }
  }
  events.push_back({{"event", "updateVariable"}, {"name", "scripts_run"}, {"value", count}});
  return events;
}

void installScriptModel(ScriptChannel& channel) {
  // The counter lives in this handler, starts at 0 and is pre-incremented, so the first script
  // reports 1.
  channel.setScriptHandler([count = 0](const std::string& script) mutable { return scriptEvents(script, ++count); });
}

}  // namespace zarn::sim
