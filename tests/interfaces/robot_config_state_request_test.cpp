// RobotConfig and RobotState: requests byte for byte (records, maps, members without
// parameters) and the members that convert their results themselves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/client_fixture.h"
#include "zarn/common_interface/robot_config.h"
#include "zarn/common_interface/robot_state.h"

namespace zarn::test::robot_config_state_request_test {
namespace {

using common_interface::RobotConfig;
using common_interface::RobotSafetyParameterRange;
using common_interface::RobotState;
using common_interface::WObjectData;

// Each test gets the fixture's client and simulator, plus RobotConfig and RobotState objects taken
// from the robot1 interface.
class ConfigStateRequests : public ClientTest {
 protected:
  // The last request as sent, its id replaced by "ID".
  std::string lastRequest() const {
    // Needs at least one recorded request, so the call under test must have been sent before this
    // runs.
    const auto request = sim.requests().back();
    std::string raw = request.raw;
    // The id is matched as a quoted string property, and only its first occurrence is replaced.
    // With id 5f, for example, "id":"5f" becomes "id":"ID".
    const std::string id = "\"id\":\"" + request.id + "\"";
    const auto at = raw.find(id);
    // If the id text is not found, the raw request is returned unchanged, and the comparison then
    // fails with the real id visible.
    if (at != std::string::npos) raw.replace(at, id.size(), "\"id\":\"ID\"");
    return raw;
  }

