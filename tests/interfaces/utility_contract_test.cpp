// SystemInfo, Math, Serial and Socket: every method against the contract table, the
// controller clock's own conversion, the pair results, and the exact request bytes of the
// members that send bytes, a fixed array or a float.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>

#include "support/contract.h"
#include "zarn/common_interface/kivo_api.h"
#include "zarn/common_interface/math_interface.h"
#include "zarn/common_interface/serial_interface.h"
#include "zarn/common_interface/socket_interface.h"
#include "zarn/common_interface/system_info.h"

namespace zarn::test::utility_contract_test {
namespace {

using common_interface::Math;
using common_interface::Serial;
using common_interface::Socket;
using common_interface::SystemInfo;
using contract::Case;
using contract::Kind;

// Six zeros, the sample for methods that return a vector of doubles.
const json kSix = std::vector<double>(6, 0.0);
// Sample for pair results: six zeros and the code 0.
const json kVecCodeSample = json::array({kSix, 0});
// Reply with an integer in the middle; kVecAsDoubles is the same vector read back as doubles.
const json kVec = json::parse("[0.5, 1, -2.25]");
const json kVecAsDoubles = json::parse("[0.5, 1.0, -2.25]");
// Pair reply of a vector and a code; in kVecCodeResult the vector becomes doubles while the code
// -3 stays an integer.
const json kVecCode = json::parse("[[0.5, 1], -3]");
const json kVecCodeResult = json::parse("[[0.5, 1.0], -3]");
// Sample for the methods that return a string.
const std::string kQuoted = "\"str\"";

// transferRefFrame takes a fixed array of three, so the generated vector is cut to its first three
// values; at() throws if it has fewer.
std::array<double, 3> three(const std::vector<double>& v) { return {v.at(0), v.at(1), v.at(2)}; }

// Methods whose result is the controller's int code (sample 0).
template <typename I>
Case<I> intCase(const char* method, std::vector<contract::Param> params, std::function<int(I&)> fn) {
  // Reply 7 and expected result 7 show the code passes through unchanged.
  return Case<I>{method, std::move(params), [fn](I& o) { return json(fn(o)); }, 7, 7, 0};
}

const std::vector<Case<SystemInfo>>& systemInfoCases() {
  using S = SystemInfo;
  // getControlSystemTime's reply 5000000000 exceeds 32 bits, so a narrowing conversion would
  // change the value.
  static const std::vector<Case<S>> kCases = {
      {"getControlSoftwareVersionCode", {}, [](S& o) { return json(o.getControlSoftwareVersionCode()); }, 26001,
       26001, 0},
      {"getControlSoftwareFullVersion", {}, [](S& o) { return json(o.getControlSoftwareFullVersion()); }, "0.26.1-rc",
       "0.26.1-rc", kQuoted},
      {"getInterfaceVersionCode", {}, [](S& o) { return json(o.getInterfaceVersionCode()); }, 26001, 26001, 0},
      {"getControlSoftwareBuildDate", {}, [](S& o) { return json(o.getControlSoftwareBuildDate()); }, "2024-01-02",
       "2024-01-02", kQuoted},
      {"getControlSoftwareVersionHash", {}, [](S& o) { return json(o.getControlSoftwareVersionHash()); }, "abc123",
       "abc123", kQuoted},
      {"getControlSystemTime", {}, [](S& o) { return json(o.getControlSystemTime()); }, 5000000000ull, 5000000000ull,
       0},
  };
  return kCases;
}

const std::vector<Case<Math>>& mathCases() {
  using namespace contract;
  using M = Math;
  // Rows for vector results share one reply, result and sample: kVec, kVecAsDoubles and kSix.
  const auto vecCase = [](const char* method, std::vector<Param> params, std::function<std::vector<double>(M&)> fn) {
    return Case<M>{method, std::move(params), [fn](M& o) { return json(fn(o)); }, kVec, kVecAsDoubles, kSix};
  };
  // The rows for scalar results use their own values: poseDistance gets the integer 2 and returns
  // 2.0, and poseEqual gets false with the sample true, so the result cannot match the sample by
  // chance.
  static const std::vector<Case<M>> kCases = {
      // Pose algebra.
      vecCase("poseAdd", {{"p1", Kind::Doubles}, {"p2", Kind::Doubles}}, [](M& o) { return o.poseAdd(dv(0), dv(1)); }),
      vecCase("poseSub", {{"p1", Kind::Doubles}, {"p2", Kind::Doubles}}, [](M& o) { return o.poseSub(dv(0), dv(1)); }),
      vecCase("interpolatePose", {{"p1", Kind::Doubles}, {"p2", Kind::Doubles}, {"alpha", Kind::Double}},
              [](M& o) { return o.interpolatePose(dv(0), dv(1), d(2)); }),
      vecCase("poseTrans", {{"pose_from", Kind::Doubles}, {"pose_from_to", Kind::Doubles}},
              [](M& o) { return o.poseTrans(dv(0), dv(1)); }),
      vecCase("poseTransInv", {{"pose_from", Kind::Doubles}, {"pose_to_from", Kind::Doubles}},
              [](M& o) { return o.poseTransInv(dv(0), dv(1)); }),
      vecCase("poseInverse", {{"pose", Kind::Doubles}}, [](M& o) { return o.poseInverse(dv(0)); }),
      {"poseDistance", {{"p1", Kind::Doubles}, {"p2", Kind::Doubles}},
       [](M& o) { return json(o.poseDistance(dv(0), dv(1))); }, 2, 2.0, 0.0},
      {"poseAngleDistance", {{"p1", Kind::Doubles}, {"p2", Kind::Doubles}},
       [](M& o) { return json(o.poseAngleDistance(dv(0), dv(1))); }, 0.25, 0.25, 0.0},
      {"poseEqual", {{"p1", Kind::Doubles}, {"p2", Kind::Doubles}, {"eps", Kind::Double}},
       [](M& o) { return json(o.poseEqual(dv(0), dv(1), d(2))); }, false, false, true},
      // Frames and rotations.
      vecCase("transferRefFrame", {{"F_b_a_old", Kind::Doubles}, {"V_in_a", Kind::Doubles}, {"type", Kind::Int}},
              [](M& o) { return o.transferRefFrame(dv(0), three(dv(1)), i(2)); }),
      vecCase("poseRotation", {{"pose", Kind::Doubles}, {"rotv", Kind::Doubles}},
              [](M& o) { return o.poseRotation(dv(0), dv(1)); }),
      // As many values as the controller sends, although the sample has six.
      {"rpyToQuaternion", {{"rpy", Kind::Doubles}}, [](M& o) { return json(o.rpyToQuaternion(dv(0))); },
       json::parse("[1, 0, 0, 0]"), json::parse("[1.0, 0.0, 0.0, 0.0]"), kSix},
      vecCase("quaternionToRpy", {{"quant", Kind::Doubles}}, [](M& o) { return o.quaternionToRpy(dv(0)); }),
      // Identification and circles.
      {"tcpOffsetIdentify", {{"poses", Kind::Matrix}}, [](M& o) { return json(o.tcpOffsetIdentify(dm(0))); },
       kVecCode, kVecCodeResult, kVecCodeSample},
      {"calibrateCoordinate", {{"poses", Kind::Matrix}, {"type", Kind::Int}},
       [](M& o) { return json(o.calibrateCoordinate(dm(0), i(1))); }, kVecCode, kVecCodeResult, kVecCodeSample},
      {"calculateCircleFourthPoint",
       {{"p1", Kind::Doubles}, {"p2", Kind::Doubles}, {"p3", Kind::Doubles}, {"mode", Kind::Int}},
       [](M& o) { return json(o.calculateCircleFourthPoint(dv(0), dv(1), dv(2), i(3))); }, kVecCode, kVecCodeResult,
       kVecCodeSample},
      // Forces, velocities and sensor-guided corrections.
      vecCase("forceTrans", {{"pose_a_in_b", Kind::Doubles}, {"force_in_a", Kind::Doubles}},
              [](M& o) { return o.forceTrans(dv(0), dv(1)); }),
      vecCase("getDeltaPoseBySensorDistance",
              {{"distances", Kind::Doubles}, {"position", Kind::Double}, {"radius", Kind::Double},
               {"track_scale", Kind::Double}},
              [](M& o) { return o.getDeltaPoseBySensorDistance(dv(0), d(1), d(2), d(3)); }),
      vecCase("deltaPoseTrans", {{"pose_a_in_b", Kind::Doubles}, {"ft_in_a", Kind::Doubles}},
              [](M& o) { return o.deltaPoseTrans(dv(0), dv(1)); }),
      vecCase("deltaPoseAdd", {{"pose_a_in_b", Kind::Doubles}, {"v_in_b", Kind::Doubles}},
              [](M& o) { return o.deltaPoseAdd(dv(0), dv(1)); }),
  };
  return kCases;
}

const std::vector<Case<Serial>>& serialCases() {
  using namespace contract;
  using S = Serial;
  // stop_bits is generated as a float through f(), a single byte through c(), and a byte list
  // through cv(); every other row returns the int code through intCase.
  static const std::vector<Case<S>> kCases = {
      intCase<S>("serialOpen",
                 {{"device", Kind::String}, {"baud", Kind::Int}, {"stop_bits", Kind::Float}, {"even", Kind::Int},
                  {"serial_name", Kind::String}},
                 [](S& o) { return o.serialOpen(s(0), i(1), f(2), i(3), s(4)); }),
      intCase<S>("serialClose", {{"serial_name", Kind::String}}, [](S& o) { return o.serialClose(s(0)); }),
      intCase<S>("serialReadByte", {{"variable", Kind::String}, {"serial_name", Kind::String}},
                 [](S& o) { return o.serialReadByte(s(0), s(1)); }),
      intCase<S>("serialReadByteList", {{"number", Kind::Int}, {"variable", Kind::String}, {"serial_name", Kind::String}},
                 [](S& o) { return o.serialReadByteList(i(0), s(1), s(2)); }),
      intCase<S>("serialReadString",
                 {{"variable", Kind::String},
                  {"serial_name", Kind::String},
                  {"prefix", Kind::String},
                  {"suffix", Kind::String},
                  {"interpret_escape", Kind::Bool}},
                 [](S& o) { return o.serialReadString(s(0), s(1), s(2), s(3), b(4)); }),
      intCase<S>("serialSendByte", {{"value", Kind::Byte}, {"serial_name", Kind::String}},
                 [](S& o) { return o.serialSendByte(c(0), s(1)); }),
      intCase<S>("serialSendInt", {{"value", Kind::Int}, {"serial_name", Kind::String}},
                 [](S& o) { return o.serialSendInt(i(0), s(1)); }),
      intCase<S>("serialSendLine", {{"str", Kind::String}, {"serial_name", Kind::String}},
                 [](S& o) { return o.serialSendLine(s(0), s(1)); }),
      intCase<S>("serialSendString", {{"str", Kind::String}, {"serial_name", Kind::String}},
                 [](S& o) { return o.serialSendString(s(0), s(1)); }),
      intCase<S>("serialSendAllString", {{"is_check", Kind::Bool}, {"str", Kind::Bytes}, {"serial_name", Kind::String}},
                 [](S& o) { return o.serialSendAllString(b(0), cv(1), s(2)); }),
  };
  return kCases;
}

const std::vector<Case<Socket>>& socketCases() {
  using namespace contract;
  using S = Socket;
  // socketHasConnected is the only row that does not return an int code; it returns a bool, with
  // the sample true against the reply false.
  static const std::vector<Case<S>> kCases = {
      intCase<S>("socketOpen", {{"address", Kind::String}, {"port", Kind::Int}, {"socket_name", Kind::String}},
                 [](S& o) { return o.socketOpen(s(0), i(1), s(2)); }),
      intCase<S>("socketClose", {{"socket_name", Kind::String}}, [](S& o) { return o.socketClose(s(0)); }),
      intCase<S>("socketReadAsciiFloat",
                 {{"number", Kind::Int}, {"variable", Kind::String}, {"socket_name", Kind::String}},
                 [](S& o) { return o.socketReadAsciiFloat(i(0), s(1), s(2)); }),
      intCase<S>("socketReadBinaryInteger",
                 {{"number", Kind::Int}, {"variable", Kind::String}, {"socket_name", Kind::String}},
                 [](S& o) { return o.socketReadBinaryInteger(i(0), s(1), s(2)); }),
      intCase<S>("socketReadByteList", {{"number", Kind::Int}, {"variable", Kind::String}, {"socket_name", Kind::String}},
                 [](S& o) { return o.socketReadByteList(i(0), s(1), s(2)); }),
      intCase<S>("socketReadString",
                 {{"variable", Kind::String},
                  {"socket_name", Kind::String},
                  {"prefix", Kind::String},
                  {"suffix", Kind::String},
                  {"interpret_escape", Kind::Bool}},
                 [](S& o) { return o.socketReadString(s(0), s(1), s(2), s(3), b(4)); }),
      intCase<S>("socketReadAllString", {{"variable", Kind::String}, {"socket_name", Kind::String}},
                 [](S& o) { return o.socketReadAllString(s(0), s(1)); }),
      intCase<S>("socketSendByte", {{"value", Kind::Byte}, {"socket_name", Kind::String}},
                 [](S& o) { return o.socketSendByte(c(0), s(1)); }),
      intCase<S>("socketSendInt", {{"value", Kind::Int}, {"socket_name", Kind::String}},
                 [](S& o) { return o.socketSendInt(i(0), s(1)); }),
      intCase<S>("socketSendLine", {{"str", Kind::String}, {"socket_name", Kind::String}},
                 [](S& o) { return o.socketSendLine(s(0), s(1)); }),
      intCase<S>("socketSendString", {{"str", Kind::String}, {"socket_name", Kind::String}},
                 [](S& o) { return o.socketSendString(s(0), s(1)); }),
      intCase<S>("socketSendAllString", {{"is_check", Kind::Bool}, {"str", Kind::Bytes}, {"socket_name", Kind::String}},
                 [](S& o) { return o.socketSendAllString(b(0), cv(1), s(2)); }),
      {"socketHasConnected", {{"socket_name", Kind::String}}, [](S& o) { return json(o.socketHasConnected(s(0))); },
       false, false, true},
  };
  return kCases;
}

using UtilityContract = ClientTest;

// Its rows must name every method the header declares (remote_method_list_test).
const contract::Listed kListedSystemInfo("SystemInfo", systemInfoCases);
// Each registration pairs a header's name with its table, so a method added to the header without
// a row here is caught.
const contract::Listed kListedMath("Math", mathCases);
const contract::Listed kListedSerial("Serial", serialCases);
const contract::Listed kListedSocket("Socket", socketCases);

// The sample object is made from the Impl class with an empty name, and run compares against it.
TEST_F(UtilityContract, SystemInfoEveryMethod) {
  auto sample = contract::makeSampleObject<SystemInfo, common_interface::SystemInfoImpl>("");
  contract::run(sim, *rpc, *rpc->getSystemInfo(), "SystemInfo.", systemInfoCases(), sample.get());
}

TEST_F(UtilityContract, MathEveryMethod) {
  auto sample = contract::makeSampleObject<Math, common_interface::MathImpl>("");
  contract::run(sim, *rpc, *rpc->getMath(), "Math.", mathCases(), sample.get());
}

TEST_F(UtilityContract, SerialEveryMethod) {
  auto sample = contract::makeSampleObject<Serial, common_interface::SerialImpl>("");
  contract::run(sim, *rpc, *rpc->getSerial(), "Serial.", serialCases(), sample.get());
}

TEST_F(UtilityContract, SocketEveryMethod) {
  auto sample = contract::makeSampleObject<Socket, common_interface::SocketImpl>("");
  contract::run(sim, *rpc, *rpc->getSocket(), "Socket.", socketCases(), sample.get());
}

// Default-constructed utility objects belong to no client; each listed call must fail the way
// expectEachFailsWithoutRecord checks.
TEST(UtilityObjects, WithoutRecordFail) {
  SystemInfo info;
  Math math;
  Serial serial;
  Socket socket;
  expectEachFailsWithoutRecord({
      [&] { info.getControlSystemTime(); },   [&] { info.getControlSoftwareBuildDate(); },
      [&] { math.tcpOffsetIdentify({}); },    [&] { serial.serialSendAllString(true, {}, ""); },
      [&] { socket.socketHasConnected(""); },
  });
}

TEST_F(UtilityContract, RequestsByteExact) {
  struct Row {
    const char* method;
    std::function<void()> call;
    json reply;
    std::string params;  // empty: no "params" member
  };
  auto math = rpc->getMath();
  auto serial = rpc->getSerial();
  auto socket = rpc->getSocket();
  auto info = rpc->getSystemInfo();
  // The integer zeros in pose go out as 0.0 and 1.0, as the transferRefFrame and poseTrans rows
  // expect.
  const std::vector<double> pose = {0.1, 0.2, 0.3, 0, 0, 1};
  // Bytes go out as unsigned numbers: '\xC8' as 200, '\xFF' as 255 and '\x80' in a list as 128,
  // never negative. The stop bits 1 goes out as 1.0 and 1.5f as 1.5. The array {1, 0, -2} becomes
  // doubles, an empty vector becomes [], and the rows of a ragged matrix are sent as given.
  const Row rows[] = {
      {"Serial.serialSendByte", [&] { serial->serialSendByte('A', "s1"); }, 0, R"({"serial_name":"s1","value":65})"},
      {"Serial.serialSendByte", [&] { serial->serialSendByte('\xC8', "s1"); }, 0, R"({"serial_name":"s1","value":200})"},
      {"Socket.socketSendByte", [&] { socket->socketSendByte('\xFF', "k"); }, 0, R"({"socket_name":"k","value":255})"},
      {"Serial.serialSendAllString", [&] { serial->serialSendAllString(true, {'a', 'b', '\x80'}, "s1"); }, 0,
       R"({"is_check":true,"serial_name":"s1","str":[97,98,128]})"},
      {"Socket.socketSendAllString", [&] { socket->socketSendAllString(false, {}, "k"); }, 0,
       R"({"is_check":false,"socket_name":"k","str":[]})"},
      {"Serial.serialOpen", [&] { serial->serialOpen("/dev/ttyS1", 115200, 1, 0, "s1"); }, 0,
       R"({"baud":115200,"device":"/dev/ttyS1","even":0,"serial_name":"s1","stop_bits":1.0})"},
      {"Serial.serialOpen", [&] { serial->serialOpen("/dev/ttyS1", 9600, 1.5f, 2, "s1"); }, 0,
       R"({"baud":9600,"device":"/dev/ttyS1","even":2,"serial_name":"s1","stop_bits":1.5})"},
      {"Math.transferRefFrame", [&] { math->transferRefFrame(pose, {1, 0, -2}, 1); }, kSix,
       R"({"F_b_a_old":[0.1,0.2,0.3,0.0,0.0,1.0],"V_in_a":[1.0,0.0,-2.0],"type":1})"},
      {"Math.poseTrans", [&] { math->poseTrans(pose, {}); }, kSix,
       R"({"pose_from":[0.1,0.2,0.3,0.0,0.0,1.0],"pose_from_to":[]})"},
      {"Math.tcpOffsetIdentify", [&] { math->tcpOffsetIdentify({pose, {1}}); }, kVecCodeSample,
       R"({"poses":[[0.1,0.2,0.3,0.0,0.0,1.0],[1.0]]})"},
      {"SystemInfo.getControlSystemTime", [&] { info->getControlSystemTime(); }, 1, ""},
  };
  // Each row scripts its reply, makes the call, and compares the raw text of the request it sent
  // with requestText for that method and params.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.params);
    sim.reply(row.method, row.reply);
    row.call();
    const auto r = sim.requests().back();
    EXPECT_EQ(r.raw, requestText(r, row.method, row.params));
  }
}

// The controller clock converts itself: any integer as unsigned 64 bits, floats truncated,
// every other kind a failure (-14; 0 in exception-free mode).
TEST_F(UtilityContract, ControlSystemTime) {
  // The rows and the error case below all call this one SystemInfo object.
  auto info = rpc->getSystemInfo();
  const char* name = "SystemInfo.getControlSystemTime";
  struct Row {
    json reply;
    bool ok;
    uint64_t expected;
  };
  // 2^32 shows the value is not narrowed to 32 bits, 12.9 truncates to 12, and -1 wraps to
  // UINT64_MAX. Booleans, strings, null and arrays are refused, and so is 1e30, which no 64-bit
  // integer can hold.
  const Row rows[] = {
      {json::parse("18446744073709551615"), true, UINT64_MAX},
      {json::parse("4294967296"), true, 4294967296ull},
      {json::parse("12.9"), true, 12},
      {json::parse("-1"), true, UINT64_MAX},  // a negative integer wraps around
      {0, true, 0},
      {true, false, 0},
      {"12", false, 0},
      {nullptr, false, 0},
      {json::array({1}), false, 0},
      {json::parse("1e30"), false, 0},  // beyond 64 bits: refused, not undefined
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reply.dump());
    expectConversion(
        sim, *rpc, name, row.reply, [&] { return json(info->getControlSystemTime()); },
        row.ok ? json(row.expected) : json(), 0u);
  }
  // An error reply goes through the same mapping.
  sim.replyError(name, -32601, "Method not found");
  // The error reply is scripted first, then the call is made and the KivoException it throws is
  // captured.
  const auto e = kivoFailure([&] { info->getControlSystemTime(); });
  EXPECT_EQ(e.code(), -10);
  // The text is the method name, a dash, then the controller's code, so -32601 yields
  // "SystemInfo.getControlSystemTime--32601: Method not found".
  EXPECT_EQ(std::string(e.what()), std::string(name) + "--32601: Method not found");
}

