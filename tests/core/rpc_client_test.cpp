// The RPC channel end to end against the simulated controller: connection, version check,
// login, directory, exchanges, error mapping and exception-free mode.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <asio.hpp>

#include "connector_asio/connector_asio.h"
#include "support/client_fixture.h"
#include "support/gate.h"

namespace zarn::test::rpc_client_test {
namespace {

using common_interface::KivoException;
using kivo_sdk::RpcClient;
namespace sim = zarn::sim;

std::shared_ptr<RpcClient> quietClient(int timeoutMs = kTestTimeoutMs) {
  auto rpc = std::make_shared<RpcClient>();
  rpc->setLogHandler([](int, const char*, int, const std::string&) {});
  rpc->setRequestTimeout(timeoutMs);
  return rpc;
}

// Calls the one remote method every client has, returning the KivoException code (0 = success).
int versionCall(RpcClient& rpc, int* value = nullptr) {
  try {
    const int v = rpc.getSystemInfo()->getInterfaceVersionCode();
    if (value) *value = v;
    return 0;
  } catch (const KivoException& e) {
    return e.code();
  }
}

uint16_t unusedPort() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  return acceptor.local_endpoint().port();  // closed again when the acceptor goes
}

TEST(RpcConnect, ResultCodes) {
  {
    auto rpc = quietClient();
    EXPECT_EQ(rpc->connect("127.0.0.1", unusedPort()), -8);
    EXPECT_FALSE(rpc->hasConnected());
  }
  struct VersionCase {
    const char* name;
    std::vector<sim::Step> answer;  // empty: the built-in version answer
    int version;
    int result;
    bool connectedAfter;
  };
  const std::vector<VersionCase> cases = {
      {"matching version", {}, 26000, 0, true},
      {"other minor and patch", {}, 999999, 0, true},
      {"incompatible major", {}, 1000000, -15, false},
      {"version query not implemented", {sim::error(-32601, "Method not found")}, 26000, -6, true},
      {"version query fails", {sim::error(-32603, "Internal error")}, 26000, -7, true},
      {"version reply not JSON", {sim::text("garbage")}, 26000, -7, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatedController sim;
    sim.setInterfaceVersion(c.version);
    if (!c.answer.empty()) sim.script("SystemInfo.getInterfaceVersionCode", c.answer);
    auto rpc = quietClient();
    // Exception-free mode must not turn a failed version query into version 0.0.0.
    rpc->setExceptionFree(true);
    EXPECT_EQ(rpc->connect("127.0.0.1", sim.rpcPort()), c.result);
    EXPECT_EQ(rpc->hasConnected(), c.connectedAfter);
    expectAllScriptsUsed(sim);
  }
}

TEST(RpcConnect, AlreadyConnectedSendsNothingAndLogsVersion) {
  sim::SimulatedController sim;
  std::vector<std::string> lines;
  auto rpc = std::make_shared<RpcClient>();
  rpc->setLogHandler([&](int, const char*, int, const std::string& text) { lines.push_back(text); });
  rpc->setRequestTimeout(kTestTimeoutMs);
  ASSERT_EQ(rpc->connect("127.0.0.1", sim.rpcPort()), 0);
  const size_t count = sim.requestCount();
  EXPECT_EQ(rpc->connect("127.0.0.1", sim.rpcPort()), 0);
  EXPECT_EQ(sim.requestCount(), count);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "SERVER INTERFACE VERSION: 0.26.0"), lines.end());
}

TEST(RpcConnect, LocalStreamSocket) {
  const std::string path = testing::TempDir() + "zarn_rpc_test.socket";
  sim::SimulatedController::Options options;
  options.localSocketPath = path;
  sim::SimulatedController sim(options);
  auto rpc = quietClient();
  EXPECT_EQ(rpc->connect(path, 0), 0);
  EXPECT_EQ(rpc->login("zarn", "zarn"), 0);
  EXPECT_EQ(rpc->getRobotNames(), std::vector<std::string>{"robot1"});
}