  // Both objects come from the same robot1 interface, so their requests go out as
  // robot1.RobotConfig.* and robot1.RobotState.*.
  std::shared_ptr<RobotConfig> config = rpc->getRobotInterface("robot1")->getRobotConfig();
  std::shared_ptr<RobotState> state = rpc->getRobotInterface("robot1")->getRobotState();
};

// Joins n copies of item with commas and no trailing comma: repeat("x", 3) gives x,x,x, and n of 0
// gives an empty string.
std::string repeat(const std::string& item, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += (k ? "," : "") + item;
  return out;
}

// Builds the expected request with id, jsonrpc, method and params in that order. The params key is
// left out entirely when params is empty, so request("A") gives
// {"id":"ID","jsonrpc":"2.0","method":"robot1.A"}.
std::string request(const std::string& method, const std::string& params = "") {
  return R"({"id":"ID","jsonrpc":"2.0","method":"robot1.)" + method + "\"" +
         (params.empty() ? "" : R"(,"params":)" + params) + "}";
}

struct ExactCase {
  const char* name;
  const char* method;  // remote method after "robot1."
  // Takes both objects so that one table can cover RobotConfig and RobotState members.
  std::function<void(RobotConfig&, RobotState&)> call;
  std::string text;  // the whole request, id as "ID"
};

TEST_F(ConfigStateRequests, ByteExact) {
  // Default-constructed, so the expected request shows an empty attach_frame, two empty arrays and
  // remote_tool false.
  WObjectData emptyWobj;
  WObjectData wobj;
  wobj.remote_tool = true;
  wobj.attach_frame = "flange";
  // Given as integers and doubles; the expected text writes every element as a double, for example
  // -3 as -3.0.
  wobj.user_coord = {1, 0.5, 0, 0, 0, -3};
  wobj.obj_coord = {0.25};

  const std::string zeros4 = "[0.0,0.0,0.0,0.0]";
  // One entry of params for a default record: 16 keys, eight planes of four zeros, and
  // restrict_elbow as eight integer zeros.
  const std::string paramType =
      R"({"elbow_force":0.0,"elbow_speed":0.0,"joint_torque":[],"momentum":0.0,"planes":[)" + repeat(zeros4, 8) +
      R"(],"power":0.0,"qdmax":[],"qmax":[],"qmin":[],"restrict_elbow":[0,0,0,0,0,0,0,0],"stop_distance":0.0,)"
      R"("stop_time":0.0,"tcp_force":0.0,"tcp_speed":0.0,"tool_deviation":0.0,"tool_orientation":[0.0,0.0,0.0]})";
  // The whole params object for a default RobotSafetyParameterRange: 28 keys with 10 cubic
  // entries, 2 params entries, 3 tools and 8 trigger_planes. tp_3pe_for_handguide is the only
  // nonzero default, at 1.
  const std::string defaultSafety =
      R"({"parameters":{"allow_manual_high_speed":0,"crc32":0,"cubic":[)" +
      repeat(R"({"orig":[0.0,0.0,0.0,0.0,0.0,0.0],"restrict_elbow":0,"size":[0.0,0.0,0.0]})", 10) + R"(],"params":[)" +
      repeat(paramType, 2) +
      R"(],"safety_home":[],"safety_input_auto_safeguard_reset":0,"safety_input_auto_safeguard_stop":0,)"
      R"("safety_input_emergency_stop":0,"safety_input_handguide":0,"safety_input_operational_mode":0,)"
      R"("safety_input_reduced_mode":0,"safety_input_safeguard_reset":0,"safety_input_safeguard_stop":0,)"
      R"("safety_input_three_position_switch":0,"safety_output_emergency_stop":0,)"
      R"("safety_output_not_emergency_stop":0,"safety_output_not_reduced_mode":0,"safety_output_reduced_mode":0,)"
      R"("safety_output_robot_moving":0,"safety_output_robot_not_stopping":0,"safety_output_robot_steady":0,)"
      R"("safety_output_safe_home":0,"safety_output_safetyguard_stop":0,"tool_azimuth":0.0,"tool_inclination":0.0,)"
      R"("tools":[)" + repeat(zeros4, 3) + R"(],"tp_3pe_for_handguide":1,"trigger_planes":[)" +
      repeat(R"({"plane":[0.0,0.0,0.0,0.0],"restrict_elbow":0})", 8) + "]}}";

  // Every expected object lists its keys alphabetically, whatever order the call used. The
  // kinematics map is given as dtheta then da but must go out as da then dtheta, and
  // setSlowDownFraction sends fraction before level.
  const std::vector<ExactCase> cases = {
      {"work object with empty vectors and false", "RobotConfig.setWorkObjectData",
       [&](RobotConfig& c, RobotState&) { c.setWorkObjectData(emptyWobj); },
       request("RobotConfig.setWorkObjectData",
               R"({"wobj":{"attach_frame":"","obj_coord":[],"remote_tool":false,"user_coord":[]}})")},
      {"work object filled", "RobotConfig.setWorkObjectData",
       [&](RobotConfig& c, RobotState&) { c.setWorkObjectData(wobj); },
       request("RobotConfig.setWorkObjectData",
               R"({"wobj":{"attach_frame":"flange","obj_coord":[0.25],"remote_tool":true,)"
               R"("user_coord":[1.0,0.5,0.0,0.0,0.0,-3.0]}})")},
      {"empty kinematics map still sends param", "RobotConfig.setKinematicsCompensate",
       [](RobotConfig& c, RobotState&) { c.setKinematicsCompensate({}); },
       request("RobotConfig.setKinematicsCompensate", R"({"param":{}})")},
      {"kinematics map of two entries", "RobotConfig.setKinematicsCompensate",
       [](RobotConfig& c, RobotState&) { c.setKinematicsCompensate({{"dtheta", {}}, {"da", {0.1, 2}}}); },
       request("RobotConfig.setKinematicsCompensate", R"({"param":{"da":[0.1,2.0],"dtheta":[]}})")},
      {"default safety parameters", "RobotConfig.confirmSafetyParameters",
       [](RobotConfig& c, RobotState&) { c.confirmSafetyParameters(RobotSafetyParameterRange()); },
       request("RobotConfig.confirmSafetyParameters", defaultSafety)},
      {"int and double", "RobotConfig.setSlowDownFraction",
       [](RobotConfig& c, RobotState&) { c.setSlowDownFraction(1, 0.5); },
       request("RobotConfig.setSlowDownFraction", R"({"fraction":0.5,"level":1})")},
      {"payload keys", "RobotConfig.setToolInertial",
       [](RobotConfig& c, RobotState&) { c.setToolInertial(2, {0, 0, 0.1}, {}); },
       request("RobotConfig.setToolInertial", R"({"com":[0.0,0.0,0.1],"inertial":[],"m":2.0})")},
      {"no parameters", "RobotConfig.disableAxisGroup", [](RobotConfig& c, RobotState&) { c.disableAxisGroup(); },
       request("RobotConfig.disableAxisGroup")},
      {"own conversion, no parameters", "RobotConfig.getFirmwareUpdateProcess",
       [](RobotConfig& c, RobotState&) { c.getFirmwareUpdateProcess(); },
       request("RobotConfig.getFirmwareUpdateProcess")},
      {"own conversion, no parameters", "RobotConfig.getSafeguardStopType",
       [](RobotConfig& c, RobotState&) { c.getSafeguardStopType(); }, request("RobotConfig.getSafeguardStopType")},
      {"own conversion, no parameters", "RobotState.getJointState",
       [](RobotConfig&, RobotState& s) { s.getJointState(); }, request("RobotState.getJointState")},
      {"own conversion, no parameters", "RobotState.getRobotModeType",
       [](RobotConfig&, RobotState& s) { s.getRobotModeType(); }, request("RobotState.getRobotModeType")},
      {"steps as an integer", "RobotState.getJointPositionsHistory",
       [](RobotConfig&, RobotState& s) { s.getJointPositionsHistory(10); },
       request("RobotState.getJointPositionsHistory", R"({"steps":10})")},
  };
  // Each request case runs in turn and is then compared with its expected text.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.method);
    // A null reply is registered so that every call gets an answer and returns.
    sim.reply(std::string("robot1.") + c.method, nullptr);  // the reply does not matter here
    // Exception-free mode keeps a failed conversion of the null reply from throwing, so the loop
    // always reaches the comparison.
    rpc->setExceptionFree(true);
    c.call(*config, *state);
    // Switched off again after each call so that the next case starts from the default mode.
    rpc->setExceptionFree(false);
    EXPECT_EQ(lastRequest(), c.text);
  }
}

