#pragma once
// Contract test over remote methods, driven by a table per interface. For each method the
// table gives its remote name, its parameter keys with their JSON kinds in C++ call order,
// a call that passes the position-dependent values below, a canned reply and the expected
// converted result. The runner checks the method name, the exact key set, each value's kind
// and that each key carries the value of its own position (swapped parameters fail), the
// conversion of the reply, the sample value after an error in exception-free mode and, for
// interfaces with a sample flag, the sample value with nothing sent.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/client_fixture.h"
#include "jsonrpc_client/interface_record.h"

namespace zarn::test::contract {

// Values for the parameter at position `pos` (0-based, in C++ call order).
inline int i(int pos) { return 11 + pos; }
inline unsigned u(int pos) { return 3000000000u + static_cast<unsigned>(pos); }
inline double d(int pos) { return pos + 1.0; }  // integral on purpose: must still go out as a float
inline float f(int pos) { return 0.5f + static_cast<float>(pos); }
inline bool b(int pos) { return pos % 2 == 0; }
inline std::string s(int pos) { return "text" + std::to_string(pos); }
inline std::vector<double> dv(int pos) { return {pos + 0.25, pos + 0.5, pos + 2.0}; }
inline std::vector<float> fv(int pos) { return {pos + 0.25f, pos + 0.5f}; }
inline std::vector<int> iv(int pos) { return {pos, pos + 1, -pos - 2}; }
inline std::vector<bool> bv(int pos) { return {pos % 2 == 0, pos % 2 != 0, true}; }
inline std::vector<std::string> sv(int pos) { return {s(pos), s(pos) + "b"}; }
inline std::vector<std::vector<double>> dm(int pos) { return {dv(pos), {pos + 7.0}}; }  // ragged
inline std::vector<char> cv(int pos) { return {char(0x01 + pos), char(0xC8), char(0x7F)}; }  // 200 goes out as 200
inline char c(int pos) { return static_cast<char>(0xF0 + pos); }

enum class Kind { Int, Uint, Double, Float, Bool, String, Ints, Doubles, Floats, Bools, Strings, Matrix, Bytes, Byte, Custom };

// The JSON each kind of value at `pos` must arrive as.
inline json expected(Kind kind, int pos) {
  switch (kind) {
    case Kind::Int: return i(pos);
    case Kind::Uint: return u(pos);
    case Kind::Double: return d(pos);
    case Kind::Float: return static_cast<double>(f(pos));
    case Kind::Bool: return b(pos);
    case Kind::String: return s(pos);
    case Kind::Ints: return iv(pos);
    case Kind::Doubles: return dv(pos);
    case Kind::Floats: { json a = json::array(); for (float x : fv(pos)) a.push_back(static_cast<double>(x)); return a; }
    case Kind::Bools: return bv(pos);
    case Kind::Strings: return sv(pos);
    case Kind::Matrix: return dm(pos);
    case Kind::Bytes: { json a = json::array(); for (char x : cv(pos)) a.push_back(static_cast<uint8_t>(x)); return a; }
    case Kind::Byte: return static_cast<uint8_t>(c(pos));
    case Kind::Custom: break;
  }
  return nullptr;
}

struct Param {
  const char* key;
  Kind kind;
  json custom = nullptr;  // the expected value for Kind::Custom (records, enums by name)
};

template <typename Interface>
struct Case {
  const char* method;
  std::vector<Param> params;
  std::function<json(Interface&)> call;  // calls the method with the values above, result as JSON
  json reply;                            // "result" the controller answers
  json result;                           // the converted result, as JSON
  json sample;                           // the result in exception-free mode after an error
};

// A canned reply, its converted result and the sample value: one per result type, for the
// rows of that type.
struct Reply {
  json reply, result, sample;
};

// A row whose reply, result and sample come from `r`. Take it per interface as
// `const auto row = &contract::row<X>;`, so that lambdas and braced lists convert in calls.
template <typename Interface>
Case<Interface> row(const char* method, std::vector<Param> params, std::function<json(Interface&)> call,
                    const Reply& r) {
  return {method, std::move(params), std::move(call), r.reply, r.result, r.sample};
}

// A method without parameters, whose reply converts as `r` says.
template <typename Interface>
Case<Interface> getter(const char* method, std::function<json(Interface&)> call, const Reply& r) {
  return row<Interface>(method, {}, std::move(call), r);
}

// Calls a method without parameters, its result as JSON.
template <typename Interface, typename R>
std::function<json(Interface&)> get(R (Interface::*m)()) {
  return [m](Interface& o) { return json((o.*m)()); };
}

// Exact kind check: 1 and 1.0 differ. Signed and unsigned integers count as one kind: the
// request text cannot tell a positive signed integer from an unsigned one (the parser reads
// both as unsigned); the value comparison catches a sign or range change.
inline bool sameKind(const json& a, const json& b) {
  if (a.type() != b.type() && !(a.is_number_integer() && b.is_number_integer())) return false;
  if (a.is_array() && a.size() == b.size())
    for (size_t k = 0; k < a.size(); ++k)
      if (!sameKind(a[k], b[k])) return false;
  if (a.is_object())
    for (auto it = a.begin(); it != a.end(); ++it)
      if (!b.contains(it.key()) || !sameKind(it.value(), b[it.key()])) return false;
  return true;
}

// Runs every case against `object` (whose remote names start with `prefix`, such as
// "robot1.MotionControl.") and, when given, against `sampleObject` (sample flag set).
template <typename Interface>
void run(sim::SimulatedController& sim, kivo_sdk::RpcClient& rpc, Interface& object, const std::string& prefix,
         const std::vector<Case<Interface>>& cases, Interface* sampleObject = nullptr) {
  std::set<std::string> seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(prefix + c.method);
    EXPECT_TRUE(seen.insert(c.method).second) << "method listed twice";
    const std::string name = prefix + c.method;

    // Request and reply conversion.
    const size_t before = sim.requestCount();
    sim.reply(name, c.reply);
    json got;
    try {
      got = c.call(object);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "call threw: " << e.what();
      continue;
    }
    EXPECT_EQ(got, c.result);
    ASSERT_EQ(sim.requestCount(), before + 1);
    const auto request = sim.requests().back();
    EXPECT_EQ(request.method, name);
    const json sent = json::parse(request.raw);
    if (c.params.empty()) {
      EXPECT_FALSE(sent.contains("params")) << request.raw;
    } else {
      ASSERT_TRUE(sent.contains("params")) << request.raw;
      const json& params = sent["params"];
      std::set<std::string> keys;
      for (auto it = params.begin(); it != params.end(); ++it) keys.insert(it.key());
      std::set<std::string> wanted;
      for (size_t pos = 0; pos < c.params.size(); ++pos) {
        const auto& p = c.params[pos];
        wanted.insert(p.key);
        const json want = p.kind == Kind::Custom ? p.custom : expected(p.kind, static_cast<int>(pos));
        ASSERT_TRUE(params.contains(p.key)) << "missing key " << p.key << " in " << request.raw;
        EXPECT_EQ(params[p.key], want) << "key " << p.key << " in " << request.raw;
        EXPECT_TRUE(sameKind(params[p.key], want)) << "kind of " << p.key << " in " << request.raw;
      }
      EXPECT_EQ(keys, wanted) << request.raw;
    }

    // Exception-free mode: the sample value and the mapped code.
    sim.replyError(name, -32602, "Invalid params");
    rpc.setExceptionFree(true);
    json fallback;
    try {
      fallback = c.call(object);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "threw in exception-free mode: " << e.what();
    }
    rpc.setExceptionFree(false);
    EXPECT_EQ(fallback, c.sample);
    EXPECT_EQ(rpc.errorCode(), -11);

    // Sample flag: the sample value and nothing sent.
    if (sampleObject) {
      const size_t count = sim.requestCount();
      EXPECT_EQ(c.call(*sampleObject), c.sample);
      EXPECT_EQ(sim.requestCount(), count);
    }
  }
  expectAllScriptsUsed(sim);
}