TEST(RpcLogin, AcceptedRejectedAndRefused) {
  sim::SimulatedController::Options options;
  options.robots = {"robot2", "robot1"};
  options.axes = {"axis1"};
  sim::SimulatedController sim(options);
  {
    auto rpc = quietClient();
    ASSERT_EQ(rpc->connect("127.0.0.1", sim.rpcPort()), 0);
    EXPECT_TRUE(rpc->getRobotNames().empty());
    EXPECT_EQ(rpc->login("zarn", "zarn"), 0);
    EXPECT_TRUE(rpc->hasLogined());
    EXPECT_EQ(rpc->getRobotNames(), (std::vector<std::string>{"robot2", "robot1"}));
    EXPECT_EQ(rpc->getAxisNames(), std::vector<std::string>{"axis1"});
  }
  {
    auto rpc = quietClient();
    ASSERT_EQ(rpc->connect("127.0.0.1", sim.rpcPort()), 0);
    const size_t before = sim.requestCount();
    EXPECT_EQ(rpc->login("zarn", "wrong"), -7);
    EXPECT_FALSE(rpc->hasLogined());
    EXPECT_EQ(sim.requestCount(), before + 1);  // no directory request after a rejection
    EXPECT_TRUE(rpc->getRobotNames().empty());
    EXPECT_EQ(rpc->login("zarn\nrole", "zarn"), -5);  // would inject a field
    EXPECT_EQ(sim.requestCount(), before + 1);
  }
}

// Without a connection (never made, or found lost before the login) login fails with -1 in
// both modes: it throws nothing, sends nothing and fetches no directory.
TEST(RpcLogin, WithoutAConnectionFailsInBothModes) {
  sim::SimulatedController sim;
  for (const bool exceptionFree : {false, true}) {
    SCOPED_TRACE(exceptionFree ? "exception-free" : "exceptions");
    auto rpc = quietClient();
    rpc->setExceptionFree(exceptionFree);
    const auto loginFails = [&](const char* when) {
      SCOPED_TRACE(when);
      const size_t before = sim.requestCount();
      int result = 0;
      EXPECT_NO_THROW(result = rpc->login("zarn", "zarn"));
      EXPECT_EQ(result, -1);
      EXPECT_FALSE(rpc->hasLogined());
      EXPECT_TRUE(rpc->getRobotNames().empty());
      EXPECT_EQ(sim.requestCount(), before);
    };
    loginFails("never connected");
    ASSERT_EQ(rpc->connect("127.0.0.1", sim.rpcPort()), 0);
    sim.dropAllConnections();  // a controller restart
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (rpc->hasConnected() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_FALSE(rpc->hasConnected());
    loginFails("connection lost");
    // The reconnect loop's next round logs in.
    ASSERT_EQ(rpc->connect("127.0.0.1", sim.rpcPort()), 0);
    EXPECT_EQ(rpc->login("zarn", "zarn"), 0);
    EXPECT_EQ(rpc->getRobotNames(), std::vector<std::string>{"robot1"});
  }
}

TEST(RpcLogin, SecretsStayOutOfTextsAndLogs) {
  Gate answer;  // the login's answer comes only after its time-out
  sim::SimulatedController sim;
  sim.script("__login__", {answer.hold(sim::text("__login__\nSUCCEED"))});
  std::vector<std::string> lines;
  auto rpc = std::make_shared<RpcClient>();
  rpc->setLogHandler([&](int, const char*, int, const std::string& text) { lines.push_back(text); });
  rpc->setRequestTimeout(kTestTimeoutMs);
  ASSERT_EQ(rpc->connect("127.0.0.1", sim.rpcPort()), 0);
  // The time-out's text quotes the request: its log line must hold neither user nor digest.
  rpc->setRequestTimeout(100);
  EXPECT_EQ(rpc->login("operator", "s3cret-password"), -6);
  rpc->setRequestTimeout(kTestTimeoutMs);
  answer.open();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& line) {
                           return line.find("RPC request timeout. request: __login__<redacted>") != std::string::npos;
                         }),
            lines.end());
  const auto requests = sim.requests();
  auto login = std::find_if(requests.begin(), requests.end(), [](const sim::Request& r) { return r.method == "__login__"; });
  ASSERT_NE(login, requests.end());
  const std::string digestStart = login->raw.substr(19, 20);  // after "__login__\noperator\n"
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("operator"), std::string::npos) << line;
    EXPECT_EQ(line.find(digestStart), std::string::npos) << line;
  }
  expectAllScriptsUsed(sim);
}

