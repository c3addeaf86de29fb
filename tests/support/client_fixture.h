#pragma once
// A simulated controller on an ephemeral loopback port and an RpcClient logged in to it.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "simulated_controller/simulated_controller.h"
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

}  // namespace zarn::test
