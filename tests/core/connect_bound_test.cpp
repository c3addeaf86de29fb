// A connect to an address that does not answer (a listener whose queue is full drops its SYN)
// ends at the clients' connect bound of 5 s, logged as a time-out; a destructor and exit() end
// a connect in progress in another thread at once.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/child_program.h"
#include "support/unanswered_listener.h"
#include "support/watchdog.h"
#include "zarn/kivo_sdk/rpc_client.h"
#include "zarn/kivo_sdk/rtde_client.h"
#include "zarn/kivo_sdk/script_client.h"
#include "zarn/log.h"

namespace zarn::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Keeps a client's log lines.
class ConnectLog {
 public:
  LogHandler handler() {
    return [this](int, const char*, int, const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_ += text + "\n";
    };
  }
  bool contains(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.find(part) != std::string::npos;
  }
  std::string dump() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::string lines_;
};

// One client of each kind behind the same calls.
struct AnyClient {
  const char* name;
  int failure;  // connect's result when the connection is not made
  std::function<void*(const LogHandler&)> make;
  std::function<int(void*, int port)> connect;
  std::function<void(void*)> destroy;
};

template <class Client>
AnyClient anyClient(const char* name, int failure) {
  return {name, failure,
          [](const LogHandler& log) -> void* {
            auto* c = new Client();
            c->setLogHandler(log);
            return c;
          },
          [](void* c, int port) { return static_cast<Client*>(c)->connect("127.0.0.1", port); },
          [](void* c) { delete static_cast<Client*>(c); }};
}

const std::vector<AnyClient>& clients() {
  static const std::vector<AnyClient> all = {anyClient<kivo_sdk::RpcClient>("RpcClient", -8),
                                             anyClient<kivo_sdk::RtdeClient>("RtdeClient", -1),
                                             anyClient<kivo_sdk::ScriptClient>("ScriptClient", -1)};
  return all;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Waits until a handshake more than `before` is under way towards `port`.
bool handshakeStarted(int port, int before) {
  const auto until = Clock::now() + 20s;
  while (synSentCount(port) <= before) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST(ConnectBound, UnansweredConnectEndsAtFiveSecondsAsATimeOut) {
  Watchdog watchdog(60s);
  UnansweredListener listener;
  struct Run {
    ConnectLog log;
    void* client = nullptr;
    std::future<std::pair<int, double>> result;
  };
  std::vector<Run> runs(clients().size());
  // The three connects run together: one bound's wait for all.
  for (size_t i = 0; i < runs.size(); ++i) {
    runs[i].client = clients()[i].make(runs[i].log.handler());
    runs[i].result = std::async(std::launch::async, [&, i] {
      const auto start = Clock::now();
      const int rc = clients()[i].connect(runs[i].client, listener.port());
      return std::make_pair(rc, seconds(Clock::now() - start));
    });
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(clients()[i].name);
    const auto [rc, took] = runs[i].result.get();
    EXPECT_EQ(rc, clients()[i].failure);
    // Not before the bound; the system's own retries would end it at 7 s. The slack above
    // is for a loaded machine.
    EXPECT_GE(took, 4.9);
    EXPECT_LT(took, 6.9);
    EXPECT_TRUE(runs[i].log.contains("timed out after 5000 ms")) << runs[i].log.dump();
    clients()[i].destroy(runs[i].client);
  }
}

TEST(ConnectBound, DestructorEndsAConnectInProgressInAnotherThread) {
  Watchdog watchdog(60s);
  UnansweredListener listener;
  for (const auto& kind : clients()) {
    SCOPED_TRACE(kind.name);
    ConnectLog log;
    void* client = kind.make(log.handler());
    const int before = synSentCount(listener.port());
    auto result = std::async(std::launch::async, [&] { return kind.connect(client, listener.port()); });
    ASSERT_TRUE(handshakeStarted(listener.port(), before));
    const auto start = Clock::now();
    kind.destroy(client);
    const double took = seconds(Clock::now() - start);
    EXPECT_EQ(result.get(), kind.failure);
    // At once, where the connect's own bound is 5 s.
    EXPECT_LT(took, 2.0);
  }
}

TEST(ConnectBound, ExitEndsAConnectOfAGlobalClientInAnotherThread) {
  Watchdog watchdog(90s);
  UnansweredListener listener;
  for (const char* kind : {"rpc", "rtde", "script"}) {
    SCOPED_TRACE(kind);
    const auto run = runChild(siblingProgram("zarn_exit_while_waiting") + " " + kind + " " +
                              std::to_string(listener.port()));
    EXPECT_TRUE(run.exitedWith(9)) << "status " << run.status << ": " << run.output;
    EXPECT_LT(run.seconds, 3.0) << run.output;
  }
}

}  // namespace
}  // namespace zarn::test