TEST(RpcDirectory, RobotsAndAxes) {
  sim::SimulatedController::Options options;
  options.axes = {"axis1"};
  sim::SimulatedController sim(options);
  auto rpc = connectAndLogin(sim);
  auto robot = rpc->getRobotInterface("robot1");
  ASSERT_TRUE(robot);
  EXPECT_EQ(robot, rpc->getRobotInterface("robot1"));
  EXPECT_EQ(robot->getMotionControl(), robot->getMotionControl());
  const auto unknown = kivoFailure([&] { rpc->getRobotInterface("robot9"); });
  EXPECT_EQ(unknown.code(), -1);
  EXPECT_STREQ(unknown.what(), "No candidate robot names");
  EXPECT_FALSE(rpc->getAxisInterface("axis9"));
  EXPECT_TRUE(rpc->getAxisInterface("axis1"));
  // SyncMove and Trace of an axis are found in both modes.
  EXPECT_TRUE(rpc->getSyncMove("axis1"));
  EXPECT_TRUE(rpc->getTrace("axis1"));
  EXPECT_EQ(rpc->getSyncMove("robot1"), robot->getSyncMove());
  EXPECT_FALSE(rpc->getTrace("nobody"));
  rpc->setExceptionFree(true);
  EXPECT_FALSE(rpc->getRobotInterface("robot9"));
  EXPECT_TRUE(rpc->getSyncMove("axis1"));
  rpc->setExceptionFree(false);

  EXPECT_EQ(rpc->logout(), 0);
  EXPECT_TRUE(rpc->getRobotNames().empty());
  EXPECT_EQ(rpc->getAxisNames(), std::vector<std::string>{"axis1"});
}

// A login whose fetch of a directory list fails, in both modes. A failed robot list throws
// (-1, "getRobotNames-...") or, exception-free, is the login's result; either way errorCode()
// tells the fetch's own code and no robot is there. A failed axis list is dropped.
TEST(RpcDirectory, FailedFetchInBothModes) {
  struct FetchCase {
    const char* name;
    const char* method;  // the list whose fetch fails
    std::function<std::vector<sim::Step>(Gate&)> answer;
    bool disconnectDuringFetch;  // another thread calls disconnect() while the fetch waits
    int timeoutMs;               // 0: the library's default
    int code;                    // the fetch's code; 0: login succeeds
  };
  const auto held = [](Gate& gate) { return std::vector<sim::Step>{gate.hold(sim::result(json::array({"robot1"})))}; };
  const std::vector<FetchCase> cases = {
      {"controller refuses getRobotNames", "getRobotNames",
       [](Gate&) { return std::vector<sim::Step>{sim::error(-32603, "Internal error")}; }, false, kTestTimeoutMs, -12},
      {"getRobotNames unknown to the controller", "getRobotNames",
       [](Gate&) { return std::vector<sim::Step>{sim::error(-32601, "Method not found")}; }, false, kTestTimeoutMs, -10},
      {"robot list reply timed out", "getRobotNames", held, false, 0, -6},
      {"connection reset during the fetch", "getRobotNames",
       [](Gate&) { return std::vector<sim::Step>{sim::reset()}; }, false, kTestTimeoutMs, -7},
      {"connection closed during the fetch", "getRobotNames",
       [](Gate&) { return std::vector<sim::Step>{sim::close()}; }, false, 0, -6},
      // (a long time-out: the disconnect must come while the fetch still waits)
      {"disconnect() from another thread during the fetch", "getRobotNames", held, true, kTestTimeoutMs, -7},
      {"controller refuses getAxisNames", "getAxisNames",
       [](Gate&) { return std::vector<sim::Step>{sim::error(-32603, "Internal error")}; }, false, kTestTimeoutMs, 0},
  };
  for (const auto& c : cases) {
    for (const bool exceptionFree : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (exceptionFree ? ", exception-free" : ", exceptions"));
      // With the default time-out a loaded machine may let the login's own exchange time out
      // before the fetch: such a round is tried again.
      for (int attempt = 1;; ++attempt) {
        Gate gate;
        sim::SimulatedController sim;
        sim.script(c.method, c.answer(gate));
        auto rpc = std::make_shared<RpcClient>();
        rpc->setLogHandler([](int, const char*, int, const std::string&) {});
        if (c.timeoutMs > 0) rpc->setRequestTimeout(c.timeoutMs);
        rpc->setExceptionFree(exceptionFree);
        ASSERT_EQ(rpc->connect("127.0.0.1", sim.rpcPort()), 0);
        std::thread disconnector;
        if (c.disconnectDuringFetch) {
          const size_t fetch = sim.requestCount() + 2;  // the login message, then getRobotNames
          disconnector = std::thread([&sim, &rpc, fetch] {
            if (sim.waitForRequests(fetch, 10s)) rpc->disconnect();
          });
        }
        int result = 0;
        common_interface::KivoException thrown(0, "");
        try {
          result = rpc->login("zarn", "zarn");
        } catch (const KivoException& e) {
          thrown = e;
        }
        if (disconnector.joinable()) disconnector.join();
        const int loginCode = rpc->errorCode();
        gate.open();
        if (!sim.unusedScripts().empty() && c.timeoutMs == 0 && attempt < 5) continue;
        expectAllScriptsUsed(sim);
        if (c.code == 0) {
          EXPECT_EQ(result, 0);
          EXPECT_EQ(thrown.code(), 0) << thrown.what();
          EXPECT_EQ(rpc->getRobotNames(), std::vector<std::string>{"robot1"});
          EXPECT_TRUE(rpc->getRobotInterface("robot1"));
          EXPECT_TRUE(rpc->getAxisNames().empty());
          break;
        }
        if (exceptionFree) {
          EXPECT_EQ(result, c.code);
          EXPECT_EQ(thrown.code(), 0) << thrown.what();
          EXPECT_FALSE(rpc->getRobotInterface("robot1"));
        } else {
          EXPECT_EQ(thrown.code(), -1);
          EXPECT_EQ(std::string(thrown.what()).rfind("getRobotNames-", 0), 0u) << thrown.what();
          EXPECT_EQ(kivoFailure([&] { rpc->getRobotInterface("robot1"); }).code(), -1);
        }
        EXPECT_EQ(loginCode, c.code);
        EXPECT_TRUE(rpc->getRobotNames().empty());  // not filled with sample names
        break;
      }
    }
  }
}

