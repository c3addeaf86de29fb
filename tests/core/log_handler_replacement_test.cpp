// Replacing a log handler whose destructor logs through its client: every client and the
// process-wide handler destroy the old handler after releasing their lock, so the line it
// writes reaches the new handler instead of waiting for that lock forever.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "simulated_controller/rtde_channel.h"
#include "simulated_controller/script_channel.h"
#include "simulated_controller/simulated_controller.h"
#include "support/watchdog.h"
#include "zarn/kivo_sdk/rpc_client.h"
#include "zarn/kivo_sdk/rtde_client.h"
#include "zarn/kivo_sdk/script_client.h"
#include "zarn/log.h"

namespace zarn::test::handler_replacement_test {
namespace {

using namespace std::chrono_literals;

// Runs `last` when the last copy of the handler holding it goes.
struct Farewell {
  explicit Farewell(std::function<void()> f) : last(std::move(f)) {}
  Farewell(const Farewell&) = delete;
  Farewell& operator=(const Farewell&) = delete;
  ~Farewell() { last(); }
  std::function<void()> last;
};

// A connected client, how its handler is replaced, and a call that logs through that handler.
struct Subject {
  std::shared_ptr<void> client;
  std::function<void(LogHandler)> setHandler;
  std::function<void()> logThroughClient;
};

template <class Client>
Subject streamSubject(uint16_t port) {
  auto client = std::make_shared<Client>();
  EXPECT_EQ(client->connect("127.0.0.1", port), 0);
  return {client, [client](LogHandler h) { client->setLogHandler(std::move(h)); }, [client] { client->disconnect(); }};
}

Subject rpcSubject(uint16_t port, bool ownHandler) {
  auto rpc = std::make_shared<kivo_sdk::RpcClient>();
  rpc->setRequestTimeout(5000);  // the version query on a loaded machine
  EXPECT_EQ(rpc->connect("127.0.0.1", port), 0);
  std::function<void(LogHandler)> set = [rpc](LogHandler h) { rpc->setLogHandler(h); };
  if (!ownHandler) set = [](LogHandler h) { setGlobalLogHandler(std::move(h)); };
  return {rpc, set, [rpc] { rpc->disconnect(); }};
}

struct Controllers {
  sim::SimulatedController rpc;
  sim::RtdeChannel rtde;
  sim::ScriptChannel script;
};

struct ReplaceCase {
  const char* name;
  std::function<Subject(Controllers&)> make;
  const char* line;  // logged by logThroughClient
};

const ReplaceCase kReplaceCases[] = {
    {"RpcClient", [](Controllers& c) { return rpcSubject(c.rpc.rpcPort(), true); }, "RPC client disconnected."},
    {"RtdeClient", [](Controllers& c) { return streamSubject<kivo_sdk::RtdeClient>(c.rtde.port()); },
     "RTDE client disconnected."},
    {"ScriptClient", [](Controllers& c) { return streamSubject<kivo_sdk::ScriptClient>(c.script.port()); },
     "SCRIPT Tcp client disconnected."},
    {"process-wide handler (an RpcClient without its own)",
     [](Controllers& c) { return rpcSubject(c.rpc.rpcPort(), false); }, "RPC client disconnected."},
};

TEST(LogHandlerReplacement, TheOldHandlersDestructorMayLogThroughItsClient) {
  Controllers controllers;
  for (const auto& row : kReplaceCases) {
    SCOPED_TRACE(row.name);
    std::mutex m;
    std::vector<std::string> seen;
    {
      Watchdog dog(30s, std::string("replacing the log handler of ") + row.name);
      Subject subject = row.make(controllers);
      auto farewell = std::make_shared<Farewell>(subject.logThroughClient);
      subject.setHandler([farewell](int, const char*, int, const std::string&) {});
      farewell.reset();  // the handler now holds the only reference
      subject.setHandler([&](int, const char*, int, const std::string& text) {
        std::lock_guard<std::mutex> lock(m);
        seen.push_back(text);
      });
      setGlobalLogHandler(nullptr);  // the recorder may be the process-wide handler: it goes first
    }
    std::lock_guard<std::mutex> lock(m);
    EXPECT_NE(std::find(seen.begin(), seen.end(), row.line), seen.end());
  }
}

}  // namespace
}  // namespace zarn::test::handler_replacement_test
