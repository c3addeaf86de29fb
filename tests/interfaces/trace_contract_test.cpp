// Contract of Trace, on a robot and on an external axis, then the level names, peek's own
// conversion and fallback, and interface objects without a client or a record.

#include <gtest/gtest.h>

#include <cstdint>

#include "support/contract.h"
#include "zarn/common_interface/force_control.h"
#include "zarn/common_interface/sync_move.h"
#include "zarn/common_interface/trace.h"

namespace zarn::test::trace_contract_test {
namespace {

using namespace contract;
using common_interface::KivoException;
using common_interface::RobotMsg;
using common_interface::Trace;
using common_interface::TraceImpl;
using common_interface::TraceLevel;

// Writes each message as a JSON object with the level as its enum's integer, so converted results
// compare directly with kPeekResult and the literal rows below, while the wire replies carry level
// names.
json messagesJson(const std::vector<RobotMsg>& messages) {
  json out = json::array();
  for (const auto& m : messages)
    out.push_back({{"timestamp", m.timestamp},
                   {"level", static_cast<int>(m.level)},
                   {"code", m.code},
                   {"source", m.source},
                   {"args", m.args}});
  return out;
}

// Controller reply for peek: levels arrive as names, and the second record tests the extremes,
// with the largest 64-bit timestamp, a negative code and an empty source and args list.
const json kPeekReply = json::parse(R"([
  {"timestamp": 5, "level": "INFO", "code": 7, "source": "robot1", "args": ["a", "b"]},
  {"timestamp": 18446744073709551615, "level": "ERROR", "code": -3, "source": "", "args": []}
])");
// The same two records after conversion: "INFO" becomes 3 and "ERROR" becomes 1, the same
// numbering as the level table in LevelsByNameAndExactRequests; the timestamp keeps all 64 bits.
const json kPeekResult = json::parse(R"([
  {"timestamp": 5, "level": 3, "code": 7, "source": "robot1", "args": ["a", "b"]},
  {"timestamp": 18446744073709551615, "level": 1, "code": -3, "source": "", "args": []}
])");
// Six identical INFO records from "src", passed as peek's sample value in its table row and again
// in the failure checks.
const json kPeekSample = messagesJson(std::vector<RobotMsg>(6, RobotMsg{0, TraceLevel::INFO, 0, "src", {}}));

// One row per Trace method: its name, its parameters with their kinds, a call built from the
// generated arguments (i, s, sv and u take the parameter's position), then the reply, the expected
// result and the sample. A level parameter is Custom with a fixed name because the call always
// passes that fixed TraceLevel, for example WARNING for alarm.
const std::vector<Case<Trace>>& traceCases() {
  // Built once on first use, so every caller and kListed share the same rows.
  static const std::vector<Case<Trace>> cases = {
      {"alarm", {{"level", Kind::Custom, "WARNING"}, {"code", Kind::Int}, {"args", Kind::Strings}},
       [](Trace& o) { return json(o.alarm(TraceLevel::WARNING, i(1), sv(2))); }, 5, 5, 0},
      {"popup",
       {{"level", Kind::Custom, "DEBUG"}, {"title", Kind::String}, {"msg", Kind::String}, {"mode", Kind::Int}},
       [](Trace& o) { return json(o.popup(TraceLevel::DEBUG, s(1), s(2), i(3))); }, 5, 5, 0},
      {"textmsg", {{"msg", Kind::String}}, [](Trace& o) { return json(o.textmsg(s(0))); }, 5, 5, 0},
      {"notify", {{"msg", Kind::String}}, [](Trace& o) { return json(o.notify(s(0))); }, 5, 5, 0},
      {"peek", {{"num", Kind::Uint}, {"last_time", Kind::Uint}},
       [](Trace& o) { return messagesJson(o.peek(u(0), u(1))); }, kPeekReply, kPeekResult, kPeekSample},
  };
  return cases;
}

// Its rows must name every method the header declares (remote_method_list_test).
const contract::Listed kListed("Trace", traceCases);

// Runs the same table twice, once on robot1's Trace with the "robot1.Trace." prefix and once on
// the axis Trace with "axis1.Trace."; only the robot pass gets the sample object.
TEST(TraceContract, EveryMethodOnRobotAndAxis) {
  sim::SimulatedController sim;
  // Without this axis, getTrace("axis1") could not be expected to return an object, which the
  // ASSERT_NE below checks.
  sim.setAxes({"axis1"});
  auto rpc = connectAndLogin(sim);
  auto sample = makeSampleObject<Trace, TraceImpl>();
  {
    SCOPED_TRACE("robot");
    run(sim, *rpc, *rpc->getRobotInterface("robot1")->getTrace(), "robot1.Trace.", traceCases(), sample.get());
  }
  {
    SCOPED_TRACE("axis");
    auto axis = rpc->getTrace("axis1");
    ASSERT_NE(axis, nullptr);
    run(sim, *rpc, *axis, "axis1.Trace.", traceCases());
  }
}

