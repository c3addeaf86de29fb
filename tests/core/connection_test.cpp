// Failures of the RPC connection reported as such, prompt tear-down, bounded texts and
// buffers, and the socket properties every client shares (close-on-exec, the address in
// the error of an address that does not parse). Run with the library's default time-out
// (100 ms) unless a test needs an exchange that lasts longer.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include <asio.hpp>

#include "connector_asio/connector_asio.h"
#include "rpc/peer_json.h"
#include "simulated_controller/rtde_channel.h"
#include "simulated_controller/script_channel.h"
#include "support/client_fixture.h"
#include "support/gate.h"
#include "support/peer_bytes.h"
#include "transport/text.h"
#include "zarn/kivo_sdk/rtde_client.h"
#include "zarn/kivo_sdk/script_client.h"

namespace zarn::test::connection_test {
namespace {

using common_interface::KivoException;
using kivo_sdk::ConnectorAsio;
using kivo_sdk::RpcClient;
using Clock = std::chrono::steady_clock;

// Drops every log line, so the failures these tests cause on purpose print nothing.
const LogHandler kQuiet = [](int, const char*, int, const std::string&) {};

// A client with the library's default time-out unless one is given.
std::shared_ptr<RpcClient> client(int timeoutMs = 0) {
  // With timeoutMs zero or negative, setRequestTimeout is never called and the library's default
  // stays in force. Tests pass kTestTimeoutMs where an answer must be awaited.
  auto rpc = std::make_shared<RpcClient>();
  rpc->setLogHandler(kQuiet);
  if (timeoutMs > 0) rpc->setRequestTimeout(timeoutMs);
  return rpc;
}

// Maps one version query to a code: 0 when it succeeds, otherwise the KivoException's code, with
// its text copied out when `text` is given. Any other exception type passes through to the test.
int versionCall(RpcClient& rpc, std::string* text = nullptr) {
  try {
    rpc.getSystemInfo()->getInterfaceVersionCode();
    return 0;
  } catch (const KivoException& e) {
    if (text) *text = e.what();
    return e.code();
  }
}

// Elapsed whole milliseconds, truncated, on the steady clock, so a change of wall time cannot skew
// the bounds the tests check.
long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Descriptors of this process's sockets connected to the loopback port `port`.
std::vector<int> socketsConnectedTo(uint16_t port) {
  std::vector<int> fds;
  // Each entry of /proc/self/fd names one open descriptor of this process, the directory's own
  // descriptor included.
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return fds;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    sockaddr_storage peer{};
    socklen_t len = sizeof(peer);
    // getpeername fails on files, listeners and unconnected sockets, so only connected IPv4
    // sockets are left. A socket this process accepted has the client's temporary port as its
    // peer, so only the connecting end matches `port`.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.ss_family != AF_INET) continue;
    if (ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port) == port) fds.push_back(fd);
  }
  closedir(dir);
  return fds;
}

