#pragma once
// A simulated controller on an ephemeral loopback port and an RpcClient logged in to it,
// and the checks the client tests share: failures, fallbacks and request texts.

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "simulated_controller/simulated_controller.h"
#include "zarn/common_interface/error_stack.h"
#include "zarn/kivo_sdk/rpc_client.h"

namespace zarn::test {

using namespace std::chrono_literals;
using json = nlohmann::json;

// Generous: only tests of the time-out itself use a short one.
constexpr int kTestTimeoutMs = 5000;

inline std::shared_ptr<kivo_sdk::RpcClient> connectAndLogin(sim::SimulatedController& sim,
                                                            const std::string& user = "zarn",
                                                            const std::string& password = "zarn") {
  auto rpc = std::make_shared<kivo_sdk::RpcClient>();
  rpc->setLogHandler([](int, const char*, int, const std::string&) {});
  rpc->setRequestTimeout(kTestTimeoutMs);
  EXPECT_EQ(rpc->connect("127.0.0.1", sim.rpcPort()), 0);
  EXPECT_EQ(rpc->login(user, password), 0);
  return rpc;
}

// Fails the test when a scripted answer was never asked for.
inline void expectAllScriptsUsed(const sim::SimulatedController& sim) {
  const auto unused = sim.unusedScripts();
  EXPECT_TRUE(unused.empty()) << "scripted but never requested: " << json(unused).dump();
}

// A test with its own controller and a client logged in to it; every scripted answer must
// have been asked for by the end.
class ClientTest : public ::testing::Test {
 protected:
  void TearDown() override { expectAllScriptsUsed(sim); }

  sim::SimulatedController sim;
  std::shared_ptr<kivo_sdk::RpcClient> rpc = connectAndLogin(sim);
};

// Runs `call`, which must throw a KivoException, and returns that exception. When it returns
// or throws anything else, records a failure and returns code 0 with a text saying so, which
// the caller's own checks on code and text then reject as well.
template <typename F>
common_interface::KivoException kivoFailure(F&& call) {
  try {
    std::forward<F>(call)();
    ADD_FAILURE() << "no exception";
    return {0, "(returned without an exception)"};
  } catch (const common_interface::KivoException& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "other exception: " << e.what();
  } catch (...) {
    ADD_FAILURE() << "exception of an unknown type";
  }
  return {0, "(another exception)"};
}

// Each call is on an object made without a client or record and must fail with -1.
inline void expectEachFailsWithoutRecord(const std::vector<std::function<void()>>& calls) {
  for (size_t k = 0; k < calls.size(); ++k) {
    SCOPED_TRACE("call " + std::to_string(k));
    EXPECT_EQ(kivoFailure(calls[k]).code(), -1);
  }
}

// A call that must fail with `code`: the exception carries the code and a text headed by
// "<name>-", and the client keeps the code; the same answer in exception-free mode returns
// `fallback`, again with the code. `answer` queues the controller's answer and runs before
// each of the two calls. Returns the exception for checks of its own.
template <typename Answer, typename Call, typename T>
common_interface::KivoException expectFailure(kivo_sdk::RpcClient& rpc, const std::string& name, int code,
                                              Answer&& answer, Call&& call, const T& fallback) {
  answer();
  auto e = kivoFailure(call);
  EXPECT_EQ(e.code(), code);
  EXPECT_EQ(std::string(e.what()).rfind(name + "-", 0), 0u) << e.what();
  EXPECT_EQ(rpc.errorCode(), code);
  answer();
  rpc.setExceptionFree(true);
  const auto got = call();
  rpc.setExceptionFree(false);
  EXPECT_EQ(got, fallback);
  EXPECT_EQ(rpc.errorCode(), code);
  return e;
}

// One reply to a member that converts its result itself: `call` gives the result as JSON,
// which must be `expected`; a null `expected` means the reply fails (-14), checked by
// expectFailure with the member's `fallback`.
template <typename Call>
void expectConversion(sim::SimulatedController& sim, kivo_sdk::RpcClient& rpc, const std::string& name,
                      const json& reply, Call&& call, const json& expected, const json& fallback) {
  const auto answer = [&] { sim.reply(name, reply); };
  if (!expected.is_null()) {
    answer();
    EXPECT_EQ(call(), expected);
    return;
  }
  expectFailure(rpc, name, -14, answer, call, fallback);
}

// A request exactly as the client writes it, with the id it drew in `r`: keys in byte order,
// no "params" when `params` is empty.
inline std::string requestText(const sim::Request& r, const std::string& method, const std::string& params = "") {
  const std::string head = R"({"id":")" + r.id + R"(","jsonrpc":"2.0","method":")" + method + "\"";
  return params.empty() ? head + "}" : head + R"(,"params":)" + params + "}";
}

// One row of a table of requests checked byte for byte.
template <typename Interface>
struct ExactRequest {
  const char* method;  // after the object's prefix
  std::function<void(Interface&)> call;
  json reply;          // "result" the controller answers
  std::string params;  // the "params" text; empty: no "params" member
};

// For each row: answers its reply, makes its call on `object` and compares the request sent
// with the row's, byte for byte. `prefix` is the object's part of the remote names.
template <typename Interface>
void expectExactRequests(sim::SimulatedController& sim, Interface& object, const std::string& prefix,
                         const std::vector<ExactRequest<Interface>>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.method) + " " + row.params);
    sim.reply(prefix + row.method, row.reply);
    row.call(object);
    const auto r = sim.requests().back();
    EXPECT_EQ(r.raw, requestText(r, prefix + row.method, row.params));
  }
}

}  // namespace zarn::test
