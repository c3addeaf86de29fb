// A forked child that holds copies of the parent's clients (streaming, idle, RPC, script)
// and exits: it must neither hang nor crash, and the parent streams and calls on as before.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "simulated_controller/rtde_channel.h"
#include "simulated_controller/script_channel.h"
#include "simulated_controller/simulated_controller.h"
#include "support/client_fixture.h"
#include "zarn/kivo_sdk/rtde_client.h"
#include "zarn/kivo_sdk/script_client.h"

// A forked child leaves the inherited clients and their threads' data to the ending process
// (nothing of them may be freed there): no leak report for it under LeakSanitizer.
static const pid_t gTestProcess = ::getpid();
extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off() { return ::getpid() != gTestProcess; }

namespace zarn::test {
namespace {

using kivo_sdk::RtdeClient;
using kivo_sdk::ScriptClient;

void quiet(int, const char*, int, const std::string&) {}

// The clients a program keeps for its whole life (globals in a real program).
struct Held {
  std::shared_ptr<kivo_sdk::RpcClient> rpc;
  std::shared_ptr<RtdeClient> streaming = std::make_shared<RtdeClient>();
  std::shared_ptr<ScriptClient> script = std::make_shared<ScriptClient>();
  std::shared_ptr<RtdeClient> idleRtde = std::make_shared<RtdeClient>();
  std::shared_ptr<ScriptClient> idleScript = std::make_shared<ScriptClient>();
};

// The child's life: inherited clients are inert (not connected, connect refused), its own
// work; then it drops everything (or keeps it) and exits. Exit status: 0, or the failed step.
[[noreturn]] void childLife(Held& held, bool drop, uint16_t rtdePort) {
  int failed = 0;
  if (held.rpc->hasConnected() || held.streaming->hasConnected() || held.streaming->hasLogined() ||
      held.script->hasConnected())
    failed = 10;
  if (held.idleRtde->connect("127.0.0.1", rtdePort) != -1) failed = 11;
  held.streaming->disconnect();  // leaves the parent's connection
  {
    RtdeClient own;  // a client of the child's own works
    own.setLogHandler(quiet);
    if (own.connect("127.0.0.1", rtdePort) != 0 || own.login("", "") != 0) failed = 12;
  }
  if (drop) held = Held{};  // the copies go before exit
  std::exit(failed);
}

// The child's exit status, or -1 when it did not end within the bound (it is then killed).
int waitChild(pid_t child, std::chrono::seconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polls the child's end
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ClientFork, ChildThatExitsHoldingOrDroppingCopiesLeavesTheParentAlone) {
  sim::SimulatedController controller;
  sim::RtdeChannel rtdeSim;
  sim::ScriptChannel scriptSim;
  for (const bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "child drops its copies" : "child exits holding them");
    Held held;
    held.rpc = connectAndLogin(controller);
    std::atomic<int> messages{0};
    for (auto& c : {held.streaming, held.idleRtde}) c->setLogHandler(quiet);
    for (auto& c : {held.script, held.idleScript}) c->setLogHandler(quiet);
    ASSERT_EQ(held.streaming->connect("127.0.0.1", rtdeSim.port()), 0);
    ASSERT_EQ(held.streaming->login("", ""), 0);
    const int channel = held.streaming->setTopic(false, {"R1_actual_q"}, 500, 0);
    ASSERT_GE(channel, 0);
    held.streaming->subscribe(channel, [&](kivo_sdk::InputParser&) { ++messages; });
    ASSERT_EQ(held.script->connect("127.0.0.1", scriptSim.port()), 0);
    ASSERT_EQ(held.script->login("", ""), 0);
    ASSERT_TRUE(rtdeSim.waitUntil([&] { return messages > 5; }, std::chrono::seconds(10)));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) childLife(held, drop, rtdeSim.port());
    EXPECT_EQ(waitChild(child, std::chrono::seconds(30)), 0);

    // The parent's stream goes on, its connections stay up, and its next calls work.
    const int before = messages;
    EXPECT_TRUE(rtdeSim.waitUntil([&] { return messages > before + 20; }, std::chrono::seconds(10)));
    EXPECT_TRUE(held.streaming->hasConnected());
    EXPECT_TRUE(held.rpc->hasConnected());
    EXPECT_NO_THROW(held.rpc->getSystemInfo()->getInterfaceVersionCode());
    const size_t scripts = scriptSim.scripts().size();
    EXPECT_EQ(held.script->sendString("x = 1"), 0);
    EXPECT_TRUE(scriptSim.waitForScripts(scripts + 1, std::chrono::seconds(10)));
  }
}

}  // namespace
}  // namespace zarn::test