// Pair results: the vector keeps the controller's length; a wrong shape fails with -14 and
// gives six zeros and 0 in exception-free mode.
TEST_F(UtilityContract, PairResults) {
  // The rows of this test all go through tcpOffsetIdentify on this one Math object.
  auto math = rpc->getMath();
  const char* name = "Math.tcpOffsetIdentify";
  struct Row {
    const char* what;
    json reply;
    json expected;  // null: the conversion fails
  };
  // Only the first two elements are read, so a third is dropped. An empty vector is accepted. A
  // missing code, a non-array reply, a first element that is not an array, text in the vector and
  // a code given as text all fail.
  const Row rows[] = {
      {"extra element ignored", json::parse("[[1, 2.5], 0, 9]"), json::parse("[[1.0, 2.5], 0]")},
      {"empty vector", json::parse("[[], 2]"), json::parse("[[], 2]")},
      {"one element", json::parse("[[1, 2]]"), nullptr},
      {"not an array", json::parse(R"({"a": 1})"), nullptr},
      {"first not an array", json::parse("[5, 0]"), nullptr},
      {"text in the vector", json::parse(R"([[1, "x"], 0])"), nullptr},
      {"code a text", json::parse(R"([[1], "0"])"), nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    expectConversion(
        sim, *rpc, name, row.reply, [&] { return json(math->tcpOffsetIdentify({})); }, row.expected, kVecCodeSample);
  }
}

}  // namespace
}  // namespace zarn::test::utility_contract_test