// Members and safety values that must keep their JSON kind.
TEST_F(ConfigStateRequests, SafetyParameterValues) {
  // The fields set below test the edges: the largest unsigned values, a negative entry, a
  // seven-joint list, floats, and two fields that must not be sent.
  RobotSafetyParameterRange p;
  p.crc32 = 4294967295u;
  p.safety_output_safetyguard_stop = 4294967295u;
  // Index 7 is the last of the eight restrict_elbow entries, and -1 must stay negative.
  p.params[0].restrict_elbow[7] = -1;
  p.params[1].qmin = {0.1f, 0, 0, 0, 0, 0, 0};  // seven joints: nothing padded or cut
  // These two fields exist on the record but are not among the 16 keys of a params entry, so
  // setting them must change nothing on the wire.
  p.params[1].reduced_entry_time = 5;           // not part of the document
  p.params[1].reduced_entry_distance = 6;
  p.tools[2][3] = 0.1f;
  // The reply is the largest 32-bit unsigned value, so the returned checksum also shows that it is
  // not narrowed on the way back.
  sim.reply("robot1.RobotConfig.calcSafetyParametersCheckSum", 4294967295u);
  EXPECT_EQ(config->calcSafetyParametersCheckSum(p), 4294967295u);

  const std::string raw = sim.requests().back().raw;
  // Parsed so that the structure can be checked; the checks on the raw text below pin down how
  // numbers are actually written.
  const json sent = json::parse(raw)["params"]["parameters"];
  // Checks the raw text so that the digits must appear as an unsigned integer followed by the next
  // key, not as -1 or a float.
  EXPECT_NE(raw.find(R"("crc32":4294967295,)"), std::string::npos) << raw;
  EXPECT_NE(raw.find(R"("safety_output_safetyguard_stop":4294967295,)"), std::string::npos) << raw;
  EXPECT_EQ(sent["params"][0]["restrict_elbow"][7], -1);
  EXPECT_EQ(sent["params"][1]["qmin"].size(), 7u);
  // 0.1f widened to double prints as 0.10000000149011612, which shows the float is written at
  // double precision without rounding.
  EXPECT_NE(raw.find(R"("qmin":[0.10000000149011612,0.0,)"), std::string::npos) << raw;
  EXPECT_EQ(sent["tools"][2].dump(), "[0.0,0.0,0.0,0.10000000149011612]");
  // 28 keys, the same count as the default document, so filled values add no keys.
  EXPECT_EQ(sent.size(), 28u);
  // Still 16 keys, as in paramType, so the two reduced_entry fields are not added.
  EXPECT_EQ(sent["params"][1].size(), 16u);
  EXPECT_EQ(raw.find("reduced_entry"), std::string::npos) << raw;
}