TEST(RpcExchange, TimeOutAndLateReplySkippedById) {
  sim::SimulatedController sim;
  auto rpc = connectAndLogin(sim);
  rpc->setRequestTimeout(100);
  sim.script("SystemInfo.getInterfaceVersionCode", {sim::delay(300ms), sim::result(1)});
  EXPECT_EQ(versionCall(*rpc), -6);
  EXPECT_EQ(rpc->errorCode(), -6);
  // The late reply arrives while the next call runs and is skipped by its id; the probe
  // in between must not eat its first byte.
  EXPECT_TRUE(rpc->hasConnected());
  rpc->setRequestTimeout(kTestTimeoutMs);
  sim.script("SystemInfo.getInterfaceVersionCode", {sim::delay(250ms), sim::result(2)});
  int value = 0;
  EXPECT_EQ(versionCall(*rpc, &value), 0);
  EXPECT_EQ(value, 2);
  // A wrong id first is skipped as well.
  sim.script("SystemInfo.getInterfaceVersionCode", {sim::resultWithId("other", 3), sim::result(4)});
  EXPECT_EQ(versionCall(*rpc, &value), 0);
  EXPECT_EQ(value, 4);
  expectAllScriptsUsed(sim);
}

// The reply time-out a client starts with is the documented 100 ms: a reply well inside it
// is taken, one that never comes fails no sooner than it, one ten times later fails.
TEST(RpcExchange, DefaultReplyTimeOut) {
  constexpr int kDocumentedMs = 100;
  EXPECT_EQ(kivo_sdk::ConnectorAsio().requestTimeoutMs(), kDocumentedMs);
  const auto msSince = [](std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
  sim::SimulatedController sim;
  auto rpc = std::make_shared<RpcClient>();
  rpc->setLogHandler([](int, const char*, int, const std::string&) {});
  ASSERT_EQ(rpc->connect("127.0.0.1", sim.rpcPort()), 0);
  ASSERT_EQ(rpc->login("zarn", "zarn"), 0);

  sim.script("SystemInfo.getInterfaceVersionCode", {sim::delay(10ms), sim::result(5)});
  int value = 0;
  EXPECT_EQ(versionCall(*rpc, &value), 0);
  EXPECT_EQ(value, 5);

  sim.script("SystemInfo.getInterfaceVersionCode", {});  // never answered
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(versionCall(*rpc), -6);
  EXPECT_GE(msSince(start), kDocumentedMs);

  sim.script("SystemInfo.getInterfaceVersionCode", {sim::delay(std::chrono::milliseconds(10 * kDocumentedMs)),
                                                    sim::result(6)});
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(versionCall(*rpc), -6);
  EXPECT_LT(msSince(start), 10 * kDocumentedMs);
  expectAllScriptsUsed(sim);
}

// A log handler that makes a remote call for a line of the exchange ("id unmatch", which the
// peer causes on every call by a stale reply first): the handler's call runs after the
// exchange, and both calls get their own answers. (A long time-out: the default 100 ms may
// pass on a loaded machine, and the order of the calls does not depend on it.)
TEST(RpcExchange, RemoteCallFromTheLogHandler) {
  sim::SimulatedController sim;
  auto rpc = std::make_shared<RpcClient>();
  rpc->setRequestTimeout(kTestTimeoutMs);
  std::vector<int> nested;  // results of the handler's calls
  bool inHandler = false;
  rpc->setLogHandler([&](int, const char*, int, const std::string& text) {
    if (inHandler || text.rfind("JsonRPC id unmatch", 0) != 0) return;
    inHandler = true;
    nested.push_back(versionCall(*rpc));
    inHandler = false;
  });
  ASSERT_EQ(rpc->connect("127.0.0.1", sim.rpcPort()), 0);
  ASSERT_EQ(rpc->login("zarn", "zarn"), 0);
  const auto state = rpc->getRobotInterface("robot1")->getRobotState();
  for (int round = 1; round <= 3; ++round) {
    const std::vector<double> pose{0.1 * round, 0.2, 0.3, 0.0, 0.0, 0.0};
    sim.script("robot1.RobotState.getTcpPose", {sim::resultWithId("stale", json::array({9, 9, 9, 9, 9, 9})),
                                                sim::result(pose)});
    EXPECT_EQ(state->getTcpPose(), pose) << "round " << round;
    EXPECT_EQ(nested.size(), static_cast<size_t>(round));
  }
  EXPECT_EQ(nested, (std::vector<int>{0, 0, 0}));
  expectAllScriptsUsed(sim);
}

TEST(RpcExchange, BusyFromASecondThread) {
  Gate answer;  // the first call lasts until the second one was refused
  sim::SimulatedController sim;
  auto rpc = connectAndLogin(sim);
  sim.script("SystemInfo.getInterfaceVersionCode", {answer.hold(sim::result(7))});
  const size_t before = sim.requestCount();  // read first: the request may arrive at once
  auto first = std::async(std::launch::async, [&] { return versionCall(*rpc); });
  ASSERT_TRUE(sim.waitForRequests(before + 1, 2s));
  const auto e = kivoFailure([&] { rpc->getSystemInfo()->getInterfaceVersionCode(); });
  answer.open();
  EXPECT_EQ(e.code(), -4);
  EXPECT_EQ(std::string(e.what()).rfind("RPC client is busy({", 0), 0u) << e.what();
  EXPECT_NE(std::string(e.what()).find("SystemInfo.getInterfaceVersionCode"), std::string::npos);
  EXPECT_EQ(first.get(), 0);
  expectAllScriptsUsed(sim);
}

TEST(RpcExchange, PeerCloseAndOversizeFrame) {
  {
    sim::SimulatedController sim;
    auto rpc = connectAndLogin(sim);
    rpc->setRequestTimeout(200);
    sim.script("SystemInfo.getInterfaceVersionCode", {sim::close()});
    EXPECT_EQ(versionCall(*rpc), -6);  // end of stream during an exchange ends by the time-out
    EXPECT_FALSE(rpc->hasConnected());
    EXPECT_EQ(versionCall(*rpc), -1);
  }
  {
    sim::SimulatedController sim;
    auto rpc = connectAndLogin(sim);
    rpc->setRequestTimeout(100);  // the call waits for the refused reply's bytes until then
    sim.script("SystemInfo.getInterfaceVersionCode", {sim::raw(std::string("SOF\x01\x7f\xff\xff\xff", 8))});
    EXPECT_EQ(versionCall(*rpc), -7);
  }
}

TEST(RpcExchange, NotConnectedNotLoggedInAndShutdown) {
  sim::SimulatedController sim;
  auto rpc = quietClient();
  EXPECT_EQ(versionCall(*rpc), -1);
  EXPECT_EQ(rpc->shutdown(), 0);
  ASSERT_EQ(rpc->connect("127.0.0.1", sim.rpcPort()), 0);
  EXPECT_EQ(versionCall(*rpc), -2);
  const size_t count = sim.requestCount();
  EXPECT_EQ(rpc->shutdown(), 0);  // not logged in: nothing sent
  EXPECT_EQ(sim.requestCount(), count);
  EXPECT_EQ(rpc->disconnect(), 0);
  EXPECT_EQ(rpc->disconnect(), 0);
}

TEST(RpcExchange, InterfaceObjectsOutliveTheirClient) {
  sim::SimulatedController sim;
  std::shared_ptr<common_interface::RobotState> state;
  std::shared_ptr<common_interface::SystemInfo> info;
  {
    auto rpc = connectAndLogin(sim);
    state = rpc->getRobotInterface("robot1")->getRobotState();
    info = rpc->getSystemInfo();
    rpc->setExceptionFree(true);
  }
  EXPECT_EQ(info->getInterfaceVersionCode(), 0);  // exception-free stays with the connection
  EXPECT_EQ(jsonrpc_client::lastErrorCode(), -1);

  common_interface::SystemInfo empty;
  expectEachFailsWithoutRecord({[&] { empty.getInterfaceVersionCode(); }});
}

// Error replies and their result codes.
TEST(RpcErrors, MappingTable) {
  const std::string name = "SystemInfo.getInterfaceVersionCode";
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  // The usual reply head with the request's id, then `rest` as it is.
  auto withId = [](std::string rest) {
    return sim::frame([rest](const sim::Request& r) { return R"({"id":")" + r.id + R"(","jsonrpc":"2.0","result":)" + rest; });
  };
  struct ErrorCase {
    const char* what;
    sim::Step answer;
    int code;
    const char* textPart;
  };
  const std::vector<ErrorCase> cases = {
      {"method not found", sim::error(-32601, "Method not found"), -10,
       "SystemInfo.getInterfaceVersionCode--32601: Method not found"},
      {"invalid request", sim::error(-32600, "x"), -9, "-32600: x"},
      {"invalid params", sim::error(-32602, "x"), -11, "-32602: x"},
      {"internal error", sim::error(-32603, "x"), -12, "-32603: x"},
      {"server error range", sim::error(-32050, "x"), -13, "-32050: x"},
      {"server error low end", sim::error(-32099, "x"), -13, "-32099"},
      {"server error high end", sim::error(-32000, "x"), -13, "-32000"},
      {"controller's own code", sim::error(-1234, "x"), -13, "-1234: x"},
      {"parse error", sim::error(-32700, "x"), -14, "-32700: x"},
      {"error with data", sim::error(-32603, "x", json{{"k", 1}}), -12, "-32603: x, data: {\"k\":1}"},
      {"positive error code", sim::error(1, "x"), -12, "invalid error response"},
      {"error as text", sim::text(R"({"error":"busy","jsonrpc":"2.0"})"), -12, "-32603: busy"},
      {"reply not JSON", sim::text("not json"), -14, "-32700: invalid JSON response from server: "},
      {"result without id", sim::text(R"({"jsonrpc":"2.0","result":1})"), -12,
       "invalid server response: neither \"result\" nor \"error\" fields found"},
      {"result null for int", sim::result(nullptr), -14, "type must be number, but is null"},
      {"float out of int range", sim::result(1e300), -14, "number 1e+300 does not fit the result type"},
      {"number beyond double", sim::text(R"({"jsonrpc":"2.0","result":1e400})"), -14, "-32700"},
      {"deeply nested reply", sim::text(R"({"jsonrpc":"2.0","result":)" + deep + "}"), -14, "-32700"},
      {"NUL inside the usual reply", withId(std::string("1\0x", 3) + "}"), -14, "-32700: invalid JSON response"},
      {"NUL after the usual reply", withId(std::string("1}\0x", 4)), -14, "-32700: invalid JSON response"},
  };
  sim::SimulatedController sim;
  auto rpc = connectAndLogin(sim);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Thrown with the code, then in exception-free mode the sample value and the same code.
    const auto e = expectFailure(
        *rpc, name, c.code, [&] { sim.script(name, {c.answer}); },
        [&] { return rpc->getSystemInfo()->getInterfaceVersionCode(); }, 0);
    EXPECT_NE(std::string(e.what()).find(c.textPart), std::string::npos) << e.what();
  }
  // A success keeps the last failure's code; "error": null with a result succeeds.
  sim.script(name, {sim::frame([](const sim::Request& r) {
               return json{{"error", nullptr}, {"id", r.idValue}, {"jsonrpc", "2.0"}, {"result", 5}}.dump();
             })});
  EXPECT_EQ(rpc->getSystemInfo()->getInterfaceVersionCode(), 5);
  EXPECT_EQ(rpc->errorCode(), -14);
  expectAllScriptsUsed(sim);
}

}  // namespace
}  // namespace zarn::test::rpc_client_test