// Each case scripts the controller's answer to the login and checks login's result and what the
// client still claims. Refusal and reset give -7; no answer and a close give -6. Close and reset
// end the connection, while the others keep it.
TEST(RpcLoginFailure, AFailedExchangeIsTheResult) {
  struct Case {
    const char* name;
    std::vector<sim::Step> answer;
    int result;
    bool connectedAfter;
    Gate* late = nullptr;  // opened once the login returned
  };
  Gate late;  // the refusal is written only after the login has timed out
  const std::vector<Case> cases = {
      {"refused", {sim::text("__login__\nFAILED")}, -7, true},
      {"refusal after the time-out", {late.hold(sim::text("__login__\nFAILED"))}, -6, true, &late},
      {"no answer", {}, -6, true},
      {"peer closes", {sim::close()}, -6, false},
      {"peer resets", {sim::reset()}, -7, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatedController sim;
    sim.script("__login__", c.answer);
    // Cases that end in -6 wait out the short default time-out, so they stay quick. The others
    // need the long one, so that the scripted answer arrives before it expires.
    auto rpc = client(c.result == -6 ? 0 : kTestTimeoutMs);  // a long one where an answer is awaited
    ASSERT_EQ(rpc->connect("127.0.0.1", sim.rpcPort()), 0);
    EXPECT_EQ(rpc->login("zarn", "zarn"), c.result);
    // Opening the gate only now writes the refusal after login has already returned -6. The checks
    // below show that a reply arriving late neither logs the client in nor drops the connection.
    if (c.late) c.late->open();
    EXPECT_FALSE(rpc->hasLogined());
    EXPECT_TRUE(rpc->getRobotNames().empty()) << "no directory after a failed login";
    EXPECT_EQ(rpc->hasConnected(), c.connectedAfter);
  }
}

// A login attempted while another call holds the connection returns -4 without disturbing that
// call. After that, the client reports itself as not logged in until the next login succeeds.
TEST(RpcLoginFailure, BusyConnection) {
  Gate answer;  // the running call lasts until the second login was refused
  sim::SimulatedController sim;
  auto rpc = client(kTestTimeoutMs);
  ASSERT_EQ(rpc->connect("127.0.0.1", sim.rpcPort()), 0);
  ASSERT_EQ(rpc->login("zarn", "zarn"), 0);
  sim.script("SystemInfo.getInterfaceVersionCode", {answer.hold(sim::result(26000))});
  // Waiting for one more request than before makes sure the version call is in flight when the
  // second login is tried.
  const size_t before = sim.requestCount();
  auto running = std::async(std::launch::async, [&] { return versionCall(*rpc); });
  ASSERT_TRUE(sim.waitForRequests(before + 1, 2s));
  EXPECT_EQ(rpc->login("zarn", "zarn"), -4);
  answer.open();
  EXPECT_FALSE(rpc->hasLogined());
  EXPECT_EQ(running.get(), 0);
  EXPECT_EQ(rpc->login("zarn", "zarn"), 0) << "the next login goes through";
}

// Uses a bare asio acceptor rather than the simulated controller, so that the peer end can be
// reset before the client sends anything.
TEST(RpcLoginFailure, SendFailure) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  const uint16_t port = acceptor.local_endpoint().port();
  ConnectorAsio connector;
  connector.setLogHandler(kQuiet);
  ASSERT_EQ(connector.connect("127.0.0.1", port), 0);
  // The connector's own socket is the only one in this process whose peer port is the acceptor's.
  const auto fds = socketsConnectedTo(port);
  ASSERT_EQ(fds.size(), 1u);
  {
    asio::ip::tcp::socket peer = acceptor.accept();
    peer.set_option(asio::socket_base::linger(true, 0));
    peer.close();  // resets the connection (the destructor would clear the linger first)
  }
  pollfd p{fds[0], POLLIN, 0};
  // POLLIN reports once the reset has reached the client's socket. Login's send therefore meets a
  // connection that is already reset, which gives -5 and leaves the connector disconnected.
  ASSERT_EQ(::poll(&p, 1, 2000), 1) << "the reset arrived";
  EXPECT_EQ(connector.login("zarn", "zarn"), -5);
  EXPECT_FALSE(connector.hasLogined());
  EXPECT_FALSE(connector.hasConnected());
}

