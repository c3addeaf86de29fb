// The typed remote call: result conversion and sample value per result type, and the exact
// bytes of requests.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "connector_asio/connector_asio.h"
#include "support/client_fixture.h"
#include "zarn/common_interface/motion_control.h"
#include "zarn/common_interface/register_control.h"
#include "zarn/common_interface/robot_config.h"
#include "zarn/common_interface/system_info.h"

namespace zarn::test {
namespace {

using jsonrpc_client::JsonRpcClient;
using jsonrpc_client::Result;
using common_interface::KivoException;
using common_interface::RuntimeState;
using common_interface::StandardInputAction;
using common_interface::StandardOutputRunState;

// Fixture that connects an asio connector to an in-process simulated controller and wraps it in a
// JSON-RPC client. Each test scripts replies on sim_, then checks what came back and what the
// simulator received.
class TypedCall : public testing::Test {
 public:
  void SetUp() override {
    // Log lines are discarded so the many expected failures below do not fill the test output.
    connector_->setLogHandler([](int, const char*, int, const std::string&) {});
    // Bounds how long a call waits on the simulator, so a reply that was never scripted ends the
    // call rather than leaving it waiting.
    connector_->setRequestTimeout(kTestTimeoutMs);
    // ASSERT in SetUp stops the test here when the connector cannot reach the simulator's port;
    // connect reports success as 0.
    ASSERT_EQ(connector_->connect("127.0.0.1", sim_.rpcPort()), 0);
    connector_->setSkipLoginCheck(true);
  }
  // After every test the simulator's scripted replies are checked against the calls that used
  // them, so a row that never makes its call is caught.
  void TearDown() override { expectAllScriptsUsed(sim_); }

  // Calls "m"; the converted value as JSON, or {"code": failure code}.
  template <typename T>
  json call() {
    // A thrown KivoException is folded into a {"code": ...} object, so each row compares success
    // and failure with a single EXPECT_EQ against json.
    try {
      // Every call uses the method name "m", a fresh request id and an empty parameter object; the
      // converted T is turned back into json for the comparison.
      return json(client_.callNamed<T>(jsonrpc_client::makeRequestId(), "m", json::object()));
    } catch (const KivoException& e) {
      return json{{"code", e.code()}};
    }
  }