// The contract tables of the test program by interface ("RobotState"): for each, the remote
// names of its rows. The completeness test compares them with the methods the interface
// headers declare, so a method without a row fails there, by name.
using MethodNames = std::function<std::vector<std::string>()>;
inline std::map<std::string, MethodNames>& tables() {
  static std::map<std::string, MethodNames> byInterface;
  return byInterface;
}

// Lists a table under its interface; `cases` is the function that builds the table. Made as
// a static object beside the table: `const contract::Listed kListed("RobotState", cases);`.
struct Listed {
  template <typename Cases>
  Listed(const char* interface, Cases cases) {
    tables()[interface] = [cases] {
      std::vector<std::string> names;
      for (const auto& c : cases()) names.push_back(c.method);
      return names;
    };
  }
};

// An object of the interface with its sample flag set (as the library makes none).
template <typename Interface, typename Impl>
std::unique_ptr<Interface> makeSampleObject(const std::string& robot = "robot1") {
  return std::make_unique<jsonrpc_client::RemoteObject<Interface, Impl>>(nullptr, robot, true);
}

// Runs the table on a fresh controller against the interface of "robot1" that `pick` names,
// and against an object of it with the sample flag set.
template <typename Interface, typename Impl>
void runOnRobot(std::shared_ptr<Interface> (common_interface::RobotInterface::*pick)(), const std::string& prefix,
                const std::vector<Case<Interface>>& cases) {
  sim::SimulatedController sim;
  auto rpc = connectAndLogin(sim);
  const auto object = ((*rpc->getRobotInterface("robot1")).*pick)();
  ASSERT_TRUE(object);
  const auto sample = makeSampleObject<Interface, Impl>();
  run(sim, *rpc, *object, prefix, cases, sample.get());
}

}  // namespace zarn::test::contract
