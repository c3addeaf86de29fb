// RegisterControl: every method against the simulated controller, then the requests and
// conversions that the table cannot show.

#include "support/contract.h"
#include "zarn/common_interface/register_control.h"

namespace zarn::test::register_control_contract_test {
namespace {

using common_interface::KivoException;
using common_interface::RegisterControl;
using common_interface::RegisterControlImpl;
using common_interface::StandardInputAction;
using common_interface::StandardOutputRunState;
using contract::b;
using contract::cv;
using contract::d;
using contract::dv;
using contract::f;
using contract::fv;
using contract::i;
using contract::iv;
using contract::Kind;
using contract::s;
using contract::u;
using Case = contract::Case<RegisterControl>;
using R = RegisterControl;

// JSON of a byte result: each char as its unsigned value.
json bytes(const std::vector<char>& v) {
  // Casting through uint8_t turns a char holding 200, which is negative where char is signed, back
  // into 200, so results compare with replies written as unsigned numbers.
  json out = json::array();
  for (char c : v) out.push_back(static_cast<uint8_t>(c));
  return out;
}

// Canned reply, expected conversion and sample value of each result type.
using Ret = contract::Reply;
// Each Reply holds the canned reply, the value the call must convert it to, and the sample value.
// Here 7 converts to 7, and the sample is 0.
const Ret kInt{7, 7, 0};
const Ret kBool{false, false, true};
// 0.25 is exact as a float and as a double, so the converted float equals the reply without
// tolerance.
const Ret kFloat{0.25, 0.25, 0.0};
const Ret kDouble{2.5, 2.5, 0.0};
// The string sample is the quoted text "str" with its quote characters, unlike the plain str of
// the work-object hold fallback.
const Ret kString{"text", "text", "\"str\""};
// -2 shows that sign survives the integer-vector conversion. The sample is six integer zeros.
const Ret kInts{{1, -2, 3}, {1, -2, 3}, json::array({0, 0, 0, 0, 0, 0})};
const Ret kDoubles{{0.5, 1.5}, {0.5, 1.5}, json::array({0.0, 0.0, 0.0, 0.0, 0.0, 0.0})};
// Six copies of the quoted sample text, one per element.
const Ret kStrings{{"a", "b"}, {"a", "b"}, std::vector<std::string>(6, "\"str\"")};

// A pointer to contract::row<R>, so each row below reads as a call without the template argument.
const auto row = &contract::row<R>;

// Keys shared by many rows. The address is an unsigned integer kind, and key and signal_name are
// texts.
const contract::Param kAddress{"address", Kind::Uint};
const contract::Param kKey{"key", Kind::String};
const contract::Param kSignal{"signal_name", Kind::String};

// Where a lambda passes a fixed value instead of a helper value (-2, 15, 65535, 1<<40, the enums,
// words, data), the key is Custom and carries the JSON that value must be sent as. words and data
// are captured by copy, so every call sends the same list.
std::vector<Case> registerCases() {
  // bit_offset 15 is the highest bit of a 16-bit register. It is held as uint8_t, so the JSON is
  // the unsigned number 15.
  const json bitOffset = uint8_t{15};
  // 65535 is the largest uint16, so it must go out unsigned rather than as -1.
  const json word = uint16_t{65535};
  // 1<<40 is 1099511627776, which needs more than 32 bits, as ExactRequests confirms on the wire.
  const json since = uint64_t{1} << 40;
  // 40000 lies above the int16 maximum of 32767, and 200 and 255 lie above the signed char
  // maximum, so the lists only match if sent unsigned.
  const std::vector<uint16_t> words{0, 40000, 65535};
  const std::vector<uint8_t> data{0, 200, 255};
  // The hand-written conversions appear in these rows. getInt16Register turns 70000 into 4464
  // (70000 minus 65536). getVecChar turns 300 into 44. getVecFloat reads true as 1.0.
  // getWatchDogTimeout turns 2.5 into 2.
  return {
      // Registers by address.
      row("getBoolInput", {kAddress}, [](R& o) { return json(o.getBoolInput(u(0))); }, kBool),
      row("getBoolOutput", {kAddress}, [](R& o) { return json(o.getBoolOutput(u(0))); }, kBool),
      row("setBoolInput", {kAddress, {"value", Kind::Bool}}, [](R& o) { return json(o.setBoolInput(u(0), b(1))); }, kInt),
      row("setBoolOutput", {kAddress, {"value", Kind::Bool}}, [](R& o) { return json(o.setBoolOutput(u(0), b(1))); }, kInt),
      row("getInt32Input", {kAddress}, [](R& o) { return json(o.getInt32Input(u(0))); }, kInt),
      row("getInt32Output", {kAddress}, [](R& o) { return json(o.getInt32Output(u(0))); }, kInt),
      row("setInt32Input", {kAddress, {"value", Kind::Int}}, [](R& o) { return json(o.setInt32Input(u(0), i(1))); }, kInt),
      row("setInt32Output", {kAddress, {"value", Kind::Int}}, [](R& o) { return json(o.setInt32Output(u(0), i(1))); }, kInt),
      row("getFloatInput", {kAddress}, [](R& o) { return json(o.getFloatInput(u(0))); }, kFloat),
      row("getFloatOutput", {kAddress}, [](R& o) { return json(o.getFloatOutput(u(0))); }, kFloat),
      row("setFloatInput", {kAddress, {"value", Kind::Float}}, [](R& o) { return json(o.setFloatInput(u(0), f(1))); }, kInt),
      row("setFloatOutput", {kAddress, {"value", Kind::Float}}, [](R& o) { return json(o.setFloatOutput(u(0), f(1))); }, kInt),
      row("getDoubleInput", {kAddress}, [](R& o) { return json(o.getDoubleInput(u(0))); }, kDouble),
      row("getDoubleOutput", {kAddress}, [](R& o) { return json(o.getDoubleOutput(u(0))); }, kDouble),
      row("setDoubleInput", {kAddress, {"value", Kind::Double}}, [](R& o) { return json(o.setDoubleInput(u(0), d(1))); }, kInt),
      row("setDoubleOutput", {kAddress, {"value", Kind::Double}}, [](R& o) { return json(o.setDoubleOutput(u(0), d(1))); }, kInt),
      row("getInt16Register", {kAddress}, [](R& o) { return json(o.getInt16Register(u(0))); }, {70000, 4464, 0}),
      row("setInt16Register", {kAddress, {"value", Kind::Custom, -2}},
          [](R& o) { return json(o.setInt16Register(u(0), -2)); }, kInt),
      row("getInt16RegisterBit", {kAddress, {"bit_offset", Kind::Custom, bitOffset}},
          [](R& o) { return json(o.getInt16RegisterBit(u(0), 15)); }, kBool),
      row("setInt16RegisterBit", {kAddress, {"bit_offset", Kind::Custom, bitOffset}, {"value", Kind::Bool}},
          [](R& o) { return json(o.setInt16RegisterBit(u(0), 15, b(2))); }, kInt),

      // Named variables.
      row("getBool", {kKey, {"default_value", Kind::Bool}}, [](R& o) { return json(o.getBool(s(0), b(1))); }, kBool),
      row("getInt32", {kKey, {"default_value", Kind::Int}}, [](R& o) { return json(o.getInt32(s(0), i(1))); }, kInt),
      row("getFloat", {kKey, {"default_value", Kind::Float}}, [](R& o) { return json(o.getFloat(s(0), f(1))); }, kFloat),
      row("getDouble", {kKey, {"default_value", Kind::Double}}, [](R& o) { return json(o.getDouble(s(0), d(1))); }, kDouble),
      row("getString", {kKey, {"default_value", Kind::String}}, [](R& o) { return json(o.getString(s(0), s(1))); }, kString),
      row("getVecChar", {kKey, {"default_value", Kind::Bytes}}, [](R& o) { return bytes(o.getVecChar(s(0), cv(1))); },
          {{300, 65, 200}, {44, 65, 200}, json::array({0, 0, 0, 0, 0, 0})}),
      row("getVecInt32", {kKey, {"default_value", Kind::Ints}}, [](R& o) { return json(o.getVecInt32(s(0), iv(1))); }, kInts),
      row("getVecFloat", {kKey, {"default_value", Kind::Floats}}, [](R& o) { return json(o.getVecFloat(s(0), fv(1))); },
          {{0.5, true}, {0.5, 1.0}, json::array({0.0, 0.0, 0.0, 0.0, 0.0, 0.0})}),
      row("getVecDouble", {kKey, {"default_value", Kind::Doubles}},
          [](R& o) { return json(o.getVecDouble(s(0), dv(1))); }, kDoubles),
      row("setBool", {kKey, {"value", Kind::Bool}}, [](R& o) { return json(o.setBool(s(0), b(1))); }, kInt),
      row("setInt32", {kKey, {"value", Kind::Int}}, [](R& o) { return json(o.setInt32(s(0), i(1))); }, kInt),
      row("setFloat", {kKey, {"value", Kind::Float}}, [](R& o) { return json(o.setFloat(s(0), f(1))); }, kInt),
      row("setDouble", {kKey, {"value", Kind::Double}}, [](R& o) { return json(o.setDouble(s(0), d(1))); }, kInt),
      row("setString", {kKey, {"value", Kind::String}}, [](R& o) { return json(o.setString(s(0), s(1))); }, kInt),
      row("setVecChar", {kKey, {"value", Kind::Bytes}}, [](R& o) { return json(o.setVecChar(s(0), cv(1))); }, kInt),
      row("setVecInt32", {kKey, {"value", Kind::Ints}}, [](R& o) { return json(o.setVecInt32(s(0), iv(1))); }, kInt),
      row("setVecFloat", {kKey, {"value", Kind::Floats}}, [](R& o) { return json(o.setVecFloat(s(0), fv(1))); }, kInt),
      row("setVecDouble", {kKey, {"value", Kind::Doubles}}, [](R& o) { return json(o.setVecDouble(s(0), dv(1))); }, kInt),
      row("variableUpdated", {kKey, {"since", Kind::Custom, since}},
          [](R& o) { return json(o.variableUpdated(s(0), uint64_t{1} << 40)); }, kBool),
      row("hasNamedVariable", {kKey}, [](R& o) { return json(o.hasNamedVariable(s(0))); }, kBool),
      row("getNamedVariableType", {kKey}, [](R& o) { return json(o.getNamedVariableType(s(0))); }, kString),
      row("clearNamedVariable", {kKey}, [](R& o) { return json(o.clearNamedVariable(s(0))); }, kInt),

      // Watchdogs: the timeout goes out as a float and reads back as an int.
      row("setWatchDog", {kKey, {"timeout", Kind::Double}, {"action", Kind::Int}},
          [](R& o) { return json(o.setWatchDog(s(0), d(1), i(2))); }, kInt),
      row("getWatchDogAction", {kKey}, [](R& o) { return json(o.getWatchDogAction(s(0))); }, kInt),
      row("getWatchDogTimeout", {kKey}, [](R& o) { return json(o.getWatchDogTimeout(s(0))); }, {2.5, 2, 0}),

      // Modbus signals.
      row("modbusAddSignal",
          {{"device_info", Kind::String}, {"slave_number", Kind::Int}, {"signal_address", Kind::Int},
           {"signal_type", Kind::Int}, kSignal, {"sequential_mode", Kind::Bool}},
          [](R& o) { return json(o.modbusAddSignal(s(0), i(1), i(2), i(3), s(4), b(5))); }, kInt),
      row("modbusDeleteSignal", {kSignal}, [](R& o) { return json(o.modbusDeleteSignal(s(0))); }, kInt),
      row("modbusDeleteAllSignals", {}, [](R& o) { return json(o.modbusDeleteAllSignals()); }, kInt),
      row("modbusGetSignalStatus", {kSignal}, [](R& o) { return json(o.modbusGetSignalStatus(s(0))); }, kInt),
      row("modbusGetSignalNames", {}, [](R& o) { return json(o.modbusGetSignalNames()); }, kStrings),
      row("modbusGetSignalTypes", {}, [](R& o) { return json(o.modbusGetSignalTypes()); }, kInts),
      row("modbusGetSignalValues", {}, [](R& o) { return json(o.modbusGetSignalValues()); }, kInts),
      row("modbusGetSignalIndex", {kSignal}, [](R& o) { return json(o.modbusGetSignalIndex(s(0))); }, kInt),
      row("modbusGetSignalErrors", {}, [](R& o) { return json(o.modbusGetSignalErrors()); }, kInts),
      row("modbusGetSignalError", {kSignal}, [](R& o) { return json(o.modbusGetSignalError(s(0))); }, kInt),
      row("modbusSetOutputSignal", {kSignal, {"value", Kind::Custom, word}},
          [](R& o) { return json(o.modbusSetOutputSignal(s(0), 65535)); }, kInt),
      row("modbusSetOutputSignal1", {kSignal, {"values", Kind::Custom, words}},
          [words](R& o) { return json(o.modbusSetOutputSignal1(s(0), words)); }, kInt),
      row("modbusSetOutputSignalPulse", {kSignal, {"value", Kind::Custom, word}, {"duration", Kind::Double}},
          [](R& o) { return json(o.modbusSetOutputSignalPulse(s(0), 65535, d(2))); }, kInt),
      row("modbusSetOutputSignalWithTimeout", {kSignal, {"value", Kind::Custom, word}, {"timeout", Kind::Double}},
          [](R& o) { return json(o.modbusSetOutputSignalWithTimeout(s(0), 65535, d(2))); }, kInt),
      row("modbusSetSignalUpdateFrequency", {kSignal, {"update_frequency", Kind::Int}},
          [](R& o) { return json(o.modbusSetSignalUpdateFrequency(s(0), i(1))); }, kInt),
      row("modbusSetOutputRunstate",
          {{"robot_name", Kind::String}, kSignal, {"runstate", Kind::Custom, "InternalEmergencyStop"}},
          [](R& o) {
            // The lambda passes a fixed enum value, and the row's Custom value gives the text name
            // it must travel as. No helper value is involved.
            return json(o.modbusSetOutputRunstate(s(0), s(1), StandardOutputRunState::RobotEmergencyStop));
          },
          kInt),
      row("modbusSetDigitalInputAction", {{"robot_name", Kind::String}, kSignal, {"action", Kind::Custom, "SafeStop"}},
          [](R& o) { return json(o.modbusSetDigitalInputAction(s(0), s(1), StandardInputAction::SafeStop)); }, kInt),

      // Modbus devices.
      row("modbusSendCustomCommand",
          {{"IP", Kind::String}, {"slave_number", Kind::Int}, {"function_code", Kind::Int}, {"data", Kind::Custom, data}},
          [data](R& o) { return json(o.modbusSendCustomCommand(s(0), i(1), i(2), data)); }, kInt),
      row("getModbusDeviceStatus", {{"device_name", Kind::String}},
          [](R& o) { return json(o.getModbusDeviceStatus(s(0))); }, kInt),

      // Virtual encoders.
      row("addInt32RegEncoder", {{"encoder_id", Kind::Int}, {"range_id", Kind::Int}, kKey},
          [](R& o) { return json(o.addInt32RegEncoder(i(0), i(1), s(2))); }, kInt),
      row("addModbusEncoder", {{"encoder_id", Kind::Int}, {"range_id", Kind::Int}, kSignal},
          [](R& o) { return json(o.addModbusEncoder(i(0), i(1), s(2))); }, kInt),
      row("deleteVirtualEncoder", {{"encoder_id", Kind::Int}},
          [](R& o) { return json(o.deleteVirtualEncoder(i(0))); }, kInt),
  };
}

// reg is fetched from rpc once the ClientTest base has set it up. The remote names here carry only
// the "RegisterControl." prefix, with no robot name.
class RegisterControlTest : public ClientTest {
 protected:
  std::shared_ptr<RegisterControl> reg = rpc->getRegisterControl();
};

// Its rows must name every method the header declares (remote_method_list_test).
const contract::Listed kListed("RegisterControl", registerCases);

// Also checks that the client hands out the same object on repeated calls, by pointer comparison.
// The sample object built here is passed to run, alongside reg, for the rows' sample values.
TEST_F(RegisterControlTest, EveryMethod) {
  const auto cases = registerCases();
  EXPECT_EQ(rpc->getRegisterControl(), reg);
  auto sample = contract::makeSampleObject<RegisterControl, RegisterControlImpl>("");
  contract::run(sim, *rpc, *reg, "RegisterControl.", cases, sample.get());
}

// Requests byte for byte: chars and bytes as unsigned numbers, "IP" before the lower-case
// keys, whole numbers as floats, floats widened exactly, no "params" without parameters.
TEST_F(RegisterControlTest, ExactRequests) {
  // Worked values in the expected texts: 0.1f widens to the double 0.10000000149011612 and is
  // printed in full. setDouble(2) is written 2.0. char(0xFF) goes out as 255. "IP" comes first
  // because upper case sorts before lower case in byte order.
  const struct {
    const char* method;
    std::function<void(R&)> call;
    const char* params;  // nullptr for none
  } cases[] = {
      {"setVecChar", [](R& o) { o.setVecChar("k", {'A', char(200), char(0xFF), 0}); },
       R"({"key":"k","value":[65,200,255,0]})"},
      {"getVecChar", [](R& o) { o.getVecChar("k", {char(0x80)}); }, R"({"default_value":[128],"key":"k"})"},
      {"modbusSendCustomCommand", [](R& o) { o.modbusSendCustomCommand("10.0.0.2", 1, 16, {0, 128, 255}); },
       R"({"IP":"10.0.0.2","data":[0,128,255],"function_code":16,"slave_number":1})"},
      {"setInt16Register", [](R& o) { o.setInt16Register(7, -2); }, R"({"address":7,"value":-2})"},
      {"setInt16RegisterBit", [](R& o) { o.setInt16RegisterBit(7, 15, true); },
       R"({"address":7,"bit_offset":15,"value":true})"},
      {"setFloat", [](R& o) { o.setFloat("k", 0.1f); }, R"({"key":"k","value":0.10000000149011612})"},
      {"setDouble", [](R& o) { o.setDouble("k", 2); }, R"({"key":"k","value":2.0})"},
      {"variableUpdated", [](R& o) { o.variableUpdated("k", uint64_t{1} << 40); },
       R"({"key":"k","since":1099511627776})"},
      {"setWatchDog", [](R& o) { o.setWatchDog("k", 3, 1); }, R"({"action":1,"key":"k","timeout":3.0})"},
      {"modbusSetOutputRunstate",
       [](R& o) { o.modbusSetOutputRunstate("robot1", "s", StandardOutputRunState::SystemEmergencyStop); },
       R"({"robot_name":"robot1","runstate":"ExternalEmergencyStop","signal_name":"s"})"},
      {"modbusSetDigitalInputAction",
       [](R& o) { o.modbusSetDigitalInputAction("robot1", "s", StandardInputAction::ArbitraryResumeProgram); },
       R"({"action":"Default","robot_name":"robot1","signal_name":"s"})"},
      {"modbusGetSignalNames", [](R& o) { o.modbusGetSignalNames(); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    sim.reply(std::string("RegisterControl.") + c.method, json::array());
    rpc->setExceptionFree(true);  // the canned [] does not fit every result type
    c.call(*reg);
    // The flag is switched off again at once, so it does not carry over into the next case or
    // later checks on this fixture.
    rpc->setExceptionFree(false);
    const auto r = sim.requests().back();
    EXPECT_EQ(r.raw, requestText(r, std::string("RegisterControl.") + c.method, c.params ? c.params : ""));
  }
}

// The three conversions written by hand, and failures of the wrong kind (-14).
TEST_F(RegisterControlTest, Int16Results) {
  // Traces of these cases: 65535 gives -1, and 32768 gives -32768. -1.9 and 1.9 truncate toward
  // zero, to -1 and 1. 4294967296.0 clamps to 2147483647, whose low 16 bits are all ones, giving
  // -1. -1e300 clamps to -2147483648, whose low 16 bits are 0. Booleans give 1 and 0. The 64-bit
  // 0xFFFFFFFFFFFF0005 keeps only its low bits, 5.
  const struct {
    json reply;
    int16_t want;
  } cases[] = {
      {70000, 4464},   {-1, -1},      {65535, -1},         {32768, -32768},
      {-1.9, -1},      {1.9, 1},      {70000.7, 4464},     {4294967296.0, -1},  // saturates to int32 first
      {-1e300, 0},     {true, 1},     {false, 0},          {uint64_t{0xFFFFFFFFFFFF0005ull}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    sim.reply("RegisterControl.getInt16Register", c.reply);
    EXPECT_EQ(reg->getInt16Register(1), c.want);
  }
  // A text is not a number even when it holds digits, so "7" throws KivoException and sets
  // errorCode -14.
  sim.reply("RegisterControl.getInt16Register", "7");
  EXPECT_THROW(reg->getInt16Register(1), KivoException);
  EXPECT_EQ(rpc->errorCode(), -14);
}

// Traces of these cases: 300 keeps its low 8 bits, 44. -1 gives 255, and 256 gives 0. -3.5 gives
// 0, and 2.9 truncates to 2. 511.5 becomes 511, whose low 8 bits are 255. 1e300 clamps to
// 4294967295, whose low 8 bits are also 255. Booleans give 1 and 0.
TEST_F(RegisterControlTest, ByteAndFloatVectorResults) {
  const struct {
    json reply;
    std::vector<uint8_t> want;
  } bytesCases[] = {
      {{300, 65}, {44, 65}},
      {{-1, 255, 256}, {255, 255, 0}},
      {{-3.5, 2.9, 511.5, 1e300}, {0, 2, 255, 255}},  // floats: negative 0, saturate to uint32, low 8 bits
      {{true, false}, {1, 0}},
      {json::array(), {}},
  };
  for (const auto& c : bytesCases) {
    SCOPED_TRACE(c.reply.dump());
    sim.reply("RegisterControl.getVecChar", c.reply);
    const auto got = reg->getVecChar("k", {});
    // getVecChar returns chars, and copying them into uint8_t makes 255 compare as 255 rather than
    // as a negative char.
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), c.want);
  }
  // Integer and boolean elements are accepted, 1 and true both giving 1.0f.
  sim.reply("RegisterControl.getVecFloat", {1, 0.5, true});
  EXPECT_EQ(reg->getVecFloat("k", {}), (std::vector<float>{1.0f, 0.5f, 1.0f}));

  // Wrong kinds: the whole result, or one element.
  const std::pair<const char*, json> failures[] = {
      {"getVecChar", json::object()}, {"getVecChar", {1, "2"}},  {"getVecFloat", 1.5},
      {"getVecFloat", {1, nullptr}},  {"getWatchDogTimeout", "2"}, {"modbusGetSignalNames", {1}},
  };
  for (const auto& [method, reply] : failures) {
    SCOPED_TRACE(std::string(method) + " " + reply.dump());
    const std::string name = std::string("RegisterControl.") + method;
    sim.reply(name, reply);
    // method is copied into the lambda as a std::string, so == compares text instead of pointers.
    const auto e = kivoFailure([&, method = std::string(method)] {
      if (method == "getVecChar") reg->getVecChar("k", {});
      if (method == "getVecFloat") reg->getVecFloat("k", {});
      if (method == "getWatchDogTimeout") reg->getWatchDogTimeout("k");
      if (method == "modbusGetSignalNames") reg->modbusGetSignalNames();
    });
    EXPECT_EQ(e.code(), -14);
    // rfind at position 0 checks that the message starts with the full remote name.
    EXPECT_EQ(std::string(e.what()).rfind(name, 0), 0u) << e.what();
  }
}

// Sample mode answers reads with the sample value, never the default, and sends nothing.
TEST_F(RegisterControlTest, SampleModeIgnoresDefaults) {
  // The sample object returns 0, true, "\"str\"", six zero chars and six zero floats, ignoring the
  // defaults 7, false, "default", {'a'} and {1.0f}. The unchanged request count shows that no
  // request was sent.
  auto sample = contract::makeSampleObject<RegisterControl, RegisterControlImpl>("");
  const size_t before = sim.requestCount();
  EXPECT_EQ(sample->getInt32("k", 7), 0);
  EXPECT_TRUE(sample->getBool("k", false));
  EXPECT_EQ(sample->getString("k", "default"), "\"str\"");
  EXPECT_EQ(sample->getVecChar("k", {'a'}), std::vector<char>(6, 0));
  EXPECT_EQ(sample->getVecFloat("k", {1.0f}), std::vector<float>(6, 0.0f));
  EXPECT_EQ(sim.requestCount(), before);
}

// A RegisterControl built without a client record must fail getInt32 the way
// expectEachFailsWithoutRecord checks.
TEST(RegisterControl, WithoutRecordThrows) {
  RegisterControl reg;
  expectEachFailsWithoutRecord({[&] { reg.getInt32("k", 1); }});
}

}  // namespace
}  // namespace zarn::test::register_control_contract_test