  // Member order matters. sim_ is built first so SetUp can connect to its port, and connector_ is
  // declared before client_ because client_ is initialised from it.
  sim::SimulatedController sim_;
  std::shared_ptr<kivo_sdk::ConnectorAsio> connector_ = std::make_shared<kivo_sdk::ConnectorAsio>();
  JsonRpcClient client_{connector_};
};

// Builds the same shape that the fixture's call() returns for a KivoException; for example,
// failure(-14) is {"code": -14}.
json failure(int code) { return json{{"code", code}}; }

// One row of the conversion table. It holds the reply the simulator sends for "m", the value the
// typed call must return, and the value it must give in exception-free mode when the reply is an
// error.
struct ConversionCase {
  const char* type;
  // Type-erased so that rows of different result types fit in one vector; built with as<T>().
  std::function<json(TypedCall&)> call;
  json reply;
  json expected;  // converted value, or failure(code)
  json sample;    // value in exception-free mode after an error
};

// Fixes the result type T when the table is built and returns a callable that runs call<T>() on
// whichever fixture it is given.
template <typename T>
std::function<json(TypedCall&)> as() {
  return [](TypedCall& t) { return t.template call<T>(); };
}

using DoubleVec = std::vector<double>;
using Matrix = std::vector<std::vector<double>>;
using StringMap = std::unordered_map<std::string, std::vector<double>>;
// Sample values for vectors and matrices hold six elements: a double-vector sample is six zeros,
// and a matrix sample is six such rows.
const json kSixZeros = json(DoubleVec(6, 0.0));
const json kSixRows = json(Matrix(6, DoubleVec(6, 0.0)));

// Worked numbers from the table: 4294967297 is 2^32+1, so as an int it keeps 1. 65537 is 2^16+1,
// so as int16 it keeps 1. 1e20 first saturates to 2147483647, whose low 16 bits are all ones, so
// int16 gives -1. The char 200 keeps its byte and reads back as -56, and 257 keeps 1.
TEST_F(TypedCall, ConversionsAndSamples) {
  // Every failing row expects -14. The samples are 0 or 0.0 for numbers, true for bool, the text
  // "\"str\"" with its quotes for strings and map keys, and one fixed name per enum type.
  const std::vector<ConversionCase> cases = {
      {"int from int", as<int>(), 7, 7, 0},
      {"int from negative int", as<int>(), -7, -7, 0},
      {"int from zero", as<int>(), 0, 0, 0},
      {"int from bool", as<int>(), true, 1, 0},
      {"int from float truncates", as<int>(), -2.9, -2, 0},
      {"int from unsigned is cut to 32 bits", as<int>(), 4294967297u, 1, 0},
      {"int from NaN-like huge float fails", as<int>(), 1e300, failure(-14), 0},
      {"int from string fails", as<int>(), "7", failure(-14), 0},
      {"uint32 keeps check sums above 2^31", as<uint32_t>(), 4000000000u, 4000000000u, 0u},
      {"int16 takes the low 16 bits", as<int16_t>(), 65537, 1, 0},
      {"int16 from float saturates to int32 first", as<int16_t>(), 1e20, -1, 0},
      {"bool only from boolean", as<bool>(), false, false, true},
      {"bool from number fails", as<bool>(), 1, failure(-14), true},
      {"double from bool", as<double>(), true, 1.0, 0.0},
      {"double from int", as<double>(), 3, 3.0, 0.0},
      {"float", as<float>(), 0.5, 0.5, 0.0},
      {"string", as<std::string>(), "abc", "abc", "\"str\""},
      {"string from number fails", as<std::string>(), 1, failure(-14), "\"str\""},
      {"vector of double", as<DoubleVec>(), json::array({1, 2.5}), json::array({1.0, 2.5}), kSixZeros},
      {"vector of double from object fails", as<DoubleVec>(), json::object(), failure(-14), kSixZeros},
      {"vector of int", as<std::vector<int>>(), json::array({1, true}), json::array({1, 1}), json(std::vector<int>(6, 0))},
      {"vector of string", as<std::vector<std::string>>(), json::array({"a"}), json::array({"a"}),
       json(std::vector<std::string>(6, "\"str\""))},
      {"vector of char keeps the low byte", as<std::vector<char>>(), json::array({200, 257, -1.5, 1e12}),
       json::array({-56, 1, 0, -1}), json(std::vector<char>(6, 0))},
      {"matrix stays ragged", as<Matrix>(), json::array({json::array({1.0}), json::array({2.0, 3.0})}),
       json::array({json::array({1.0}), json::array({2.0, 3.0})}), kSixRows},
      {"pair by position", as<std::tuple<DoubleVec, int>>(), json::array({json::array({1.0}), 4, "extra"}),
       json::array({json::array({1.0}), 4}), json::array({kSixZeros, 0})},
      {"pair one short fails", as<std::tuple<DoubleVec, int>>(), json::array({json::array({1.0})}), failure(-14),
       json::array({kSixZeros, 0})},
      {"pair from non-array fails", as<std::tuple<Matrix, int>>(), 3, failure(-14), json::array({kSixRows, 0})},
      {"map of vectors", as<StringMap>(), json{{"a", {1.0}}}, json{{"a", {1.0}}}, json{{"\"str\"", kSixZeros}}},
      {"map from array fails", as<StringMap>(), json::array(), failure(-14), json{{"\"str\"", kSixZeros}}},
      {"runtime state by name", as<RuntimeState>(), "Paused", "Paused", "Stopped"},
      {"runtime state unknown name", as<RuntimeState>(), "Stepping", "Running", "Stopped"},
      {"output run state", as<StandardOutputRunState>(), "PowerOn", "PowerOn", "None"},
      {"input action from number", as<StandardInputAction>(), 3, "Default", "Default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Each row scripts two replies in turn: first a success carrying c.reply, then an error. This
    // exercises the row on both paths.
    sim_.reply("m", c.reply);
    EXPECT_EQ(c.call(*this), c.expected);
    // An error reply in exception-free mode gives the sample value.
    sim_.replyError("m", -32602, "Invalid params");
    // Exception-free mode is on only around the error call and is switched off again afterwards,
    // so the next row's success call still throws on failure.
    connector_->exceptionFree = true;
    EXPECT_EQ(c.call(*this), c.sample);
    // The recorded code is -11, not the -32602 carried by the error reply.
    EXPECT_EQ(jsonrpc_client::lastErrorCode(), -11);
    connector_->exceptionFree = false;
  }
}

// Checks the exact request text the simulator receives for moveLine with different parameter
// objects; the scripted reply 0 only lets each call complete.
TEST_F(TypedCall, RequestBytes) {
  struct BytesCase {
    const char* name;
    json params;
    std::string paramsText;  // "" = no "params" member
  };
  // Examples of the expected text: "IP" comes before "data" because 'I' (0x49) sorts below 'd'
  // (0x64). 0.1f is widened to double and written with all its digits as 0.10000000149011612.
  // char(200) in bytesJson is written as 200, not -56.
  const std::vector<BytesCase> cases = {
      {"no params", json::object(), ""},
      {"keys in byte order whatever the call order",
       json{{"pose", DoubleVec{1, 2}}, {"a", 1.0}, {"v", 0.25}, {"blend_radius", 0.0}, {"duration", 2.0}},
       R"({"a":1.0,"blend_radius":0.0,"duration":2.0,"pose":[1.0,2.0],"v":0.25})"},
      {"upper case before lower case", json{{"data", 1}, {"IP", "x"}}, R"({"IP":"x","data":1})"},
      {"int stays int, float widened", json{{"i", 1}, {"f", 0.1f}}, R"({"f":0.10000000149011612,"i":1})"},
      {"unsigned stays unsigned", json{{"u", 4294967295u}}, R"({"u":4294967295})"},
      {"bytes unsigned", json{{"c", jsonrpc_client::bytesJson({char(200), char(1)})}}, R"({"c":[200,1]})"},
      {"enum by name", json{{"runstate", StandardOutputRunState::RobotEmergencyStop}},
       R"({"runstate":"InternalEmergencyStop"})"},
      {"non-ASCII text as it is", json{{"name", "Grüße"}}, R"({"name":"Grüße"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.reply("robot1.MotionControl.moveLine", 0);
    const std::string id = jsonrpc_client::makeRequestId();
    client_.callNamed<int>(id, "robot1.MotionControl.moveLine", c.params);
    // The expected head has its members in byte order: id, jsonrpc, method. When params is
    // present, it follows them and closes the object.
    const std::string head = R"({"id":")" + id + R"(","jsonrpc":"2.0","method":"robot1.MotionControl.moveLine")";
    // An empty parameter object leaves out the "params" member entirely, so the "no params" row
    // expects head + "}".
    EXPECT_EQ(sim_.requests().back().raw, c.paramsText.empty() ? head + "}" : head + R"(,"params":)" + c.paramsText + "}");
  }
}

// Every C0 control character in a text parameter, on the wire as the JSON library writes it:
// the short escapes where JSON has one, else \u and four lower-case hex digits.
TEST_F(ClientTest, ControlCharactersInTextsAsTheLibraryWritesThem) {
  const struct {
    unsigned char byte;
    const char* written;
  } rows[] = {
      {0x00, "\\u0000"},
      {0x01, "\\u0001"},
      {0x02, "\\u0002"},
      {0x03, "\\u0003"},
      {0x04, "\\u0004"},
      {0x05, "\\u0005"},
      {0x06, "\\u0006"},
      {0x07, "\\u0007"},
      {0x08, "\\b"},
      {0x09, "\\t"},
      {0x0A, "\\n"},
      {0x0B, "\\u000b"},
      {0x0C, "\\f"},
      {0x0D, "\\r"},
      {0x0E, "\\u000e"},
      {0x0F, "\\u000f"},
      {0x10, "\\u0010"},
      {0x11, "\\u0011"},
      {0x12, "\\u0012"},
      {0x13, "\\u0013"},
      {0x14, "\\u0014"},
      {0x15, "\\u0015"},
      {0x16, "\\u0016"},
      {0x17, "\\u0017"},
      {0x18, "\\u0018"},
      {0x19, "\\u0019"},
      {0x1A, "\\u001a"},
      {0x1B, "\\u001b"},
      {0x1C, "\\u001c"},
      {0x1D, "\\u001d"},
      {0x1E, "\\u001e"},
      {0x1F, "\\u001f"},
  };
  // Guards the table itself: exactly one row per byte from 0x00 to 0x1F.
  ASSERT_EQ(std::size(rows), 32u);
  auto registers = rpc->getRegisterControl();
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.byte));
    const std::string value = "a" + std::string(1, static_cast<char>(row.byte)) + "b";
    // First pins down the library's own dump of the value, then requires the request sent by
    // setString to carry the same escape.
    EXPECT_EQ(json(value).dump(), "\"a" + std::string(row.written) + "b\"");
    sim.reply("RegisterControl.setString", 0);
    EXPECT_EQ(registers->setString("k", value), 0);
    const auto r = sim.requests().back();
    // requestText builds the whole expected request text from the received request r, the method
    // name and the expected params text.
    EXPECT_EQ(r.raw, requestText(r, "RegisterControl.setString",
                                 R"({"key":"k","value":"a)" + std::string(row.written) + R"(b"})"));
  }
}

// A NaN or an infinity anywhere in the parameters: nothing is sent, and the call fails with
// -14 naming the method and the parameter, or gives its sample value in exception-free mode.
TEST_F(TypedCall, NonFiniteParametersAreNotSent) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  using Call = std::function<int(JsonRpcClient&, const std::string& id)>;
  // Each row names the parameter the error message must point at. Where the non-finite value sits
  // deeper, these rows still expect the top-level key: "j" for {"inner":{"speed":-inf}}, and "x"
  // for the deep NaN in object.
  struct NonFiniteCase {
    const char* name;
    const char* key;
    Call call;
  };
  const DoubleVec withNan{0.1, nan};
  const Matrix nested{{1.0}, {2.0, -inf}};
  const StringMap map{{"a", {1.0}}, {"b", {inf}}};
  const json object = {{"ok", 1.0}, {"x", {{"deep", {1.0, nan}}}}};
  const json member = {{"inner", {{"speed", -inf}}}};
  const std::vector<NonFiniteCase> cases = {
      {"scalar infinity", "v",
       [&](JsonRpcClient& c, const std::string& id) { return c.callNamed<int>(id, "m", {{"a", 1.0}, {"v", inf}}); }},
      {"list element NaN", "q",
       [&](JsonRpcClient& c, const std::string& id) { return c.callNamed<int>(id, "m", {{"q", withNan}}); }},
      {"float NaN", "f",
       [&](JsonRpcClient& c, const std::string& id) {
         // A float NaN is refused just like a double one.
         return c.callNamed<int>(id, "m", {{"f", std::numeric_limits<float>::quiet_NaN()}});
       }},
      {"nested list", "poses",
       [&](JsonRpcClient& c, const std::string& id) { return c.callNamed<int>(id, "m", {{"poses", nested}}); }},
      {"map member", "param",
       [&](JsonRpcClient& c, const std::string& id) { return c.callNamed<int>(id, "m", {{"param", map}}); }},
      {"JSON value member", "j",
       [&](JsonRpcClient& c, const std::string& id) { return c.callNamed<int>(id, "m", {{"a", 1}, {"j", member}}); }},
      {"JSON object parameters", "x",
       [&](JsonRpcClient& c, const std::string& id) { return c.callNamed<int>(id, "m", object); }},
      {"callWith member", "q",
       [&](JsonRpcClient& c, const std::string& id) {
         // callWith, with its own converter and a sample of 0, goes through the same parameter
         // check.
         return c.callWith<int>(id, "m", {{"q", withNan}}, [](const json& j) { return j.get<int>(); }, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = sim_.requestCount();
    // kivoFailure runs the call and hands back the KivoException the call must throw.
    const KivoException e = kivoFailure([&] { c.call(client_, jsonrpc_client::makeRequestId()); });
    EXPECT_EQ(e.code(), -14);
    EXPECT_EQ(jsonrpc_client::lastErrorCode(), -14);
    // The message is the method name, a hyphen, then the parameter clause, e.g. m-the value of
    // parameter "v" is not a finite number.
    EXPECT_EQ(std::string(e.what()), std::string("m-the value of parameter \"") + c.key + "\" is not a finite number");
    connector_->exceptionFree = true;
    // In exception-free mode the same refusal returns 0 instead of throwing, and -14 is still
    // recorded.
    EXPECT_EQ(c.call(client_, jsonrpc_client::makeRequestId()), 0);  // the sample value
    EXPECT_EQ(jsonrpc_client::lastErrorCode(), -14);
    connector_->exceptionFree = false;
    // Nothing reached the controller: the next request it receives is the next call's.
    sim_.reply("after", 5);
    const std::string id = jsonrpc_client::makeRequestId();
    EXPECT_EQ(client_.callNamed<int>(id, "after", {}), 5);
    EXPECT_EQ(sim_.requestCount(), before + 1);
    EXPECT_EQ(sim_.requests().back().id, id);
  }
  // The client's own queries throw in either mode.
  const size_t before = sim_.requestCount();
  // callNamedStrict throws even though exception-free mode is on. The mode is reset straight
  // afterwards so the checks below run as usual.
  connector_->exceptionFree = true;
  const KivoException strict = kivoFailure([&] {
    client_.callNamedStrict<int>(jsonrpc_client::makeRequestId(), "SystemInfo.getInterfaceVersionCode", {{"x", nan}});
  });
  connector_->exceptionFree = false;
  EXPECT_EQ(strict.code(), -14);
  EXPECT_NE(std::string(strict.what()).find("SystemInfo.getInterfaceVersionCode-"), std::string::npos);
  // The request count is unchanged, so the strict call was also refused before anything was sent.
  EXPECT_EQ(sim_.requestCount(), before);
}

// The same through the interfaces: a motion command and a record parameter.
TEST_F(ClientTest, NonFiniteValuesInInterfaceCallsAreNotSent) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  auto robot = rpc->getRobotInterface("robot1");
  common_interface::RobotSafetyParameterRange safety;
  // A single infinite float deep inside the safety record is enough for the record parameter,
  // named "parameters", to be refused.
  safety.params[1].tcp_speed = std::numeric_limits<float>::infinity();
  struct InterfaceCase {
    const char* text;
    std::function<void()> call;
  };
  const std::vector<InterfaceCase> cases = {
      {"robot1.MotionControl.moveJoint-the value of parameter \"q\" is not a finite number",
       [&] { robot->getMotionControl()->moveJoint({0, 0, nan, 0, 0, 0}, 1.0, 1.0, 0, 0); }},
      {"robot1.MotionControl.moveJoint-the value of parameter \"v\" is not a finite number",
       [&] { robot->getMotionControl()->moveJoint({0, 0, 0, 0, 0, 0}, 1.0, inf, 0, 0); }},
      {"robot1.RobotConfig.confirmSafetyParameters-the value of parameter \"parameters\" is not a finite number",
       [&] { robot->getRobotConfig()->confirmSafetyParameters(safety); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const size_t before = sim.requestCount();
    // Interface methods throw with the full method name in the message, e.g.
    // robot1.MotionControl.moveJoint, and rpc->errorCode() reports -14.
    const KivoException e = kivoFailure(c.call);
    EXPECT_EQ(e.code(), -14);
    EXPECT_EQ(std::string(e.what()), c.text);
    EXPECT_EQ(rpc->errorCode(), -14);
    // Nothing reached the controller: the next request it receives is the next call's.
    rpc->getSystemInfo()->getInterfaceVersionCode();
    EXPECT_EQ(sim.requestCount(), before + 1);
    EXPECT_EQ(sim.requests().back().method, "SystemInfo.getInterfaceVersionCode");
  }
}

// Request ids are 18 characters: 8 alphanumerics, a hyphen, 4 alphanumerics, a hyphen and 4
// alphanumerics, shaped like abcdefgh-ijkl-mnop. Two ids made one after the other must differ.
TEST(RequestId, Shape) {
  const std::string a = jsonrpc_client::makeRequestId(), b = jsonrpc_client::makeRequestId();
  EXPECT_NE(a, b);
  for (const auto& id : {a, b}) {
    ASSERT_EQ(id.size(), 18u);
    for (size_t k = 0; k < id.size(); ++k) {
      // isalnum is given the byte as unsigned char, because passing a negative char value to it is
      // undefined.
      if (k == 8 || k == 13)
        EXPECT_EQ(id[k], '-');
      else
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(id[k]))) << id;
    }
  }
}

// Each letter of an id is any of the 62, independently of the others: over 4000 ids every
// place takes all 62, and neighbouring letters agree about once in 62 (not far more often).
TEST(RequestId, LettersVaryEverywhereAndIndependently) {
  // seen collects, for each position, every character that appeared there; the hyphen positions 8
  // and 13 are skipped.
  std::map<size_t, std::set<char>> seen;
  size_t agreeing = 0, pairs = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::string id = jsonrpc_client::makeRequestId();
    std::string letters;
    for (size_t k = 0; k < id.size(); ++k)
      if (k != 8 && k != 13) {
        seen[k].insert(id[k]);
        letters += id[k];
      }
    // Each id has 16 characters and therefore 15 neighbouring pairs. Over 4000 ids that makes
    // 60000 pairs, counted in the loop increment.
    for (size_t k = 1; k < letters.size(); ++k, ++pairs) agreeing += letters[k] == letters[k - 1];
  }
  // 62 is the number of ASCII digits and letters. Over 4000 uniform draws, a position missing any
  // one of them is all but impossible.
  for (const auto& [place, letters] : seen) EXPECT_EQ(letters.size(), 62u) << "place " << place;
  // With independent characters, about 60000/62 ≈ 968 pairs agree. The bound pairs/31 = 1935 is
  // twice that, so only a strong dependence between neighbours fails.
  EXPECT_LT(agreeing, pairs / 31) << agreeing << " of " << pairs;
}

}  // namespace
}  // namespace zarn::test
