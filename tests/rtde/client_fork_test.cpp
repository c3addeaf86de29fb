// A forked child that holds copies of the parent's clients (streaming, idle, RPC, script)
// and exits: it must neither hang nor crash, and the parent streams and calls on as before;
// also while another thread of the parent is busy with the library at the fork, after a fork
// inside a callback and after a fork without fork handlers. The process-wide locks across
// both kinds of fork, and a child's copy of a logged-in real-time client, which sends nothing.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "process/owner_process.h"
#include "simulated_controller/rtde_channel.h"
#include "simulated_controller/script_channel.h"
#include "simulated_controller/simulated_controller.h"
#include "support/client_fixture.h"
#include "support/unanswered_listener.h"
#include "zarn/kivo_sdk/rtde_client.h"
#include "zarn/kivo_sdk/script_client.h"
#include "zarn/log.h"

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

// Children forked together: how many did not end within the shared deadline (killed) and how
// many ended otherwise than with status 0.
struct Reaped {
  int hung = 0;
  int failed = 0;
  std::string statuses;  // of the failed ones
};
Reaped reapAll(const std::vector<pid_t>& children, std::chrono::seconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  Reaped r;
  for (const pid_t child : children) {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
    const int status = waitChild(child, std::max(left, std::chrono::seconds(0)));
    if (status == -1) ++r.hung;
    else if (status != 0) {
      ++r.failed;
      r.statuses += " " + std::to_string(status);
    }
  }
  return r;
}

// The parent's clients for the busy-parent table, all made before the threads start.
struct BusyParent {
  sim::SimulatedController controller;
  sim::ScriptChannel scriptSim;
  UnansweredListener silent;
  std::shared_ptr<kivo_sdk::RpcClient> rpc = connectAndLogin(controller);
  std::shared_ptr<ScriptClient> script = std::make_shared<ScriptClient>();
  std::shared_ptr<ScriptClient> stalled = std::make_shared<ScriptClient>();
  std::shared_ptr<RtdeClient> unconnected = std::make_shared<RtdeClient>();  // logs through the process-wide handler
};

// What a child does: calls its inherited copies (each must answer at once, as not connected),
// works with a client of its own (connect, login and a call), or, made by _Fork (no fork
// handler ran: the process-wide locks are as the parent's threads held them), asks its copies
// to connect, which each refuse with a line through the process-wide handler. Exit status 0,
// or the step.
[[noreturn]] void inheritedCalls(BusyParent& p, int) {
  int failed = 0;
  if (p.script->hasConnected() || p.stalled->hasConnected()) failed = 20;
  else if (p.script->sendString("x = 1") != -1) failed = 21;
  else if (p.rpc->hasConnected() || p.rpc->logout() != 0 || !p.rpc->getRobotNames().empty()) failed = 22;
  else if (p.unconnected->publish(100, [](kivo_sdk::OutputBuilder&) {}) != -1) failed = 23;
  ::_exit(failed);
}
[[noreturn]] void ownClient(BusyParent& p, int) {
  int failed = 0;
  {
    kivo_sdk::RpcClient own;  // logs through the process-wide handler
    own.setRequestTimeout(kTestTimeoutMs);  // two dozen children at once on a loaded machine
    if (own.connect("127.0.0.1", p.controller.rpcPort()) != 0 || own.login("zarn", "zarn") != 0) failed = 30;
    else if (own.getRobotNames().empty()) failed = 31;
  }
  ::_exit(failed);
}
[[noreturn]] void inheritedConnects(BusyParent& p, int i) {
  // Child i starts with kind i % 3, so that each kind is the first one asked in a third of them.
  int failed = 0;
  for (int k = 0; k < 3 && failed == 0; ++k) {
    switch ((i + k) % 3) {
      case 0:
        if (p.rpc->connect("127.0.0.1", p.controller.rpcPort()) == 0) failed = 40;
        break;
      case 1:
        if (p.unconnected->connect("127.0.0.1", p.silent.port()) != -1) failed = 41;
        break;
      default:
        if (p.script->connect("127.0.0.1", p.scriptSim.port()) != -1) failed = 42;
    }
  }
  ::_exit(failed);
}

