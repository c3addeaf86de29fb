// Name tables of the enums that RobotConfig and RobotState return: value to name, name to
// value, and anything unknown to the table's first entry.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jsonrpc_client/config_json.h"
#include "rpc/type_json.h"

namespace zarn::test::config_state_enum_names_test {
namespace {

using json = nlohmann::json;
using namespace common_interface;

// Pairs one enumerator with the exact text it must serialize to and parse from; in each table
// below, the first pair is also the fallback.
template <typename E>
struct Name {
  E value;
  const char* name;
};

// `names` in table order; the first one is the fallback both ways.
template <typename E>
void expectTable(const std::vector<Name<E>>& names) {
  // Each entry is checked both ways: the value must serialize to its name, and the name must parse
  // back to the same value. A duplicate name in a table would therefore fail the second check for
  // one of its entries.
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    EXPECT_EQ(json(n.value), n.name);
    EXPECT_EQ(json(n.name).template get<E>(), n.value);
  }
  const Name<E>& first = names.front();
  // The last name seeds the near misses. For JointStateType it is "Bootload", which gives
  // "bootload" and "Bootload ", and neither may match, so matching is exact in both case and
  // spacing.
  const std::string other = names.back().name;
  std::string lower = other;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // Every non-string input also falls back: an integer, null, an array, or an object holding the
  // name. So a number such as 1 is never read as the enum's underlying value.
  for (const json& unknown : {json("Bogus"), json(""), json(lower), json(other + " "), json(1), json(nullptr),
                              json::array({other}), json::object({{other, 1}})}) {
    SCOPED_TRACE(unknown.dump());
    EXPECT_EQ(unknown.template get<E>(), first.value);
  }
  // Serializing follows the same rule: a value missing from the table is written as the first
  // entry's name, not as a number.
  EXPECT_EQ(json(static_cast<E>(1000)), first.name);  // a value without a name
}

// Names are accepted only in the spelling the enum itself uses, so the text tried on the last line
// of this test parses to the fallback None.
TEST(ConfigStateEnumNames, SafeguedStopType) {
  expectTable<SafeguedStopType>({{SafeguedStopType::None, "None"},
                                 {SafeguedStopType::SafeguedStopIOInput, "SafeguedStopIOInput"},
                                 {SafeguedStopType::SafeguedStop3PE, "SafeguedStop3PE"},
                                 {SafeguedStopType::SafeguedStopOperational, "SafeguedStopOperational"}});
  // Pins the underlying number, which the name checks alone do not fix.
  EXPECT_EQ(static_cast<int>(SafeguedStopType::SafeguedStop3PE), 2);
  EXPECT_EQ(json("SafeguardStop3PE").get<SafeguedStopType>(), SafeguedStopType::None);  // the usual spelling
}

TEST(ConfigStateEnumNames, RobotModeType) {
  expectTable<RobotModeType>({{RobotModeType::NoController, "NoController"},
                              {RobotModeType::Disconnected, "Disconnected"},
                              {RobotModeType::ConfirmSafety, "ConfirmSafety"},
                              {RobotModeType::Booting, "Booting"},
                              {RobotModeType::PowerOff, "PowerOff"},
                              {RobotModeType::PowerOn, "PowerOn"},
                              {RobotModeType::Idle, "Idle"},
                              {RobotModeType::BrakeReleasing, "BrakeReleasing"},
                              {RobotModeType::BackDrive, "BackDrive"},
                              {RobotModeType::Running, "Running"},
                              {RobotModeType::Maintaince, "Maintaince"},
                              {RobotModeType::Error, "Error"},
                              {RobotModeType::PowerOffing, "PowerOffing"}});
  // The fallback NoController has the value -1, so the fallback is picked by table order, not by
  // being zero.
  EXPECT_EQ(static_cast<int>(RobotModeType::NoController), -1);
}

// Undefined is first, so any unknown safety mode parses to it.
TEST(ConfigStateEnumNames, SafetyModeType) {
  expectTable<SafetyModeType>({{SafetyModeType::Undefined, "Undefined"},
                               {SafetyModeType::Normal, "Normal"},
                               {SafetyModeType::ReducedMode, "ReducedMode"},
                               {SafetyModeType::Recovery, "Recovery"},
                               {SafetyModeType::Violation, "Violation"},
                               {SafetyModeType::ProtectiveStop, "ProtectiveStop"},
                               {SafetyModeType::SafeguardStop, "SafeguardStop"},
                               {SafetyModeType::SystemEmergencyStop, "SystemEmergencyStop"},
                               {SafetyModeType::RobotEmergencyStop, "RobotEmergencyStop"},
                               {SafetyModeType::Fault, "Fault"}});
}

// Poweroff is both a real entry and the fallback, so the two extra checks below pass through the
// fallback path rather than through a name match.
TEST(ConfigStateEnumNames, JointStateType) {
  expectTable<JointStateType>({{JointStateType::Poweroff, "Poweroff"},
                               {JointStateType::Idle, "Idle"},
                               {JointStateType::Fault, "Fault"},
                               {JointStateType::Running, "Running"},
                               {JointStateType::Bootload, "Bootload"}});
  EXPECT_EQ(json("PowerOff").get<JointStateType>(), JointStateType::Poweroff);  // only by fallback
  EXPECT_EQ(json(static_cast<JointStateType>(1)), "Poweroff");                // 1 has no name
}

// Unknown is the fallback here and, as the last check confirms, also carries the value -1.
TEST(ConfigStateEnumNames, JointServoModeType) {
  expectTable<JointServoModeType>({{JointServoModeType::Unknown, "Unknown"},
                                   {JointServoModeType::Open, "Open"},
                                   {JointServoModeType::Current, "Current"},
                                   {JointServoModeType::Velocity, "Velocity"},
                                   {JointServoModeType::Position, "Position"},
                                   {JointServoModeType::Torque, "Torque"}});
  EXPECT_EQ(static_cast<int>(JointServoModeType::Unknown), -1);
}

}  // namespace
}  // namespace zarn::test::config_state_enum_names_test