TEST(TraceContract, LevelsByNameAndExactRequests) {
  sim::SimulatedController sim;
  sim.setAxes({"axis1"});
  auto rpc = connectAndLogin(sim);
  auto trace = rpc->getRobotInterface("robot1")->getTrace();

  // A level outside the enum goes out as the first name, "FATAL".
  const std::pair<int, const char*> levels[] = {{0, "FATAL"}, {1, "ERROR"},  {2, "WARNING"}, {3, "INFO"},
                                                {4, "DEBUG"}, {5, "FATAL"}, {-1, "FATAL"}};
  for (const auto& [level, name] : levels) {
    SCOPED_TRACE(level);
    // Each call is scripted just before it is made; requests().back() is then the request that
    // call sent.
    sim.reply("robot1.Trace.popup", 0);
    trace->popup(static_cast<TraceLevel>(level), "t", "m", 0);
    EXPECT_EQ(sim.requests().back().params.at("level"), name);
    sim.reply("robot1.Trace.alarm", 0);
    trace->alarm(static_cast<TraceLevel>(level), 0, {});
    EXPECT_EQ(sim.requests().back().params.at("level"), name);
  }

  // The expected params list their keys in alphabetical order (args, code, level), and the
  // negative code stays signed.
  sim.reply("robot1.Trace.alarm", 0);
  trace->alarm(TraceLevel::ERROR, -5, {});
  auto request = sim.requests().back();
  EXPECT_EQ(request.raw, requestText(request, "robot1.Trace.alarm", R"({"args":[],"code":-5,"level":"ERROR"})"));

  // 64-bit values stay unsigned: at and above 2^63 they must not turn negative.
  sim.reply("robot1.Trace.peek", json::array());
  // 9223372036854775813 is 2^63 + 5, just past the signed 64-bit range.
  EXPECT_TRUE(trace->peek(3, 9223372036854775813ull).empty());
  request = sim.requests().back();
  EXPECT_EQ(request.raw, requestText(request, "robot1.Trace.peek", R"({"last_time":9223372036854775813,"num":3})"));

  auto axis = rpc->getTrace("axis1");
  ASSERT_NE(axis, nullptr);
  sim.reply("axis1.Trace.notify", 0);
  axis->notify("hello");
  request = sim.requests().back();
  EXPECT_EQ(request.raw, requestText(request, "axis1.Trace.notify", R"({"msg":"hello"})"));
  expectAllScriptsUsed(sim);
}

TEST(TraceContract, PeekKeepsEveryElementAndMarksMalformedOnes) {
  sim::SimulatedController sim;
  auto rpc = connectAndLogin(sim);
  auto trace = rpc->getRobotInterface("robot1")->getTrace();

  // Three records whatever "num" asked for; the second lacks "args", the third is no object.
  sim.reply("robot1.Trace.peek", json::parse(R"([
    {"timestamp": 5, "level": "INFO", "code": 7, "source": "s", "args": ["x"]},
    {"timestamp": 6, "level": "WARNING", "code": 8, "source": "t"},
    42
  ])"));
  // Asking for one record still returns all three: the size check shows peek does not cut the list
  // down to "num".
  const auto messages = trace->peek(1, 0);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messagesJson({messages[0]}), json::parse(R"([{"timestamp":5,"level":3,"code":7,"source":"s","args":["x"]}])"));
  // The record without "args" keeps the timestamp, level and source it had, gets empty args, and
  // its code 8 is replaced by -1.
  EXPECT_EQ(messagesJson({messages[1]}), json::parse(R"([{"timestamp":6,"level":2,"code":-1,"source":"t","args":[]}])"));
  // Nothing was read from the third: its fields are the defaults, code marked -1.
  EXPECT_EQ(messagesJson({messages[2]}), json::parse(R"([{"timestamp":0,"level":0,"code":-1,"source":"","args":[]}])"));
  expectAllScriptsUsed(sim);
}

// A JSON-RPC error -32601 maps to -10, and any reply that is not an array of records, whether an
// object, a number or unparsable text, maps to -14.
TEST(TraceContract, PeekFailuresMapLikeEveryCall) {
  sim::SimulatedController sim;
  auto rpc = connectAndLogin(sim);
  auto trace = rpc->getRobotInterface("robot1")->getTrace();

  struct Failure {
    const char* name;
    std::vector<sim::Step> steps;
    int code;
  };
  const Failure failures[] = {
      {"method not found", {sim::error(-32601, "Method not found")}, -10},
      {"result is an object", {sim::result(json::object())}, -14},
      {"result is a number", {sim::result(3)}, -14},
      {"reply is not JSON", {sim::text("{nope")}, -14},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    // Each failure is scripted inside the check, then peek(6, 0) is called, and kPeekSample is
    // passed alongside, as in the contract table.
    expectFailure(
        *rpc, "robot1.Trace.peek", f.code, [&] { sim.script("robot1.Trace.peek", f.steps); },
        [&] { return messagesJson(trace->peek(6, 0)); }, kPeekSample);
  }
  expectAllScriptsUsed(sim);
}

// Objects made without a record, and objects that outlive the client that made them, fail
// with KivoException instead of touching missing or freed state.
TEST(TraceContract, ObjectsWithoutRecordOrClientFailCleanly) {
  // Default-constructed objects that belong to no client.
  common_interface::ForceControl force;
  common_interface::SyncMove sync;
  Trace trace;
  expectEachFailsWithoutRecord({
      [&] { force.fcEnable(); },       [&] { force.getDynamicModel(); }, [&] { sync.frameDeleteAll(); },
      [&] { sync.frameGetChildren("f"); }, [&] { trace.notify("m"); },     [&] { trace.peek(1, 0); },
  });

  sim::SimulatedController sim;
  sim.setAxes({"axis1"});
  auto rpc = connectAndLogin(sim);
  auto robot = rpc->getRobotInterface("robot1");
  auto heldForce = robot->getForceControl();
  auto heldSync = rpc->getSyncMove("axis1");
  auto heldTrace = robot->getTrace();
  // Dropping the robot interface and the client leaves the three held objects as the only owners
  // of their handles.
  robot.reset();
  rpc.reset();
  EXPECT_THROW(heldForce->isFcEnabled(), KivoException);
  EXPECT_THROW(heldSync->frameDeleteAll(), KivoException);
  EXPECT_THROW(heldTrace->peek(1, 0), KivoException);
}

}  // namespace
}  // namespace zarn::test::trace_contract_test
