// RuntimeMachine: every method against the contract table, the exact request bytes of the
// members with unusual keys or kinds, the tuple results with their own fallbacks, and the
// reading of runtime state names.

#include <gtest/gtest.h>

#include <functional>

#include "support/contract.h"
#include "zarn/common_interface/kivo_api.h"
#include "zarn/common_interface/runtime_machine.h"

namespace zarn::test::runtime_machine_contract_test {
namespace {

using common_interface::RuntimeMachine;
using common_interface::RuntimeMachineImpl;
using common_interface::RuntimeState;
using contract::Case;
using contract::Kind;
using R = RuntimeMachine;

// Fallback of getTriggInterrupts: six int zeros, though the contract reply has only two entries.
const json kSixInts = std::vector<int>(6, 0);
// Plan-context fallback: line numbers 0 and 0 with a text, in the same three-element shape as a
// converted reply.
const json kPlanSample = json::array({0, 0, "str"});  // plain "str", no quotation marks
// getExecutionStatus fallback: two texts.
const json kStatusSample = json::array({"str", "str"});
// getExecutionStatus1 fallback: two texts, then the int 1.
const json kStatus1Sample = json::array({"str", "str", 1});
// getPreloadProgram's fallback, kept as quoted text.
const std::string kQuoted = "\"str\"";

// The table is a function-local static, so it is built once and the returned reference stays valid
// for every later caller.
const std::vector<Case<R>>& cases() {
  using namespace contract;
  // Most methods return the controller's int result.
  const auto intCase = [](const char* method, std::vector<Param> params, std::function<int(R&)> fn) {
    // Wraps an int-returning call as a row: the controller replies 7, the call must return 7, and
    // the fallback is 0.
    return Case<R>{method, std::move(params), [fn](R& o) { return json(fn(o)); }, 7, 7, 0};
  };
  // Non-int rows set their own values. getPlanContext drops the fourth reply entry, and
  // getAdvancePlanContext expects 3.9 to become 3. getExecutionStatus keeps two of three texts,
  // and getExecutionStatus1 expects true to become 1.
  static const std::vector<Case<R>> kCases = {
      // Tasks.
      intCase("newTask", {{"daemon", Kind::Bool}}, [](R& o) { return o.newTask(b(0)); }),
      intCase("deleteTask", {{"tid", Kind::Int}}, [](R& o) { return o.deleteTask(i(0)); }),
      intCase("detachTask", {{"tid", Kind::Int}}, [](R& o) { return o.detachTask(i(0)); }),
      {"isTaskAlive", {{"tid", Kind::Int}}, [](R& o) { return json(o.isTaskAlive(i(0))); }, false, false, true},
      intCase("switchTask", {{"tid", Kind::Int}}, [](R& o) { return o.switchTask(i(0)); }),
      intCase("getTaskQueueSize", {{"tid", Kind::Int}}, [](R& o) { return o.getTaskQueueSize(i(0)); }),
      // Program pointers.
      intCase("getMainPtr", {{"tid", Kind::Int}}, [](R& o) { return o.getMainPtr(i(0)); }),
      intCase("getAdvancePtr", {{"tid", Kind::Int}}, [](R& o) { return o.getAdvancePtr(i(0)); }),
      intCase("getInterpPtr", {{"tid", Kind::Int}}, [](R& o) { return o.getInterpPtr(i(0)); }),
      // Plan context and jumps.
      {"getPlanContext", {{"tid", Kind::Int}}, [](R& o) { return json(o.getPlanContext(i(0))); },
       json::parse(R"([7, 12, "ctx", "extra"])"), json::parse(R"([7, 12, "ctx"])"), kPlanSample},
      {"getAdvancePlanContext", {{"tid", Kind::Int}}, [](R& o) { return json(o.getAdvancePlanContext(i(0))); },
       json::parse(R"([-1, 3.9, ""])"), json::parse(R"([-1, 3, ""])"), kPlanSample},
      intCase("setPlanContext", {{"tid", Kind::Int}, {"lineno", Kind::Int}, {"comment", Kind::String}},
              [](R& o) { return o.setPlanContext(i(0), i(1), s(2)); }),
      // The label text travels under "lineno".
      intCase("setLabel", {{"tid", Kind::Int}, {"lineno", Kind::String}}, [](R& o) { return o.setLabel(i(0), s(1)); }),
      intCase("gotoLine", {{"lineno", Kind::Int}}, [](R& o) { return o.gotoLine(i(0)); }),
      intCase("nop", {}, [](R& o) { return o.nop(); }),
      // Programs.
      intCase("loadProgram", {{"program", Kind::String}}, [](R& o) { return o.loadProgram(s(0)); }),
      intCase("preloadProgram", {{"index", Kind::Int}, {"program", Kind::String}},
              [](R& o) { return o.preloadProgram(i(0), s(1)); }),
      {"getPreloadProgram", {{"index", Kind::Int}}, [](R& o) { return json(o.getPreloadProgram(i(0))); }, "prog",
       "prog", kQuoted},
      intCase("clearPreloadPrograms", {}, [](R& o) { return o.clearPreloadPrograms(); }),
      intCase("runProgram", {}, [](R& o) { return o.runProgram(); }),
      // Run control.
      intCase("start", {}, [](R& o) { return o.start(); }),
      intCase("stop", {}, [](R& o) { return o.stop(); }),
      intCase("abort", {}, [](R& o) { return o.abort(); }),
      intCase("pause", {}, [](R& o) { return o.pause(); }),
      intCase("step", {}, [](R& o) { return o.step(); }),
      intCase("resume", {}, [](R& o) { return o.resume(); }),
      intCase("arbitraryResume", {}, [](R& o) { return o.arbitraryResume(); }),
      intCase("setResumeWait", {{"wait", Kind::Bool}}, [](R& o) { return o.setResumeWait(b(0)); }),
      // State.
      {"getStatus", {}, [](R& o) { return json(o.getStatus()); }, "Paused", "Paused", "Stopped"},
      {"getRuntimeState", {}, [](R& o) { return json(o.getRuntimeState()); }, "Aborting", "Aborting", "Stopped"},
      {"getExecutionStatus", {}, [](R& o) { return json(o.getExecutionStatus()); },
       json::parse(R"(["moveJoint", "FINISHED", "more"])"), json::parse(R"(["moveJoint", "FINISHED"])"),
       kStatusSample},
      {"getExecutionStatus1", {}, [](R& o) { return json(o.getExecutionStatus1()); },
       json::parse(R"(["moveLine", "RUNNING", true])"), json::parse(R"(["moveLine", "RUNNING", 1])"),
       kStatus1Sample},
      // Critical sections.
      intCase("enterCritical", {{"timeout", Kind::Double}}, [](R& o) { return o.enterCritical(d(0)); }),
      intCase("exitCritical", {}, [](R& o) { return o.exitCritical(); }),
      // Break points.
      intCase("setBreakPoint", {{"lineno", Kind::Int}}, [](R& o) { return o.setBreakPoint(i(0)); }),
      intCase("removeBreakPoint", {{"lineno", Kind::Int}}, [](R& o) { return o.removeBreakPoint(i(0)); }),
      intCase("clearBreakPoints", {}, [](R& o) { return o.clearBreakPoints(); }),
      // Timers.
      intCase("timerStart", {{"name", Kind::String}}, [](R& o) { return o.timerStart(s(0)); }),
      intCase("timerStop", {{"name", Kind::String}}, [](R& o) { return o.timerStop(s(0)); }),
      intCase("timerReset", {{"name", Kind::String}}, [](R& o) { return o.timerReset(s(0)); }),
      intCase("timerDelete", {{"name", Kind::String}}, [](R& o) { return o.timerDelete(s(0)); }),
      {"getTimer", {{"name", Kind::String}}, [](R& o) { return json(o.getTimer(s(0))); }, 2.5, 2.5, 0.0},
      // Triggers.
      intCase("triggBegin", {{"distance", Kind::Double}, {"delay", Kind::Double}},
              [](R& o) { return o.triggBegin(d(0), d(1)); }),
      intCase("triggEnd", {}, [](R& o) { return o.triggEnd(); }),
      intCase("triggInterrupt", {{"distance", Kind::Double}, {"delay", Kind::Double}},
              [](R& o) { return o.triggInterrupt(d(0), d(1)); }),
      {"getTriggInterrupts", {}, [](R& o) { return json(o.getTriggInterrupts()); }, json::parse("[4, -1]"),
       json::parse("[4, -1]"), kSixInts},
  };
  // Every RuntimeMachine method appears once in this table.
  return kCases;
}

// Its rows must name every method the header declares (remote_method_list_test).
const contract::Listed kListed("RuntimeMachine", cases);

TEST(RuntimeMachineContract, EveryMethod) {
  // Uses its own simulated controller rather than the fixture.
  sim::SimulatedController sim;
  auto rpc = connectAndLogin(sim);
  auto runtime = rpc->getRuntimeMachine();
  ASSERT_TRUE(runtime);
  // Two calls must hand back the same object.
  EXPECT_EQ(runtime, rpc->getRuntimeMachine());
  // Builds the sample object with an empty string argument; run receives it next to the rows.
  auto sample = contract::makeSampleObject<R, RuntimeMachineImpl>("");
  // The prefix has no robot name, so remote names read e.g. "RuntimeMachine.start".
  contract::run(sim, *rpc, *runtime, "RuntimeMachine.", cases(), sample.get());
}

// A default-constructed RuntimeMachine has no record behind it.
TEST(RuntimeMachineContract, ObjectWithoutRecordFails) {
  RuntimeMachine bare;
  // The three calls cover an int result, a tuple result without parameters and a tuple result with
  // one parameter. Each call must fail on its own.
  expectEachFailsWithoutRecord(
      {[&] { bare.start(); }, [&] { bare.getExecutionStatus1(); }, [&] { bare.getPlanContext(1); }});
}

// Fixture with a controller and a logged-in client.
class RuntimeMachineCalls : public ClientTest {
 protected:
  // Initialised after the ClientTest base, so rpc already exists when this runs.
  std::shared_ptr<RuntimeMachine> runtime = rpc->getRuntimeMachine();
};

// Checks the exact request text for members whose keys or kinds are unusual.
TEST_F(RuntimeMachineCalls, RequestsByteExact) {
  // Each row gives the remote method, the call, the scripted reply and the expected parameter
  // text. Keys come out in alphabetical order, e.g. setLabel(3, "L10") gives
  // {"lineno":"L10","tid":3}. Int arguments to Double keys go out as doubles, so triggBegin(0.1,
  // 2) sends "delay":2.0. An empty text means start sends no parameters.
  expectExactRequests<R>(sim, *runtime, "RuntimeMachine.", {
      {"setLabel", [](R& o) { EXPECT_EQ(o.setLabel(3, "L10"), 0); }, 0, R"({"lineno":"L10","tid":3})"},
      {"setPlanContext", [](R& o) { o.setPlanContext(1, 12, "here"); }, 0, R"({"comment":"here","lineno":12,"tid":1})"},
      {"triggBegin", [](R& o) { o.triggBegin(0.1, 2); }, 0, R"({"delay":2.0,"distance":0.1})"},
      {"newTask", [](R& o) { o.newTask(false); }, 4, R"({"daemon":false})"},
      {"enterCritical", [](R& o) { o.enterCritical(5); }, 0, R"({"timeout":5.0})"},
      {"start", [](R& o) { o.start(); }, 0, ""},
      {"getExecutionStatus", [](R& o) { o.getExecutionStatus(); }, json::parse(R"(["a", "b"])"), ""},
      {"getPlanContext", [](R& o) { o.getPlanContext(-1); }, json::parse(R"([0, 0, ""])"), R"({"tid":-1})"},
  });
}

// Tuple results of the wrong shape fail with -14 and a text headed by the remote name; in
// exception-free mode they return their own fallback.
TEST_F(RuntimeMachineCalls, TupleResults) {
  using Fn = std::function<json(R&)>;
  // Each wrapper turns the typed result into json, so one row shape covers all four methods.
  const Fn status = [](R& o) { return json(o.getExecutionStatus()); };
  const Fn status1 = [](R& o) { return json(o.getExecutionStatus1()); };
  const Fn plan = [](R& o) { return json(o.getPlanContext(2)); };
  const Fn advance = [](R& o) { return json(o.getAdvancePlanContext(2)); };
  // One conversion case: its label, the method name, the call, the scripted reply, the expected
  // result and the fallback.
  struct Row {
    const char* what;
    const char* method;
    // Points at one of the four wrappers above, which outlive the table.
    const Fn* call;
    json reply;
    json expected;  // null: the conversion fails
    json fallback;
  };
  // Extra entries are dropped, but too few entries, wrong types or a null text fail. Floats are
  // cut toward zero, so -2.9 gives -2, and false gives 0. The value 1e300 lies beyond the int
  // range and fails.
  const Row rows[] = {
      {"status of three texts", "getExecutionStatus", &status, json::parse(R"(["a", "b", "c"])"),
       json::parse(R"(["a", "b"])"), kStatusSample},
      {"status of one text", "getExecutionStatus", &status, json::parse(R"(["a"])"), nullptr, kStatusSample},
      {"status as a string", "getExecutionStatus", &status, "a", nullptr, kStatusSample},
      {"status with a number", "getExecutionStatus", &status, json::parse(R"([1, "b"])"), nullptr, kStatusSample},
      {"status1 with false", "getExecutionStatus1", &status1, json::parse(R"(["a", "b", false])"),
       json::parse(R"(["a", "b", 0])"), kStatus1Sample},
      {"status1 with a float", "getExecutionStatus1", &status1, json::parse(R"(["a", "b", -2.9])"),
       json::parse(R"(["a", "b", -2])"), kStatus1Sample},
      {"status1 with a text", "getExecutionStatus1", &status1, json::parse(R"(["a", "b", "c"])"), nullptr,
       kStatus1Sample},
      {"status1 with a huge float", "getExecutionStatus1", &status1, json::parse(R"(["a", "b", 1e300])"), nullptr,
       kStatus1Sample},
      {"plan of two", "getPlanContext", &plan, json::parse("[7, 12]"), nullptr, kPlanSample},
      {"plan with a null text", "getPlanContext", &plan, json::parse("[7, 12, null]"), nullptr, kPlanSample},
      {"advance plan as an object", "getAdvancePlanContext", &advance, json::parse(R"({"a": 1})"), nullptr,
       kPlanSample},
  };
  // Runs each row on its own; the trace label names the row in any failure.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Scripts the reply under the full remote name, e.g. "RuntimeMachine.getExecutionStatus", then
    // calls through the fixture's object. The result must match expected, or the call must fail
    // when expected is null, with the fallback as the exception-free result.
    expectConversion(
        sim, *rpc, std::string("RuntimeMachine.") + row.method, row.reply, [&] { return (*row.call)(*runtime); },
        row.expected, row.fallback);
  }
}

// Maps each reply of getRuntimeState to the RuntimeState it must read as.
TEST_F(RuntimeMachineCalls, StateNames) {
  // Seven names map to their own state. The last four rows ("Stepping", "Halted", the number 6 and
  // null) all read as Running.
  const std::pair<json, RuntimeState> rows[] = {
      {"Running", RuntimeState::Running},   {"Retracting", RuntimeState::Retracting},
      {"Pausing", RuntimeState::Pausing},   {"Paused", RuntimeState::Paused},
      {"Stopping", RuntimeState::Stopping}, {"Stopped", RuntimeState::Stopped},
      {"Aborting", RuntimeState::Aborting},
      // No name for Stepping; unknown names and non-texts read as the first entry.
      {"Stepping", RuntimeState::Running},  {"Halted", RuntimeState::Running},
      {6, RuntimeState::Running},           {nullptr, RuntimeState::Running},
  };
  // Each row replaces the scripted reply before the call, so one fixture serves every row.
  for (const auto& [reply, state] : rows) {
    SCOPED_TRACE(reply.dump());
    sim.reply("RuntimeMachine.getRuntimeState", reply);
    EXPECT_EQ(runtime->getRuntimeState(), state);
  }
}

}  // namespace
}  // namespace zarn::test::runtime_machine_contract_test