// A connect whose version check fails returns the check's code but keeps its socket. A connect to
// another controller afterwards replaces that socket and checks the version there first.
TEST(RpcConnect, RetryAfterAFailedVersionCheckConnectsAnew) {
  struct Case {
    const char* name;
    sim::Step versionAnswer;
    int firstResult;
  };
  const Case cases[] = {
      {"version reply not JSON", sim::text("garbage"), -7},
      {"version query not implemented", sim::error(-32601, "Method not found"), -6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatedController wrong, right;
    wrong.script("SystemInfo.getInterfaceVersionCode", {c.versionAnswer});
    auto rpc = client(kTestTimeoutMs);  // every exchange is answered: no time-out is checked
    EXPECT_EQ(rpc->connect("127.0.0.1", wrong.rpcPort()), c.firstResult);
    EXPECT_TRUE(rpc->hasConnected()) << "the socket stays open after the failed check";
    EXPECT_EQ(rpc->connect("127.0.0.1", right.rpcPort()), 0);
    // The new controller sees exactly one request before login, the version query, so the check
    // ran again on the new connection.
    ASSERT_EQ(right.requests().size(), 1u);
    EXPECT_EQ(right.requests()[0].method, "SystemInfo.getInterfaceVersionCode");
    EXPECT_EQ(rpc->login("zarn", "zarn"), 0);
    EXPECT_EQ(rpc->getRobotNames(), std::vector<std::string>{"robot1"});
    const size_t sent = right.requestCount();
    EXPECT_EQ(rpc->connect("127.0.0.1", right.rpcPort()), 0) << "a checked connection is kept";
    EXPECT_EQ(right.requestCount(), sent);
  }
}

TEST(RpcTeardown, DisconnectFromAnotherThreadEndsARunningCall) {
  sim::SimulatedController sim;
  // A 5 s time-out longer than the scripted 3 s delay means only the disconnect can end the call
  // early.
  auto rpc = client(5000);
  ASSERT_EQ(rpc->connect("127.0.0.1", sim.rpcPort()), 0);
  ASSERT_EQ(rpc->login("zarn", "zarn"), 0);
  sim.script("SystemInfo.getInterfaceVersionCode", {sim::delay(3000ms), sim::result(1)});
  const size_t before = sim.requestCount();
  std::string text;
  auto running = std::async(std::launch::async, [&] {
    const int code = versionCall(*rpc, &text);
    return std::make_pair(code, Clock::now());
  });
  // Waiting for the request to arrive puts the call in flight before disconnect is issued from
  // this thread.
  ASSERT_TRUE(sim.waitForRequests(before + 1, 2s));
  const auto start = Clock::now();
  EXPECT_EQ(rpc->disconnect(), 0);
  // Held up, they would wait for the reply 3 s later; the margin leaves room for a loaded machine.
  EXPECT_LT(msSince(start), 1500) << "disconnect waits at most the 100 ms lock wait";
  const auto [code, ended] = running.get();
  EXPECT_EQ(code, -7) << text;
  // Measured from the disconnect, this bounds how long the waiting thread took to wake. Its code
  // is -7, and later calls give -1.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - start).count(), 1500);
  EXPECT_FALSE(rpc->hasConnected());
  EXPECT_EQ(versionCall(*rpc), -1);
}

// A peer closing the stream ends the exchange well before a 5 s time-out, yet it is reported with
// the time-out's code and text. After that the client is disconnected.
TEST(RpcTeardown, PeerEndingTheStreamEndsTheExchangeAtOnce) {
  for (const int timeoutMs : {0, 5000}) {
    SCOPED_TRACE(timeoutMs ? "long time-out" : "default time-out");
    sim::SimulatedController sim;
    auto rpc = client(timeoutMs);
    ASSERT_EQ(rpc->connect("127.0.0.1", sim.rpcPort()), 0);
    ASSERT_EQ(rpc->login("zarn", "zarn"), 0);
    sim.script("SystemInfo.getInterfaceVersionCode", {sim::close()});
    std::string text;
    auto start = Clock::now();
    EXPECT_EQ(versionCall(*rpc, &text), -6);
    EXPECT_LT(msSince(start), 2500);
    EXPECT_EQ(text.rfind("RPC request timeout. request: {", 0), 0u) << text;
    start = Clock::now();
    EXPECT_EQ(versionCall(*rpc, &text), -1);
    EXPECT_EQ(text, "RPC client has not connected");
    // With the default time-out the bound is 90 ms, below the 100 ms default, so the later call
    // cannot have waited out a time-out.
    EXPECT_LT(msSince(start), timeoutMs ? 2500 : 90) << "later calls fail at once";
  }
}

TEST(RpcTeardown, DropIsReportedOnceOutsideTheLock) {
  sim::SimulatedController sim;
  ConnectorAsio connector;
  connector.setLogHandler(kQuiet);
  // Skipping the login check lets Send run on a connection that never logged in.
  connector.setSkipLoginCheck(true);
  std::atomic<int> events{0};
  // Counts drop reports. Inside the handler the connector must already read as disconnected, and
  // the later disconnect() must not report the drop again.
  connector.setEventHandler([&](int) {
    ++events;
    EXPECT_FALSE(connector.hasConnected()) << "the handler may call back in";
  });
  ASSERT_EQ(connector.connect("127.0.0.1", sim.rpcPort()), 0);
  sim.script("M", {sim::close()});
  EXPECT_THROW(connector.Send(R"({"id":"a","jsonrpc":"2.0","method":"M"})"), KivoException);
  EXPECT_EQ(events.load(), 1);
  EXPECT_EQ(connector.disconnect(), 0);
  EXPECT_EQ(events.load(), 1);
}

// A connection to a simulated controller that keeps its log lines.
class LoggedConnection : public testing::Test {
 protected:
  void SetUp() override {
    // Every log line is stored under linesMutex, and the tests take the same lock before reading
    // `lines`.
    connector.setLogHandler([this](int, const char*, int, const std::string& text) {
      std::lock_guard<std::mutex> lock(linesMutex);
      lines.push_back(text);
    });
    connector.setSkipLoginCheck(true);
    ASSERT_EQ(connector.connect("127.0.0.1", sim.rpcPort()), 0);
  }

  sim::SimulatedController sim;
  std::mutex linesMutex;
  std::vector<std::string> lines;
  // Declared last, the connector is destroyed first. That happens before `lines`, which its
  // handler writes through `this`, and before the controller it is connected to.
  ConnectorAsio connector;
};

TEST_F(LoggedConnection, TextsQuoteAtMostFourKilobytes) {
  const std::string bigRequest =
      R"({"id":"big","jsonrpc":"2.0","method":"Slow","params":[")" + std::string(2u << 20, 'a') + "\"]}";
  sim.script("Slow", {});  // no answer: the exchange times out
  try {
    connector.Send(bigRequest);
    ADD_FAILURE() << "no time-out";
  } catch (const KivoException& e) {
    EXPECT_EQ(e.code(), -6);
    const std::string text = e.what();
    EXPECT_LT(text.size(), 4096u + 200u);
    EXPECT_NE(text.find("... (" + std::to_string(bigRequest.size()) + " bytes)"), std::string::npos) << text.substr(0, 80);
  }
  // A reply with a foreign id is logged and skipped (the controller may still be reading
  // the large request).
  connector.setRequestTimeout(10000);
  // The first reply carries another id and 100,000 bytes. Send skips it and returns the matching
  // second reply, and the skip is logged with the total size of the truncated reply.
  sim.script("Wrong", {sim::resultWithId("other", std::string(100000, 'x')), sim::result(1)});
  EXPECT_EQ(connector.Send(R"({"id":"w","jsonrpc":"2.0","method":"Wrong"})"), R"({"id":"w","jsonrpc":"2.0","result":1})");
  std::lock_guard<std::mutex> lock(linesMutex);
  bool unmatched = false;
  for (const auto& line : lines) {
    EXPECT_LT(line.size(), 4096u + 512u);
    // Only the last "id unmatch" line decides `unmatched`.
    if (line.rfind("JsonRPC id unmatch request: ", 0) == 0) unmatched = line.find(" bytes)") != std::string::npos;
  }
  EXPECT_TRUE(unmatched);
}