// The six members with a conversion of their own, read back as plain values.
struct OwnConversion {
  // Full remote name used when registering replies for this member.
  const char* method;
  std::function<json(RobotConfig&, RobotState&)> call;
  json fallback;  // returned after a failure in exception-free mode
};

// Casts each enum value to int so that a list of states can be compared with a plain JSON array of
// numbers.
template <typename E>
json ints(const std::vector<E>& values) {
  json out = json::array();
  for (E v : values) out.push_back(static_cast<int>(v));
  return out;
}

// An unmatched reply also gives 0 here, the same value as the fallback.
const OwnConversion kSafeguardStopType{
    "robot1.RobotConfig.getSafeguardStopType",
    [](RobotConfig& c, RobotState&) { return json(static_cast<int>(c.getSafeguardStopType())); }, 0};
const OwnConversion kFirmwareUpdateProcess{
    "robot1.RobotConfig.getFirmwareUpdateProcess",
    [](RobotConfig& c, RobotState&) { return json(c.getFirmwareUpdateProcess()); }, {"str", 0.0}};
// The fallback is six 2s, while a successful reply keeps the controller's own length.
const OwnConversion kJointState{"robot1.RobotState.getJointState",
                                [](RobotConfig&, RobotState& s) { return ints(s.getJointState()); },
                                {2, 2, 2, 2, 2, 2}};
// An unknown servo mode name maps to -1, the same value as each element of the fallback.
const OwnConversion kJointServoMode{"robot1.RobotState.getJointServoMode",
                                    [](RobotConfig&, RobotState& s) { return ints(s.getJointServoMode()); },
                                    {-1, -1, -1, -1, -1, -1}};
const OwnConversion kRobotModeType{
    "robot1.RobotState.getRobotModeType",
    [](RobotConfig&, RobotState& s) { return json(static_cast<int>(s.getRobotModeType())); }, -1};
const OwnConversion kSafetyModeType{
    "robot1.RobotState.getSafetyModeType",
    [](RobotConfig&, RobotState& s) { return json(static_cast<int>(s.getSafetyModeType())); }, 0};

// Holds a reference to one of the namespace-level OwnConversion constants, which live for the
// whole run.
struct ConversionCase {
  const OwnConversion& member;
  json reply;     // the reply's "result"
  json expected;  // the converted value, or null when the conversion fails (-14)
};

