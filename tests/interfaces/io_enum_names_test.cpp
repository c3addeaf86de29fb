// Wire names of the I/O enums: every value to its name, every name back to its value, and
// the fallbacks (a value without a name writes the first name; an unknown name, a name in
// the wrong case or a number reads as the first value).

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "rpc/type_json.h"

namespace zarn::test::io_enum_names_test {
namespace {

using json = nlohmann::json;
using namespace common_interface;

struct EnumCase {
  const char* type;
  std::function<json(int)> write;
  std::function<int(const json&)> read;
  std::vector<std::pair<int, const char*>> names;  // value -> name written
  std::vector<std::pair<json, int>> reads;         // JSON -> value read (besides every name above)
};

template <typename E>
EnumCase enumCase(const char* type, std::vector<std::pair<int, const char*>> names,
                  std::vector<std::pair<json, int>> reads) {
  return {type, [](int v) { return json(static_cast<E>(v)); }, [](const json& j) { return static_cast<int>(j.get<E>()); },
          std::move(names), std::move(reads)};
}

TEST(IoEnumNames, Table) {
  const EnumCase cases[] = {
      enumCase<StandardOutputRunState>(
          "StandardOutputRunState",
          {{0, "None"}, {1, "StopLow"}, {2, "StopHigh"}, {3, "RunningHigh"}, {4, "PausedHigh"}, {5, "AtHome"},
           {6, "Handguiding"}, {7, "PowerOn"}, {8, "InternalEmergencyStop"}, {9, "ExternalEmergencyStop"},
           {10, "SystemError"}, {11, "NotSystemError"}, {12, "RobotOperable"}, {13, "OperationalMode"},
           {14, "SafeguardStop"}, {15, "ProtectiveStop"}, {16, "ProgramAborted"}, {17, "None"}, {-1, "None"}},
          {{"RobotEmergencyStop", 8}, {"SystemEmergencyStop", 9}, {"poweron", 0}, {8, 0}, {nullptr, 0}}),
      enumCase<StandardInputAction>(
          "StandardInputAction",
          {{0, "Default"}, {1, "Handguide"}, {2, "GoHome"}, {3, "StartProgram"}, {4, "StopProgram"},
           {5, "PauseProgram"}, {6, "PopupDismiss"}, {7, "PowerOn"}, {8, "PowerOff"}, {9, "ResumeProgram"},
           {10, "SlowDown1"}, {11, "SlowDown2"}, {12, "SafeStop"}, {13, "RunningGuard"}, {14, "MoveToFirstPoint"},
           {15, "xSlowDown1"}, {16, "xSlowDown2"}, {17, "ConveyorTrack"}, {18, "xConveyorTrack"},
           {19, "UnlockProtectiveStop"}, {20, "Default"}},
          {{"ArbitraryResumeProgram", 0}, {"XSlowDown1", 0}, {3, 0}}),
      enumCase<SafetyInputAction>(
          "SafetyInputAction",
          {{0, "Unassigned"}, {1, "EmergencyStop"}, {2, "SafeguardStop"}, {3, "SafeguardReset"},
           {4, "ThreePositionSwitch"}, {5, "OperationalMode"}, {6, "HandGuide"}, {7, "ReducedMode"},
           {8, "AutomaticModeSafeguardStop"}, {9, "AutomaticModeSafeguardReset"}, {10, "Unassigned"}},
          {{"Handguide", 0}, {2, 0}}),
      enumCase<SafetyOutputRunState>(
          "SafetyOutputRunState",
          {{0, "Unassigned"}, {1, "SystemEmergencyStop"}, {2, "NotSystemEmergencyStop"}, {3, "RobotMoving"},
           {4, "RobotNotMoving"}, {5, "ReducedMode"}, {6, "NotReducedMode"}, {7, "SafeHome"},
           {8, "RobotNotStopping"}, {9, "Unassigned"}},
          {{"ExternalEmergencyStop", 0}, {"", 0}, {1, 0}}),
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    for (const auto& [value, name] : c.names) {
      EXPECT_EQ(c.write(value), name) << "value " << value;
      // Every name read back gives the value it was written for, except the fallbacks.
      if (std::string(name) != c.names.front().second) {
        EXPECT_EQ(c.read(name), value) << name;
      }
    }
    EXPECT_EQ(c.read(c.names.front().second), c.names.front().first);
    for (const auto& [j, value] : c.reads) EXPECT_EQ(c.read(j), value) << j.dump();
  }
}

}  // namespace
}  // namespace zarn::test::io_enum_names_test