// A reply skipped for its id is logged with its bytes escaped; so is an unreadable one in
// the exception's text.
TEST_F(LoggedConnection, PeerBytesInTextsAreEscaped) {
  connector.setRequestTimeout(kTestTimeoutMs);
  const std::string hostile = hostileBytes() + "\xed\xa0\x80\xc2\x9b";
  sim.script("Wrong", {sim::text(R"({"id":"other","jsonrpc":"2.0","result":")" + hostile + "\"}"), sim::result(1)});
  EXPECT_EQ(connector.Send(R"({"id":"w","jsonrpc":"2.0","method":"Wrong"})"), R"({"id":"w","jsonrpc":"2.0","result":1})");
  {
    std::lock_guard<std::mutex> lock(linesMutex);
    auto line = std::find_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind("JsonRPC id unmatch request: ", 0) == 0; });
    ASSERT_NE(line, lines.end());
    EXPECT_TRUE(printableAscii(*line)) << *line;
    // The skipped reply's bytes must appear in their escaped() form, so they are escaped in place
    // rather than dropped.
    EXPECT_NE(line->find(escaped(hostile)), std::string::npos) << *line;
  }
  // The reply opens a JSON string and never closes it, so decoding fails. The exception text
  // quoting it must still be printable ASCII.
  sim.script("Junk", {sim::text(R"({"id":")" + std::string("\x9b[31m") + hostile)});  // the decoder quotes it
  try {
    connector.Send(R"({"id":"j","jsonrpc":"2.0","method":"Junk"})");
    ADD_FAILURE() << "an unreadable reply was accepted";
  } catch (const std::exception& e) {
    EXPECT_TRUE(printableAscii(e.what())) << e.what();
  }
}

TEST(RpcBounds, LargeMessagesReleaseTheirBuffers) {
  sim::SimulatedController sim;
  ConnectorAsio connector;
  connector.setLogHandler(kQuiet);
  connector.setSkipLoginCheck(true);
  connector.setRequestTimeout(10000);  // megabytes through the simulated controller
  ASSERT_EQ(connector.connect("127.0.0.1", sim.rpcPort()), 0);
  sim.reply("Small", 1);
  connector.Send(R"({"id":"s","jsonrpc":"2.0","method":"Small"})");
  // The buffer size kept after a small exchange is the baseline. Each large message after it may
  // leave at most kKeptBufferBytes above it.
  const size_t steady = connector.retainedBufferBytes();
  EXPECT_LT(steady, ConnectorAsio::kKeptBufferBytes);

  const std::string bigRequest =
      R"({"id":"r","jsonrpc":"2.0","method":"Big","params":[")" + std::string(4u << 20, 'a') + "\"]}";
  sim.reply("Big", 1);
  connector.Send(bigRequest);
  EXPECT_LT(connector.retainedBufferBytes(), steady + ConnectorAsio::kKeptBufferBytes);

  // Received in pieces: its first bytes through the receive buffer, the bulk straight into
  // the reply, its last bytes through the buffer again; each byte in its place.
  std::string text(7000000, ' ');
  // The letters cycle through the 23 letters 'a' to 'w' (i = 22 gives 'w', i = 23 gives 'a'
  // again). A piece placed at the wrong offset therefore changes the content.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  sim.reply("BigReply", text);
  const std::string reply = connector.Send(R"({"id":"b","jsonrpc":"2.0","method":"BigReply"})");
  // Comparing with == instead of EXPECT_EQ keeps a failure from printing megabytes; only the
  // reply's size is shown.
  EXPECT_TRUE(reply == R"({"id":"b","jsonrpc":"2.0","result":")" + text + "\"}") << "a reply of " << reply.size() << " bytes";
  EXPECT_LT(connector.retainedBufferBytes(), steady + ConnectorAsio::kKeptBufferBytes);

  // A large reply that fails to read gives its memory back too.
  sim.script("BadReply", {sim::text(std::string(3000000, 'x'))});
  // Three million bytes of 'x' are not JSON, so the read fails with PeerJsonError after buffering
  // them.
  EXPECT_THROW(connector.Send(R"({"id":"x","jsonrpc":"2.0","method":"BadReply"})"), PeerJsonError);
  EXPECT_LT(connector.retainedBufferBytes(), steady + ConnectorAsio::kKeptBufferBytes);
}