// While it lives, the process-wide handler is the default printer and standard error goes to
// /dev/null; then both are as before.
class DefaultPrinterToNull {
 public:
  DefaultPrinterToNull() : handler_(globalLogHandler()), saved_(::dup(STDERR_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    EXPECT_GE(null, 0);
    EXPECT_GE(saved_, 0);
    if (null >= 0 && saved_ >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
    setGlobalLogHandler(nullptr);
  }
  ~DefaultPrinterToNull() {
    setGlobalLogHandler(handler_);
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  DefaultPrinterToNull(const DefaultPrinterToNull&) = delete;
  DefaultPrinterToNull& operator=(const DefaultPrinterToNull&) = delete;

 private:
  LogHandler handler_;
  int saved_;
};

// Rows: what threads of the parent do while the children are forked; columns: how each child
// is made and what it does. Every cell forks its children while the row's threads run and reaps them with one
// deadline: none may hang (a lock a parent's thread held at the fork) and each must succeed.
// One row logs through the default printer (standard error sent to /dev/null meanwhile): its
// threads keep the C library's lock of the standard-error stream busy, which a _Fork child
// finds held whenever a thread printed through that stream at the fork.
TEST(ClientFork, ChildrenOfABusyParentNeverWaitForItsLocks) {
  BusyParent p;
  ASSERT_EQ(p.script->connect("127.0.0.1", p.scriptSim.port()), 0);
  ASSERT_EQ(p.script->login("", ""), 0);
  for (auto& c : {p.script, p.stalled}) c->setLogHandler(quiet);
  // A handler with state: copying it (as every line does, under the handler's lock) takes a while.
  auto lines = std::make_shared<std::atomic<long>>(0);
  const std::vector<char> state(1 << 16, 'x');
  setGlobalLogHandler([lines, state](int, const char*, int, const std::string&) { ++*lines; });

  struct Row {
    const char* name;
    int threads;
    std::function<void(const std::atomic<bool>& stop)> loop;
    bool defaultPrinter = false;
  };
  const auto logErrors = [&](const std::atomic<bool>& stop) {
    while (!stop) p.unconnected->publish(100, [](kivo_sdk::OutputBuilder&) {});  // an Error line each
  };
  const std::vector<Row> rows = {
      {"polls hasConnected", 1,
       [&](const std::atomic<bool>& stop) {
         while (!stop) p.script->hasConnected();
       }},
      {"connects to an address that does not answer", 1,
       [&](const std::atomic<bool>& stop) {
         while (!stop) p.stalled->connect("127.0.0.1", p.silent.port());
       }},
      {"logs in again and again", 1,
       [&](const std::atomic<bool>& stop) {
         while (!stop) p.rpc->login("zarn", "zarn");
       }},
      {"logs through a process-wide handler", 2, logErrors},
      {"logs Errors through the default printer", 3, logErrors, true},
  };
  struct Column {
    const char* name;
    pid_t (*makeChild)();
    void (*child)(BusyParent&, int);
  };
  const Column columns[] = {
      {"fork, child calls its copies", &::fork, &inheritedCalls},
      {"fork, child makes its own client", &::fork, &ownClient},
      {"_Fork, child connects its copies", &::_Fork, &inheritedConnects},
  };
  constexpr int kChildren = 24;
  for (const Row& row : rows) {
    std::optional<DefaultPrinterToNull> printer;
    if (row.defaultPrinter) printer.emplace();
    for (const Column& column : columns) {
      SCOPED_TRACE(std::string(row.name) + ", " + column.name);
      std::atomic<bool> stop{false};
      std::atomic<int> started{0};
      std::vector<std::thread> threads;
      for (int i = 0; i < row.threads; ++i)
        threads.emplace_back([&] {
          ++started;
          row.loop(stop);
        });
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (started < row.threads && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      ASSERT_EQ(started.load(), row.threads);
      std::vector<pid_t> children;
      for (int i = 0; i < kChildren; ++i) {
        const pid_t child = column.makeChild();
        ASSERT_GE(child, 0);
        if (child == 0) column.child(p, i);
        children.push_back(child);
      }
      const Reaped reaped = reapAll(children, std::chrono::seconds(60));
      stop = true;
      for (auto& t : threads) t.join();
      EXPECT_EQ(reaped.hung, 0);
      EXPECT_EQ(reaped.failed, 0) << "exit statuses:" << reaped.statuses;
    }
  }
  setGlobalLogHandler(nullptr);
  EXPECT_GT(lines->load(), 0);
  EXPECT_NO_THROW(p.rpc->getSystemInfo()->getInterfaceVersionCode());  // the parent's client works on
}

// Each process-wide lock, held by another thread while the test's thread forks. fork: the
// fork handler takes every lock, so the fork returns only after the holder let go; _Fork: no
// handler runs, the fork returns at once and in the parent the holder still holds the lock.
// In either child every lock is free (the _Fork child's first use makes them fresh).
TEST(ClientFork, ProcessWideLocksAreWaitedForByForkAndFreeInEveryChild) {
  struct Way {
    const char* name;
    pid_t (*makeChild)();
    bool waits;
  };
  const Way ways[] = {{"fork", &::fork, true}, {"_Fork", &::_Fork, false}};
  constexpr size_t kLocks = static_cast<size_t>(ProcessLock::Count);
  for (const Way& way : ways) {
    for (size_t i = 0; i < kLocks; ++i) {
      SCOPED_TRACE(std::string(way.name) + ", process-wide lock " + std::to_string(i));
      std::mutex& held = processLock(static_cast<ProcessLock>(i));
      std::mutex m;
      std::condition_variable cv;
      bool holding = false, forked = false;
      std::atomic<bool> letGo{false};
      std::thread holder([&] {
        held.lock();
        std::unique_lock<std::mutex> g(m);
        holding = true;
        cv.notify_all();
        // Until the fork returned; a fork that waits for the lock returns only after this bound.
        cv.wait_for(g, way.waits ? std::chrono::milliseconds(300) : std::chrono::milliseconds(30000),
                    [&] { return forked; });
        letGo = true;
        held.unlock();
      });
      {
        std::unique_lock<std::mutex> g(m);
        ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(30), [&] { return holding; }));
      }
      const pid_t child = way.makeChild();
      if (child == 0) {
        for (size_t j = 0; j < kLocks; ++j)
          if (!processLock(static_cast<ProcessLock>(j)).try_lock()) ::_exit(10 + static_cast<int>(j));
        ::_exit(0);
      }
      const bool letGoBeforeTheFork = letGo;
      bool stillHeld = true;
      if (!letGoBeforeTheFork && held.try_lock()) {
        stillHeld = false;  // the fork released the holder's lock
        held.unlock();
      }
      {
        std::lock_guard<std::mutex> g(m);
        forked = true;
      }
      cv.notify_all();
      holder.join();
      ASSERT_GT(child, 0);
      EXPECT_EQ(letGoBeforeTheFork, way.waits);
      if (!letGoBeforeTheFork) {
        EXPECT_TRUE(stillHeld);
      }
      EXPECT_EQ(waitChild(child, std::chrono::seconds(30)), 0) << "status 10 + n: lock n was held in the child";
    }
  }
}

// A child's copy of a connected, logged-in real-time client sends nothing: publish, setTopic
// and removeTopic answer as for a client that is not connected, and the controller receives
// no byte from the child: between the parent's marker messages, one before and one after the
// child, it receives exactly one marker's bytes.
TEST(ClientFork, ChildsCopyOfALoggedInRtdeClientSendsNothing) {
  sim::RtdeChannel rtdeSim;
  auto rtde = std::make_shared<RtdeClient>();
  rtde->setLogHandler(quiet);
  ASSERT_EQ(rtde->connect("127.0.0.1", rtdeSim.port()), 0);
  ASSERT_EQ(rtde->login("", ""), 0);
  const int input = rtde->setTopic(true, {"input_int_registers_0"}, 100.0, 0);
  ASSERT_GE(input, 0);
  const int output = rtde->setTopic(false, {"R1_actual_q"}, 500, 0);  // a stream: no idle heartbeat
  ASSERT_GE(output, 0);
  ASSERT_TRUE(rtdeSim.waitUntil([&] { return rtdeSim.recipes().size() == 2; }, std::chrono::seconds(10)));
  auto marker = [&](int value, size_t count) {
    EXPECT_EQ(rtde->publish(input, [value](kivo_sdk::OutputBuilder& b) { b.push(value); }), 0);
    EXPECT_TRUE(rtdeSim.waitUntil([&] { return rtdeSim.published().size() == count; }, std::chrono::seconds(10)));
  };
  const uint64_t atStart = rtdeSim.bytesReceived();
  marker(1, 1);
  const uint64_t beforeChild = rtdeSim.bytesReceived();
  const size_t heartbeats = rtdeSim.heartbeats();

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failed = 0;
    if (rtde->publish(input, [](kivo_sdk::OutputBuilder& b) { b.push(99); }) != -1) failed = 1;
    else if (rtde->setTopic(true, {"input_int_registers_0"}, 100.0, 0) != -1) failed = 2;
    else if (rtde->setTopic(false, {"R1_actual_q"}, 500, 0) != -1) failed = 3;
    else if (rtde->removeTopic(false, output) != 1) failed = 4;
    else if (rtde->removeTopic(true, input) != 1) failed = 5;
    ::_exit(failed);
  }
  EXPECT_EQ(waitChild(child, std::chrono::seconds(30)), 0) << "status: the first call that did not answer as inert";
  marker(2, 2);
  const uint64_t markerBytes = beforeChild - atStart;
  const uint64_t pingBytes = sizeof("__ping__") * (rtdeSim.heartbeats() - heartbeats);  // the parent's, if idle
  EXPECT_EQ(rtdeSim.bytesReceived() - beforeChild, markerBytes + pingBytes);
  EXPECT_EQ(rtdeSim.recipes().size(), 2u);
  EXPECT_EQ(rtdeSim.undecodable(), 0u);
  ASSERT_EQ(rtdeSim.published().size(), 2u);
  EXPECT_EQ(rtdeSim.published()[1].message, json::array({input, 2}));
  EXPECT_TRUE(rtde->hasLogined());
}

// disconnect in the process that owns the connections ends them for the controller at once,
// while a forked child still holds copies of their descriptors.
TEST(ClientFork, DisconnectEndsTheConnectionsWhileAChildLives) {
  sim::SimulatedController controller;
  sim::RtdeChannel rtdeSim;
  sim::ScriptChannel scriptSim;
  Held held;
  held.rpc = connectAndLogin(controller);
  held.streaming->setLogHandler(quiet);
  held.script->setLogHandler(quiet);
  ASSERT_EQ(held.streaming->connect("127.0.0.1", rtdeSim.port()), 0);
  ASSERT_EQ(held.streaming->login("", ""), 0);
  ASSERT_GE(held.streaming->setTopic(false, {"R1_actual_q"}, 500, 0), 0);
  ASSERT_EQ(held.script->connect("127.0.0.1", scriptSim.port()), 0);
  ASSERT_EQ(held.script->login("", ""), 0);
  ASSERT_TRUE(rtdeSim.waitUntil([&] { return controller.connectionCount() == 1 && rtdeSim.connectionCount() == 1 &&
                                             scriptSim.connectionCount() == 1; },
                                std::chrono::seconds(10)));

  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // lives, holding the copies, until the parent closes the pipe
    ::close(gate[1]);
    char byte;
    while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(gate[0]);
  EXPECT_EQ(held.rpc->disconnect(), 0);
  EXPECT_EQ(held.streaming->disconnect(), 0);
  EXPECT_EQ(held.script->disconnect(), 0);
  EXPECT_TRUE(rtdeSim.waitUntil([&] { return controller.connectionCount() == 0 && rtdeSim.connectionCount() == 0 &&
                                            scriptSim.connectionCount() == 0; },
                                std::chrono::seconds(10)))
      << "still open: rpc " << controller.connectionCount() << ", rtde " << rtdeSim.connectionCount() << ", script "
      << scriptSim.connectionCount();
  ::close(gate[1]);
  EXPECT_EQ(waitChild(child, std::chrono::seconds(30)), 0);
}

// A subscriber callback forks and the child returns into the library: the child's copy of
// the receive thread ends the child instead of reading on from the parent's stream, which
// goes on for the parent.
TEST(ClientFork, ChildReturningFromACallbackIntoTheLibraryEndsAndLeavesTheStream) {
  sim::RtdeChannel rtdeSim;
  auto streaming = std::make_shared<RtdeClient>();
  streaming->setLogHandler(quiet);
  ASSERT_EQ(streaming->connect("127.0.0.1", rtdeSim.port()), 0);
  ASSERT_EQ(streaming->login("", ""), 0);
  const int channel = streaming->setTopic(false, {"R1_actual_q"}, 500, 0);
  ASSERT_GE(channel, 0);
  std::atomic<int> messages{0};
  std::atomic<bool> forkNow{false};
  std::atomic<pid_t> child{0};
  streaming->subscribe(channel, [&](kivo_sdk::InputParser&) {
    ++messages;
    if (!forkNow.exchange(false)) return;
    const pid_t pid = ::fork();
    if (pid == 0) return;  // the child goes back into the library
    child = pid;
  });
  ASSERT_TRUE(rtdeSim.waitUntil([&] { return messages > 5; }, std::chrono::seconds(10)));
  forkNow = true;
  ASSERT_TRUE(rtdeSim.waitUntil([&] { return child != 0; }, std::chrono::seconds(10)));
  ASSERT_GT(child.load(), 0);
  EXPECT_EQ(waitChild(child, std::chrono::seconds(20)), 0);  // ended by itself
  const int before = messages;
  EXPECT_TRUE(rtdeSim.waitUntil([&] { return messages > before + 200; }, std::chrono::seconds(20)));
  EXPECT_TRUE(streaming->hasConnected());
}

// An inherited client asked to connect tells why, through the process-wide handler: the
// default printer's lines, or the program's own handler's calls.
TEST(ClientFork, InheritedConnectTellsWhyThroughTheProcessWideHandler) {
  sim::SimulatedController controller;
  sim::ScriptChannel scriptSim;
  auto rpc = connectAndLogin(controller);
  auto rtde = std::make_shared<RtdeClient>();
  auto script = std::make_shared<ScriptClient>();
  const std::string why = ": the client was made in another process\n";
  for (const bool printer : {true, false}) {
    SCOPED_TRACE(printer ? "default printer" : "the program's handler");
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(fds[1], STDERR_FILENO);
      if (printer) {
        setGlobalLogHandler(nullptr);
      } else {
        setGlobalLogHandler([](int level, const char* file, int, const std::string& text) {
          const std::string call = std::to_string(level) + " " + file + " " + text + "\n";
          (void)!::write(STDERR_FILENO, call.data(), call.size());
        });
      }
      const bool refused = rpc->connect("127.0.0.1", controller.rpcPort()) != 0 &&
                           rtde->connect("127.0.0.1", 1) == -1 && script->connect("127.0.0.1", scriptSim.port()) == -1;
      ::_exit(refused ? 0 : 1);
    }
    ::close(fds[1]);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;)
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
      else if (errno != EINTR) break;
    ::close(fds[0]);
    EXPECT_EQ(waitChild(child, std::chrono::seconds(30)), 0);
    const std::string lines =
        printer ? R"(\[Error\] \[rpc\.cpp:\d+\] Connect FAILED)" + why +
                      R"(\[Error\] \[connector_rtde_tcp\.cpp:\d+\] RTDE client connect info FAILED)" + why +
                      R"(\[Error\] \[connector_script_tcp\.cpp:\d+\] SCRIPT client connected FAILED)" + why
                : "1 rpc\\.cpp Connect FAILED" + why + "1 connector_rtde_tcp\\.cpp RTDE client connect info FAILED" + why +
                      "1 connector_script_tcp\\.cpp SCRIPT client connected FAILED" + why;
    EXPECT_TRUE(std::regex_match(got, std::regex(lines))) << got;
  }
  EXPECT_TRUE(rpc->hasConnected());
}

// A child made without fork handlers (_Fork) still knows its copy is not its own: dropping it
// leaves the parent's connection open.
TEST(ClientFork, ChildMadeWithoutForkHandlersLeavesTheConnection) {
  sim::SimulatedController controller;
  auto rpc = connectAndLogin(controller);
  const pid_t child = ::_Fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool inert = !rpc->hasConnected();
    rpc.reset();  // the last copy in the child: its destruction must not end the connection
    ::_exit(inert ? 0 : 1);
  }
  EXPECT_EQ(waitChild(child, std::chrono::seconds(30)), 0);
  EXPECT_TRUE(rpc->hasConnected());
  EXPECT_NO_THROW(rpc->getSystemInfo()->getInterfaceVersionCode());
}

}  // namespace
}  // namespace zarn::test
