// A connect to an address that does not answer (a listener whose queue is full drops its SYN)
// ends at the clients' connect bound of 5 s, logged as a time-out; a destructor and exit() end
// a connect in progress in another thread at once. A connect that lands on its own socket is
// refused as a connect nobody answers, and leaves its port free at once. With standard
// descriptors closed, no descriptor of the library takes one.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "simulated_controller/rtde_channel.h"
#include "simulated_controller/script_channel.h"
#include "simulated_controller/simulated_controller.h"
#include "support/child_program.h"
#include "support/unanswered_listener.h"
#include "support/watchdog.h"
#include "transport/standard_descriptors.h"
#include "transport/stream_socket.h"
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
  std::function<bool(void*)> connected;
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
          [](void* c) { return static_cast<Client*>(c)->hasConnected(); },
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

// A loopback port nothing uses: bound and released again.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in addr = listenOnLoopback(fd, 1, "free port");
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Whether a listener can take loopback port `port` at once, without SO_REUSEADDR (a socket
// left in TIME-WAIT there refuses it).
bool portBindable(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 1) == 0;
  ::close(fd);
  return bound;
}

// Connections of this process (or left by it in TIME-WAIT, which no process owns) whose two ends
// are loopback port `port`. Other programs on the machine, which may be given the port once it
// is free, are not counted.
int socketsTowards(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // header
  int count = 0;
  while (std::getline(table, line)) {
    unsigned localPort = 0, remotePort = 0, state = 0;
    unsigned long inode = 0;
    if (std::sscanf(line.c_str(), "%*d: %*x:%x %*x:%x %x %*x:%*x %*x:%*x %*x %*u %*u %lu", &localPort, &remotePort,
                    &state, &inode) != 4 ||
        localPort != static_cast<unsigned>(port) || remotePort != static_cast<unsigned>(port))
      continue;
    char link[64], target[64];
    std::snprintf(link, sizeof link, "socket:[%lu]", inode);
    bool ours = inode == 0;
    for (int fd = 0; !ours && fd < 1024; ++fd) {
      const std::string path = "/proc/self/fd/" + std::to_string(fd);
      const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
      if (n > 0) ours = std::string(target, static_cast<size_t>(n)) == link;
    }
    count += ours;
  }
  return count;
}

// Makes every connect land on its own socket: binds it to the address it connects to, the
// port the system may pick itself for a connect to a free port of its temporary range.
void bindToTarget(int fd, const void* addr, size_t len) {
  (void)::bind(fd, static_cast<const sockaddr*>(addr), static_cast<socklen_t>(len));
}

struct SelfConnectScope {
  SelfConnectScope() { setBeforeConnectHook(&bindToTarget); }
  ~SelfConnectScope() { setBeforeConnectHook(nullptr); }
};

TEST(ConnectToItself, TheTransportRefusesItAndFreesThePort) {
  const int port = freeLoopbackPort();
  const int fd = openStreamSocket(AF_INET, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::error_code ec = connectStream(fd, &addr, sizeof addr, Clock::now() + kConnectTimeout);
  EXPECT_EQ(ec, std::error_code(ECONNREFUSED, std::system_category())) << ec.message();
  shutdownAndClose(fd);  // as the clients close a failed attempt's socket
  EXPECT_EQ(socketsTowards(port), 0);
  EXPECT_TRUE(portBindable(port));
}

// Each client reports the connect as a refused one (the same result and log line as a connect
// to that port when nothing answers) and is not connected; nothing stays on the port.
TEST(ConnectToItself, EveryClientReportsItAsRefused) {
  Watchdog watchdog(60s);
  for (const auto& kind : clients()) {
    SCOPED_TRACE(kind.name);
    const int port = freeLoopbackPort();
    ConnectLog refusedLog;
    void* refused = kind.make(refusedLog.handler());
    EXPECT_EQ(kind.connect(refused, port), kind.failure);
    kind.destroy(refused);

    ConnectLog log;
    void* client = kind.make(log.handler());
    {
      const SelfConnectScope selfConnect;
      EXPECT_EQ(kind.connect(client, port), kind.failure);
    }
    EXPECT_FALSE(kind.connected(client));
    EXPECT_EQ(socketsTowards(port), 0);
    EXPECT_TRUE(portBindable(port));
    kind.destroy(client);
    EXPECT_EQ(log.dump(), refusedLog.dump());
    EXPECT_NE(log.dump().find("Connection refused"), std::string::npos) << log.dump();
  }
}

// A program that closed standard descriptors (a daemon), before the client is made, from
// another thread while it is made, or between its connects: the script channel receives
// exactly the script, not the log lines the printer writes on descriptor 2, and the library
// keeps no descriptor on them (the child checks).
TEST(ClosedStandardDescriptors, TheControllerReceivesExactlyTheScript) {
  Watchdog watchdog(60s);
  const struct {
    const char* when;
    const char* fds;
  } cases[] = {
      {"between", "2"},      // the reconnect's socket would be descriptor 2
      {"between", "0 1 2"},  // it would be descriptor 0
      {"before", "0 1 2"},   // the receive thread's event set, timer and wake-up would take them
      {"before", "2"},
      {"during", "2"},      // closed by another thread: the event set would land on it
      {"during", "0 1 2"},  // the event set, timer and wake-up would
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.when) + " closing " + c.fds);
    sim::ScriptChannel channel;
    const auto run = runChild(siblingProgram("zarn_closed_standard_streams") + " " + c.when + " " +
                              std::to_string(channel.port()) + " " + c.fds);
    EXPECT_TRUE(run.exitedWith(0)) << "status " << run.status << ": " << run.output;
    EXPECT_TRUE(channel.waitForScripts(1, 10s));
    EXPECT_EQ(channel.received(), "movej(home)\r\n\r\n");
    EXPECT_EQ(channel.scripts(), std::vector<std::string>{"movej(home)"});
  }
}

// Another thread frees and refills descriptors 0, 1 and 2 over and over (a daemon's close and
// open of /dev/null, or a close and a dup2) while clients of every kind are made, connected,
// used and destroyed: no call hangs, none throws, and nearly every round connects.
TEST(ClosedStandardDescriptors, ClientsLiveThroughAnotherThreadRefillingThem) {
  Watchdog watchdog(300s);
  sim::SimulatedController::Options options;
  options.recordRequests = false;
  sim::SimulatedController controller(options);
  sim::RtdeChannel rtde;
  sim::ScriptChannel script;
  for (const char* pattern : {"null", "dup2"}) {
    SCOPED_TRACE(pattern);
    const auto run = runChild(siblingProgram("zarn_closed_standard_streams") + " refill " + pattern + " 200 " +
                              std::to_string(controller.rpcPort()) + " " + std::to_string(rtde.port()) + " " +
                              std::to_string(script.port()));
    // 6: a call never returned; 5: connect threw; 3: most rounds failed to connect.
    EXPECT_TRUE(run.exitedWith(0)) << "status " << run.status << " after " << run.seconds << " s: " << run.output;
  }
}

}  // namespace
}  // namespace zarn::test