TEST_F(ConfigStateRequests, OwnConversions) {
  const json fails = nullptr;
  // Names must match exactly: SafeguedStop3PE gives 2, while the lowercase form and
  // SafeguardStop3PE give 0, as do numbers and null. The firmware reply must be an array of a
  // string and then a number. Extra elements are ignored, but a one-element array, a bare string,
  // swapped types or a numeric string all fail. Joint states keep the reply's length, and elements
  // that are not matching names become 0. A servo mode of Nope becomes -1. Maintaince gives 9 but
  // Maintenance gives -1, and fault in lowercase gives 0.
  const ConversionCase cases[] = {
      {kSafeguardStopType, "SafeguedStop3PE", 2},
      {kSafeguardStopType, "SafeguedStopOperational", 3},
      {kSafeguardStopType, "safeguedstop3pe", 0},
      {kSafeguardStopType, "SafeguardStop3PE", 0},
      {kSafeguardStopType, 2, 0},
      {kSafeguardStopType, nullptr, 0},
      {kFirmwareUpdateProcess, {"flashing", 50}, {"flashing", 50.0}},
      {kFirmwareUpdateProcess, {"done", 100.5, "extra"}, {"done", 100.5}},
      {kFirmwareUpdateProcess, {"x", true}, {"x", 1.0}},  // a boolean reads as a number
      {kFirmwareUpdateProcess, {"flashing"}, fails},
      {kFirmwareUpdateProcess, "flashing", fails},
      {kFirmwareUpdateProcess, {50, "flashing"}, fails},
      {kFirmwareUpdateProcess, {"flashing", "50"}, fails},
      {kJointState, {"Running", "Fault"}, {4, 3}},  // the controller's length, not six
      {kJointState, {"Bootload", "Idle", "Poweroff", "Running", "Fault", "Idle", "Idle"}, {5, 2, 0, 4, 3, 2, 2}},
      {kJointState, {"PowerOff", 3, nullptr, {"Idle"}}, {0, 0, 0, 0}},
      {kJointState, json::array(), json::array()},
      {kJointState, "Running", fails},
      {kJointState, {{"a", "Idle"}}, fails},
      {kJointServoMode, {"Position", "Nope", "Torque"}, {3, -1, 4}},
      {kJointServoMode, 3, fails},
      {kRobotModeType, "Maintaince", 9},
      {kRobotModeType, "Maintenance", -1},
      {kRobotModeType, 5, -1},
      {kRobotModeType, {"Running"}, -1},
      {kSafetyModeType, "Fault", 9},
      {kSafetyModeType, "fault", 0},
      {kSafetyModeType, 3, 0},
  };
  for (const auto& c : cases) {
    // The trace names the member and the reply so that a failing row can be identified.
    SCOPED_TRACE(std::string(c.member.method) + " " + c.reply.dump());
    // Exception-free: the member's own fallback.
    expectConversion(
        sim, *rpc, c.member.method, c.reply, [&] { return c.member.call(*config, *state); }, c.expected,
        c.member.fallback);
  }
}

// Error replies go through the typed call's mapping; the fallbacks are the members' own.
TEST_F(ConfigStateRequests, OwnConversionErrors) {
  // -32601 is the JSON-RPC code for method not found.
  sim.replyError("robot1.RobotState.getRobotModeType", -32601, "Method not found");
  // Keeps the exception thrown by the typed call so that its code and text can be checked.
  const auto e = kivoFailure([&] { state->getRobotModeType(); });
  // Controller code -32601 maps to -10.
  EXPECT_EQ(e.code(), -10);
  // The text is the full remote name, a dash, the controller's code (hence the double dash before
  // 32601), a colon and the message.
  EXPECT_STREQ(e.what(), "robot1.RobotState.getRobotModeType--32601: Method not found");
  // The client also stores the mapped code, readable through errorCode.
  EXPECT_EQ(rpc->errorCode(), -10);

  // Runs the same error through each of the six members with their own conversions.
  for (const OwnConversion* m : {&kSafeguardStopType, &kFirmwareUpdateProcess, &kJointState, &kJointServoMode,
                                 &kRobotModeType, &kSafetyModeType}) {
    SCOPED_TRACE(m->method);
    // -32050 lies in the server error range and maps to -13.
    sim.replyError(m->method, -32050, "busy");
    rpc->setExceptionFree(true);
    // In exception-free mode each member returns its own fallback instead of throwing.
    EXPECT_EQ(m->call(*config, *state), m->fallback);
    rpc->setExceptionFree(false);
    EXPECT_EQ(rpc->errorCode(), -13);
  }

  // A later success leaves the code of the last failure.
  sim.reply("robot1.RobotState.getRobotModeType", "Running");
  // The success is converted by name as usual.
  EXPECT_EQ(state->getRobotModeType(), common_interface::RobotModeType::Running);
  // Success does not reset errorCode, which still holds -13 from the last failure in the loop.
  EXPECT_EQ(rpc->errorCode(), -13);
}

}  // namespace
}  // namespace zarn::test::robot_config_state_request_test
