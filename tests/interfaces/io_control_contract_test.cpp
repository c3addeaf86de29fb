// IoControl: every method against the simulated controller, then the requests and
// conversions that the table cannot show.

#include "support/contract.h"
#include "zarn/common_interface/io_control.h"

namespace zarn::test::io_control_contract_test {
namespace {

using common_interface::IoControl;
using common_interface::IoControlImpl;
using common_interface::KivoException;
using common_interface::StandardInputAction;
using common_interface::StandardOutputRunState;
using contract::b;
using contract::d;
using contract::i;
using contract::Kind;
using Case = contract::Case<IoControl>;

// Canned reply, expected conversion and sample value of each result type.
using Ret = contract::Reply;
// Integer results come back unchanged: a reply of 7 converts to 7, and 0 is the sample value.
const Ret kInt{7, 7, 0};
// This is 2^32 - 1, the largest uint32_t, so a mask with every bit set must survive the JSON round
// trip without being narrowed.
const Ret kMask{4294967295u, 4294967295u, 0};  // all 32 bits set keeps its value
const Ret kBool{false, false, true};           // false: the sample is true
// A reply of 2.5 is exactly representable, so it can be compared for equality after conversion.
const Ret kDouble{2.5, 2.5, 0.0};
// The shared number 8 reads back under its first name.
const Ret kRunstate{"RobotEmergencyStop", "InternalEmergencyStop", "None"};
// "GoHome" is an action's own wire name (value 2), so it reads back as itself; "Default" is the
// first action name, which is what a name without a value falls back to.
const Ret kAction{"GoHome", "GoHome", "Default"};

// Each case below is built through this pointer, so every row has the same shape: method name,
// parameter list, invoking lambda and result type.
const auto row = &contract::row<IoControl>;

// Most per-channel methods take the channel as their first argument, so this parameter is declared
// once and reused in every row.
const contract::Param kIndex{"index", Kind::Int};

// Enum arguments and the names they must go out as.
json runstateName(StandardOutputRunState s) { return json(s); }
const StandardOutputRunState kRobotEStop = StandardOutputRunState::RobotEmergencyStop;  // 8: "InternalEmergencyStop"
const StandardOutputRunState kSystemEStop = StandardOutputRunState::SystemEmergencyStop;  // 9: "ExternalEmergencyStop"
// PausedHigh (4) has a name of its own, so it goes out as "PausedHigh", unlike the two emergency
// stops above.
const StandardOutputRunState kPaused = StandardOutputRunState::PausedHigh;
const StandardInputAction kArbitrary = StandardInputAction::ArbitraryResumeProgram;  // no name: "Default"
// Value 16 is written as "xSlowDown2" with the lower-case x, which the exact-name check in the
// enum table relies on.
const StandardInputAction kSlowDown = StandardInputAction::xSlowDown2;

// Builds one contract row per IoControl method. In each lambda, the positions passed to i, b and d
// match the order of that row's parameter list. The same list feeds kListed and the EveryMethod
// test.
std::vector<Case> ioCases() {
  std::vector<Case> cases;
  // Methods without parameters.
  const std::pair<const char*, int (IoControl::*)()> ints[] = {
      {"getStandardDigitalInputNum", &IoControl::getStandardDigitalInputNum},
      {"getStandardDigitalOutputNum", &IoControl::getStandardDigitalOutputNum},
      {"getToolDigitalInputNum", &IoControl::getToolDigitalInputNum},
      {"getToolDigitalOutputNum", &IoControl::getToolDigitalOutputNum},
      {"getConfigurableDigitalInputNum", &IoControl::getConfigurableDigitalInputNum},
      {"getConfigurableDigitalOutputNum", &IoControl::getConfigurableDigitalOutputNum},
      {"getStandardAnalogInputNum", &IoControl::getStandardAnalogInputNum},
      {"getStandardAnalogOutputNum", &IoControl::getStandardAnalogOutputNum},
      {"getToolAnalogInputNum", &IoControl::getToolAnalogInputNum},
      {"getToolAnalogOutputNum", &IoControl::getToolAnalogOutputNum},
      {"getStaticLinkInputNum", &IoControl::getStaticLinkInputNum},
      {"getStaticLinkOutputNum", &IoControl::getStaticLinkOutputNum},
      {"getToolVoltageOutputDomain", &IoControl::getToolVoltageOutputDomain},
      {"setDigitalInputActionDefault", &IoControl::setDigitalInputActionDefault},
      {"setDigitalOutputRunstateDefault", &IoControl::setDigitalOutputRunstateDefault},
      {"setDigitalOutputAfterEStopDefault", &IoControl::setDigitalOutputAfterEStopDefault},
      {"setAnalogOutputAfterEStopDefault", &IoControl::setAnalogOutputAfterEStopDefault},
      {"getEncDecoderType", &IoControl::getEncDecoderType},
      {"getEncTickCount", &IoControl::getEncTickCount},
      {"getHandleType", &IoControl::getHandleType},
  };
  // The structured binding is copied into the lambda with an init-capture (m = m) because C++17
  // lambdas cannot capture structured bindings directly. Capturing by reference would also leave
  // the lambda pointing at a loop variable that no longer exists.
  for (const auto& [name, m] : ints) cases.push_back(row(name, {}, [m = m](IoControl& o) { return json((o.*m)()); }, kInt));

  const std::pair<const char*, uint32_t (IoControl::*)()> masks[] = {
      {"getStandardDigitalInputs", &IoControl::getStandardDigitalInputs},
      {"getStandardDigitalOutputs", &IoControl::getStandardDigitalOutputs},
      {"getToolDigitalInputs", &IoControl::getToolDigitalInputs},
      {"getToolDigitalOutputs", &IoControl::getToolDigitalOutputs},
      {"getConfigurableDigitalInputs", &IoControl::getConfigurableDigitalInputs},
      {"getConfigurableDigitalOutputs", &IoControl::getConfigurableDigitalOutputs},
      {"getStaticLinkInputs", &IoControl::getStaticLinkInputs},
      {"getStaticLinkOutputs", &IoControl::getStaticLinkOutputs},
      {"getHandleIoStatus", &IoControl::getHandleIoStatus},
  };
  // Masks use kMask so that any conversion through a signed 32-bit int would lose the top bit and
  // fail the row.
  for (const auto& [name, m] : masks) cases.push_back(row(name, {}, [m = m](IoControl& o) { return json((o.*m)()); }, kMask));

  const std::pair<const char*, bool (IoControl::*)()> bools[] = {
      {"hasEncoderSensor", &IoControl::hasEncoderSensor},
      {"getToolButtonStatus", &IoControl::getToolButtonStatus},
  };
  // The bool sample is true and the canned reply is false, so a method that returned its sample
  // instead of the reply would be caught.
  for (const auto& [name, m] : bools) cases.push_back(row(name, {}, [m = m](IoControl& o) { return json((o.*m)()); }, kBool));

  // Reads of one channel by index.
  const std::pair<const char*, bool (IoControl::*)(int)> boolReads[] = {
      {"getStandardDigitalInput", &IoControl::getStandardDigitalInput},
      {"getStandardDigitalOutput", &IoControl::getStandardDigitalOutput},
      {"getToolDigitalInput", &IoControl::getToolDigitalInput},
      {"getToolDigitalOutput", &IoControl::getToolDigitalOutput},
      {"getConfigurableDigitalInput", &IoControl::getConfigurableDigitalInput},
      {"getConfigurableDigitalOutput", &IoControl::getConfigurableDigitalOutput},
      {"isToolIoInput", &IoControl::isToolIoInput},
  };
  // Every index read passes the argument at position 0, which matches the single "index" parameter
  // declared for the row.
  for (const auto& [name, m] : boolReads)
    cases.push_back(row(name, {kIndex}, [m = m](IoControl& o) { return json((o.*m)(i(0))); }, kBool));

  const std::pair<const char*, double (IoControl::*)(int)> doubleReads[] = {
      {"getStandardAnalogInput", &IoControl::getStandardAnalogInput},
      {"getStandardAnalogOutput", &IoControl::getStandardAnalogOutput},
      {"getToolAnalogInput", &IoControl::getToolAnalogInput},
      {"getToolAnalogOutput", &IoControl::getToolAnalogOutput},
  };
  for (const auto& [name, m] : doubleReads)
    cases.push_back(row(name, {kIndex}, [m = m](IoControl& o) { return json((o.*m)(i(0))); }, kDouble));

  const std::pair<const char*, int (IoControl::*)(int)> intReads[] = {
      {"getStandardAnalogInputDomain", &IoControl::getStandardAnalogInputDomain},
      {"getToolAnalogInputDomain", &IoControl::getToolAnalogInputDomain},
      {"getStandardAnalogOutputDomain", &IoControl::getStandardAnalogOutputDomain},
      {"getToolAnalogOutputDomain", &IoControl::getToolAnalogOutputDomain},
  };
  for (const auto& [name, m] : intReads)
    cases.push_back(row(name, {kIndex}, [m = m](IoControl& o) { return json((o.*m)(i(0))); }, kInt));

  const std::pair<const char*, StandardOutputRunState (IoControl::*)(int)> runstateReads[] = {
      {"getStandardDigitalOutputRunstate", &IoControl::getStandardDigitalOutputRunstate},
      {"getToolDigitalOutputRunstate", &IoControl::getToolDigitalOutputRunstate},
      {"getConfigurableDigitalOutputRunstate", &IoControl::getConfigurableDigitalOutputRunstate},
      {"getStandardAnalogOutputRunstate", &IoControl::getStandardAnalogOutputRunstate},
      {"getToolAnalogOutputRunstate", &IoControl::getToolAnalogOutputRunstate},
  };
  // All run-state reads share kRunstate, so each must map the alias "RobotEmergencyStop" to the
  // value whose written name is "InternalEmergencyStop".
  for (const auto& [name, m] : runstateReads)
    cases.push_back(row(name, {kIndex}, [m = m](IoControl& o) { return json((o.*m)(i(0))); }, kRunstate));

  const std::pair<const char*, StandardInputAction (IoControl::*)(int)> actionReads[] = {
      {"getStandardDigitalInputAction", &IoControl::getStandardDigitalInputAction},
      {"getToolDigitalInputAction", &IoControl::getToolDigitalInputAction},
      {"getConfigurableDigitalInputAction", &IoControl::getConfigurableDigitalInputAction},
  };
  for (const auto& [name, m] : actionReads)
    cases.push_back(row(name, {kIndex}, [m = m](IoControl& o) { return json((o.*m)(i(0))); }, kAction));

  // Writes.
  const std::pair<const char*, int (IoControl::*)(int, bool)> boolWrites[] = {
      {"setStandardDigitalOutput", &IoControl::setStandardDigitalOutput},
      {"setToolDigitalOutput", &IoControl::setToolDigitalOutput},
      {"setConfigurableDigitalOutput", &IoControl::setConfigurableDigitalOutput},
      {"setStandardDigitalOutputAfterEStop", &IoControl::setStandardDigitalOutputAfterEStop},
      {"setConfigurableDigitalOutputAfterEStop", &IoControl::setConfigurableDigitalOutputAfterEStop},
  };
  // The two arguments map to "index" (position 0) and "value" (position 1); every write returns an
  // int status checked against kInt.
  for (const auto& [name, m] : boolWrites)
    cases.push_back(row(name, {kIndex, {"value", Kind::Bool}},
                        [m = m](IoControl& o) { return json((o.*m)(i(0), b(1))); }, kInt));
  // This row is kept outside the table because its second parameter goes out as "input" rather
  // than "value".
  cases.push_back(row("setToolIoInput", {kIndex, {"input", Kind::Bool}},
                      [](IoControl& o) { return json(o.setToolIoInput(i(0), b(1))); }, kInt));

  const std::pair<const char*, int (IoControl::*)(int, bool, double)> pulses[] = {
      {"setStandardDigitalOutputPulse", &IoControl::setStandardDigitalOutputPulse},
      {"setToolDigitalOutputPulse", &IoControl::setToolDigitalOutputPulse},
      {"setConfigurableDigitalOutputPulse", &IoControl::setConfigurableDigitalOutputPulse},
  };
  // The duration is the third argument, at position 2, and is declared as a Double so whole
  // numbers are sent as floats.
  for (const auto& [name, m] : pulses)
    cases.push_back(row(name, {kIndex, {"value", Kind::Bool}, {"duration", Kind::Double}},
                        [m = m](IoControl& o) { return json((o.*m)(i(0), b(1), d(2))); }, kInt));

  const std::pair<const char*, int (IoControl::*)(int, double)> analogWrites[] = {
      {"setStandardAnalogOutput", &IoControl::setStandardAnalogOutput},
      {"setToolAnalogOutput", &IoControl::setToolAnalogOutput},
      {"setStandardAnalogOutputAfterEStop", &IoControl::setStandardAnalogOutputAfterEStop},
  };
  for (const auto& [name, m] : analogWrites)
    cases.push_back(row(name, {kIndex, {"value", Kind::Double}},
                        [m = m](IoControl& o) { return json((o.*m)(i(0), d(1))); }, kInt));

  const std::pair<const char*, int (IoControl::*)(int, int)> domainWrites[] = {
      {"setStandardAnalogInputDomain", &IoControl::setStandardAnalogInputDomain},
      {"setToolAnalogInputDomain", &IoControl::setToolAnalogInputDomain},
      {"setStandardAnalogOutputDomain", &IoControl::setStandardAnalogOutputDomain},
      {"setToolAnalogOutputDomain", &IoControl::setToolAnalogOutputDomain},
  };
  for (const auto& [name, m] : domainWrites)
    cases.push_back(row(name, {kIndex, {"domain", Kind::Int}},
                        [m = m](IoControl& o) { return json((o.*m)(i(0), i(1))); }, kInt));
  // The tool voltage domain has no channel, so its only parameter, "domain", sits at position 0.
  cases.push_back(row("setToolVoltageOutputDomain", {{"domain", Kind::Int}},
                      [](IoControl& o) { return json(o.setToolVoltageOutputDomain(i(0))); }, kInt));

  // Run states and actions go out by name: the shared numbers under their first name, a
  // value without a name as the table's first name.
  const std::tuple<const char*, int (IoControl::*)(int, StandardOutputRunState), StandardOutputRunState>
      runstateWrites[] = {
          {"setStandardDigitalOutputRunstate", &IoControl::setStandardDigitalOutputRunstate, kRobotEStop},
          {"setToolDigitalOutputRunstate", &IoControl::setToolDigitalOutputRunstate, kRobotEStop},
          {"setConfigurableDigitalOutputRunstate", &IoControl::setConfigurableDigitalOutputRunstate, kSystemEStop},
          {"setStandardAnalogOutputRunstate", &IoControl::setStandardAnalogOutputRunstate, kPaused},
          {"setToolAnalogOutputRunstate", &IoControl::setToolAnalogOutputRunstate, kSystemEStop},
      };
  // The expected wire text comes from runstateName, so each row only checks that the enum reaches
  // the request under its serialized name. The EXPECT_EQ lines after the loop pin those names
  // down.
  for (const auto& [name, m, s] : runstateWrites)
    cases.push_back(row(name, {kIndex, {"runstate", Kind::Custom, runstateName(s)}},
                        [m = m, s = s](IoControl& o) { return json((o.*m)(i(0), s)); }, kInt));
  // These checks run inside whichever test calls ioCases, and they fail that test if the shared
  // value 8 ever serializes under a different name.
  EXPECT_EQ(runstateName(kRobotEStop), "InternalEmergencyStop");
  EXPECT_EQ(runstateName(kSystemEStop), "ExternalEmergencyStop");

  // The action rows state the sent name literally instead of deriving it. This way a value without
  // a name (ArbitraryResumeProgram) is checked to go out as "Default", the first name in the
  // table.
  const std::tuple<const char*, int (IoControl::*)(int, StandardInputAction), StandardInputAction, const char*>
      actionWrites[] = {
          {"setStandardDigitalInputAction", &IoControl::setStandardDigitalInputAction, kArbitrary, "Default"},
          {"setToolDigitalInputAction", &IoControl::setToolDigitalInputAction, kSlowDown, "xSlowDown2"},
          {"setConfigurableDigitalInputAction", &IoControl::setConfigurableDigitalInputAction,
           StandardInputAction::PowerOn, "PowerOn"},
      };
  // The sent text is the fourth tuple element, while the lambda passes the enum value a; the
  // contract run compares the two.
  for (const auto& [name, m, a, sent] : actionWrites)
    cases.push_back(row(name, {kIndex, {"action", Kind::Custom, sent}},
                        [m = m, a = a](IoControl& o) { return json((o.*m)(i(0), a)); }, kInt));

  // Encoder.
  cases.push_back(row("setEncDecoderType", {{"type", Kind::Int}, {"range_id", Kind::Int}},
                      [](IoControl& o) { return json(o.setEncDecoderType(i(0), i(1))); }, kInt));
  // The encoder rows each take a single integer at position 0, except setEncDecoderType, whose
  // "type" and "range_id" sit at positions 0 and 1.
  cases.push_back(row("setEncTickCount", {{"tick", Kind::Int}},
                      [](IoControl& o) { return json(o.setEncTickCount(i(0))); }, kInt));
  cases.push_back(row("unwindEncDeltaTickCount", {{"delta_count", Kind::Int}},
                      [](IoControl& o) { return json(o.unwindEncDeltaTickCount(i(0))); }, kInt));
  return cases;
}

// The fixture takes its connection and simulator from ClientTest, and adds the IoControl of
// "robot1" that every test below calls through.
class IoControlTest : public ClientTest {
 protected:
  // The handle is fetched once per test and bound to "robot1", which is why every remote name
  // below starts with "robot1.IoControl.".
  std::shared_ptr<IoControl> io = rpc->getRobotInterface("robot1")->getIoControl();
};

// Its rows must name every method the header declares (remote_method_list_test).
const contract::Listed kListed("IoControl", ioCases);

TEST_F(IoControlTest, EveryMethod) {
  const auto cases = ioCases();
  // The sample object is built from IoControlImpl and gives the contract run something to compare
  // sample values against.
  auto sample = contract::makeSampleObject<IoControl, IoControlImpl>();
  // The "robot1.IoControl." prefix is joined to each row's method name to form the remote name the
  // simulator matches.
  contract::run(sim, *rpc, *io, "robot1.IoControl.", cases, sample.get());
}

// Requests byte for byte: keys sorted, whole numbers as floats, no "params" without parameters.
TEST_F(IoControlTest, ExactRequests) {
  const struct {
    const char* method;
    std::function<void(IoControl&)> call;
    // When this is nullptr, requestText receives an empty string, meaning the request must carry
    // no "params" key at all.
    const char* params;  // the "params" text, nullptr for none
  } cases[] = {
      {"setStandardDigitalOutputPulse", [](IoControl& o) { o.setStandardDigitalOutputPulse(2, true, 0.5); },
       R"({"duration":0.5,"index":2,"value":true})"},
      {"setToolDigitalOutputPulse", [](IoControl& o) { o.setToolDigitalOutputPulse(-1, false, 2); },
       R"({"duration":2.0,"index":-1,"value":false})"},
      {"setStandardAnalogOutput", [](IoControl& o) { o.setStandardAnalogOutput(0, 5); },
       R"({"index":0,"value":5.0})"},
      {"setStandardDigitalOutput", [](IoControl& o) { o.setStandardDigitalOutput(1, false); },
       R"({"index":1,"value":false})"},
      {"setToolDigitalOutputRunstate",
       [](IoControl& o) { o.setToolDigitalOutputRunstate(3, StandardOutputRunState::InternalEmergencyStop); },
       R"({"index":3,"runstate":"InternalEmergencyStop"})"},
      {"setStandardDigitalInputAction",
       [](IoControl& o) { o.setStandardDigitalInputAction(0, StandardInputAction::ArbitraryResumeProgram); },
       R"({"action":"Default","index":0})"},
      {"getStandardDigitalInputs", [](IoControl& o) { o.getStandardDigitalInputs(); }, nullptr},
  };
  // Each case replies 0 before calling, so the call returns normally and its request is the latest
  // one the simulator recorded.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    const std::string name = std::string("robot1.IoControl.") + c.method;
    sim.reply(name, 0);
    c.call(*io);
    // Only the last request is checked, so each iteration must send exactly one request for this
    // to pick the right one.
    const auto r = sim.requests().back();
    // Traced through the cases: duration 2 goes out as 2.0 and value 5 as 5.0, while index -1
    // stays an integer. In the action case, "action" sorts before "index".
    EXPECT_EQ(r.raw, requestText(r, name, c.params ? c.params : ""));
  }
}

// Run state and action reads take the value of the returned name; anything else reads as 0.
TEST_F(IoControlTest, EnumResults) {
  const struct {
    json reply;
    StandardOutputRunState runstate;
    // A single reply is checked against both enums: a run-state name gives the action fallback,
    // and the reverse also holds.
    StandardInputAction action;
  } cases[] = {
      {"SystemEmergencyStop", StandardOutputRunState::ExternalEmergencyStop, StandardInputAction::Default},
      {"ProgramAborted", StandardOutputRunState::ProgramAborted, StandardInputAction::Default},
      {"UnlockProtectiveStop", StandardOutputRunState::None, StandardInputAction::UnlockProtectiveStop},
      {"ArbitraryResumeProgram", StandardOutputRunState::None, StandardInputAction::Default},
      {"none", StandardOutputRunState::None, StandardInputAction::Default},  // case matters
      {3, StandardOutputRunState::None, StandardInputAction::Default},
      {nullptr, StandardOutputRunState::None, StandardInputAction::Default},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    // The reply is set again before each call, so each read consumes its own canned reply.
    sim.reply("robot1.IoControl.getToolDigitalOutputRunstate", c.reply);
    EXPECT_EQ(io->getToolDigitalOutputRunstate(0), c.runstate);
    sim.reply("robot1.IoControl.getConfigurableDigitalInputAction", c.reply);
    EXPECT_EQ(io->getConfigurableDigitalInputAction(0), c.action);
  }
}

// Results of the wrong kind fail with -14; a group mask above 2^31 keeps its value.
TEST_F(IoControlTest, ResultConversions) {
  sim.reply("robot1.IoControl.getStandardDigitalInput", 1);
  // A reply of 1 does not convert to a digital state.
  const auto e = kivoFailure([&] { io->getStandardDigitalInput(0); });  // a number is no digital state
  EXPECT_EQ(e.code(), -14);
  // rfind with a start position of 0 succeeds only at the beginning, so the message must start
  // with the full remote name.
  EXPECT_EQ(std::string(e.what()).rfind("robot1.IoControl.getStandardDigitalInput", 0), 0u) << e.what();
  sim.reply("robot1.IoControl.getStandardAnalogInput", "1.5");
  EXPECT_THROW(io->getStandardAnalogInput(0), KivoException);
  // Here errorCode is read after the throw, so the connection must still hold -14 once the
  // exception has left the call.
  EXPECT_EQ(rpc->errorCode(), -14);
  // 2^31 is just above INT32_MAX, so a signed conversion would turn it negative or reject it.
  sim.reply("robot1.IoControl.getToolDigitalOutputs", 2147483648u);
  EXPECT_EQ(io->getToolDigitalOutputs(), 2147483648u);
}

// A time-out (the connection's -6): the sample value and the code in exception-free mode,
// else the connection's exception, whose text holds the request with the remote method name.
TEST_F(IoControlTest, TimeOut) {
  // A short timeout keeps the test quick, because the empty script below leaves the request
  // unanswered.
  rpc->setRequestTimeout(100);
  sim.script("robot1.IoControl.getStandardDigitalInputNum", {});
  rpc->setExceptionFree(true);
  // In exception-free mode the call returns the int sample value, 0, and leaves the code on the
  // connection.
  EXPECT_EQ(io->getStandardDigitalInputNum(), 0);
  EXPECT_EQ(rpc->errorCode(), -6);
  // Exceptions are switched back on so that the second half of the test observes a throw.
  rpc->setExceptionFree(false);

  // The empty script is set again so the second call also gets no reply.
  sim.script("robot1.IoControl.getStandardDigitalInputNum", {});
  const auto e = kivoFailure([&] { io->getStandardDigitalInputNum(); });
  EXPECT_EQ(e.code(), -6);
  // The request JSON inside the message must contain the full remote method name, checked as an
  // exact "method" key-value substring.
  EXPECT_NE(std::string(e.what()).find(R"("method":"robot1.IoControl.getStandardDigitalInputNum")"), std::string::npos)
      << e.what();
}

// A default-constructed IoControl has no connection record behind it.
TEST(IoControl, WithoutRecordThrows) {
  IoControl io;
  // One write and one read are given, and each must fail on its own.
  expectEachFailsWithoutRecord({[&] { io.setToolDigitalOutput(0, true); }, [&] { io.getStandardDigitalInputs(); }});
}

}  // namespace
}  // namespace zarn::test::io_control_contract_test