// The one socket each client holds towards its controller, found by peer port, must carry
// FD_CLOEXEC, so a program this process starts with exec does not inherit it.
TEST(ClientSockets, EveryClientSocketIsCloseOnExec) {
  sim::SimulatedController rpcSim;
  sim::RtdeChannel rtdeSim;
  sim::ScriptChannel scriptSim;
  auto rpc = client(kTestTimeoutMs);
  ASSERT_EQ(rpc->connect("127.0.0.1", rpcSim.rpcPort()), 0);
  kivo_sdk::RtdeClient rtde;
  rtde.setLogHandler(kQuiet);
  ASSERT_EQ(rtde.connect("127.0.0.1", rtdeSim.port()), 0);
  kivo_sdk::ScriptClient script;
  script.setLogHandler(kQuiet);
  ASSERT_EQ(script.connect("127.0.0.1", scriptSim.port()), 0);
  for (const uint16_t port : {rpcSim.rpcPort(), rtdeSim.port(), scriptSim.port()}) {
    SCOPED_TRACE(port);
    const auto fds = socketsConnectedTo(port);
    ASSERT_EQ(fds.size(), 1u);
    EXPECT_TRUE(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
  }
}

// Refused with the same code as the other values connect refuses (a bad port, a NUL).
TEST(ClientSockets, AnAddressThatDoesNotParseIsNamed) {
  // "robot.local" is a host name, not a numeric address. Each client must refuse it with
  // invalid_argument and quote it in the text.
  kivo_sdk::RtdeClient rtde;
  kivo_sdk::ScriptClient script;
  const std::vector<std::pair<const char*, std::function<void()>>> connects = {
      {"rpc", [] { client()->connect("robot.local", 30001); }},
      {"rtde", [&] { rtde.connect("robot.local", 30010); }},
      {"script", [&] { script.connect("robot.local", 30002); }},
  };
  for (const auto& [name, connect] : connects) {
    SCOPED_TRACE(name);
    try {
      connect();
      ADD_FAILURE() << "no exception";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::invalid_argument);
      EXPECT_NE(std::string(e.what()).find("\"robot.local\""), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace zarn::test::connection_test
