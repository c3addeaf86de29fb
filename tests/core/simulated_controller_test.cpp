// Self-tests of the simulated controller over a plain socket: what it answers, in which
// order and shape, and what it records.

#include "simulated_controller/simulated_controller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <asio.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rpc/frame.h"
#include "rpc/login_digest.h"

namespace {

using namespace std::chrono_literals;
using zarn::sim::json;
using zarn::sim::Request;
using zarn::sim::SimulatedController;
using Clock = std::chrono::steady_clock;

// One frame as the client parsed it: the payload bytes and the frame's type, widened from the
// parser's char.
struct Frame {
  std::string payload;
  int type;
};

// A client that writes frames and reads them back, every read bounded.
template <typename Protocol>
class Client {
 public:
  // The connect is synchronous and throws if it fails, so a test that gets a client is already
  // connected to the controller.
  explicit Client(const typename Protocol::endpoint& endpoint) : socket_(io_) { socket_.connect(endpoint); }

  // Wraps the payload in a frame of the given type; type 1 unless a case asks otherwise.
  void send(const std::string& payload, int type = 1) { sendBytes(zarn::writeFrame(payload, type)); }
  // Writes bytes as they are, unframed, for input the table builds by hand; asio::write blocks
  // until every byte is written.
  void sendBytes(const std::vector<char>& bytes) { asio::write(socket_, asio::buffer(bytes)); }
  void sendBytes(const std::string& bytes) { asio::write(socket_, asio::buffer(bytes)); }

  // The next frame, or nothing when none completes within the bound or the peer is gone.
  std::optional<Frame> next(std::chrono::milliseconds bound = 3s) {
    // The deadline is fixed once, so the bound covers all the reads this call makes, not each one.
    const auto deadline = Clock::now() + bound;
    while (frames_.empty() && !ended_ && Clock::now() < deadline) readOnce(deadline);
    // Frames parsed before the peer ended are still handed out; only an empty queue gives nothing.
    if (frames_.empty()) return std::nullopt;
    Frame f = std::move(frames_.front());
    frames_.pop_front();
    return f;
  }

  // Reads until the peer ends the connection; its error (eof or reset), or empty on time-out.
  asio::error_code waitForEnd(std::chrono::milliseconds bound = 3s) {
    // Like next, the bound covers the whole wait; frames read meanwhile are kept for next.
    const auto deadline = Clock::now() + bound;
    while (!ended_ && Clock::now() < deadline) readOnce(deadline);
    // A default error code, which compares as no error, means the time ran out before the peer
    // ended the connection.
    return endError_;
  }

 private:
  // Runs one async read on the private context until the deadline. The handler captures locals by
  // reference, so it must complete before this function returns; that is why a read still pending
  // at the deadline is cancelled and then drained.
  void readOnce(Clock::time_point deadline) {
    bool done = false;
    // A context that has run out of work stays stopped, so it is restarted before each run.
    io_.restart();
    socket_.async_read_some(asio::buffer(buffer_), [&](const asio::error_code& ec, size_t n) {
      done = true;
      // Aborted means the cancel below at the deadline, not the peer ending, so the connection is
      // still open.
      if (ec == asio::error::operation_aborted) return;
      if (ec) {
        ended_ = true;
        endError_ = ec;
        return;
      }
      // The parser keeps partial frames between calls, so one read may complete none, one or
      // several frames, and a frame cut across reads is queued only once whole.
      parser_.parse(buffer_, n, [&](char* p, unsigned long len, char type) {
        frames_.push_back({std::string(p, len), type});
        return 0;
      });
    });
    io_.run_until(deadline);
    // The read did not complete in time: cancel it and run the context until the aborted handler
    // has run.
    if (!done) {
      socket_.cancel();
      io_.restart();
      io_.run();
    }
  }

  // Each client owns its context and drives it on the calling thread, apart from the controller's
  // own threads.
  asio::io_context io_;
  typename Protocol::socket socket_;
  zarn::FrameParser parser_;
  // One read takes at most 4096 bytes; longer frames arrive over several reads.
  char buffer_[4096];
  // Frames parsed but not yet returned by next.
  std::deque<Frame> frames_;
  // Latched on the first read error; no read is attempted after it.
  bool ended_ = false;
  asio::error_code endError_;
};

using TcpClient = Client<asio::ip::tcp>;

// The controller's RPC port on the IPv4 loopback address.
asio::ip::tcp::endpoint endpointOf(const SimulatedController& sim) {
  return {asio::ip::address_v4::loopback(), sim.rpcPort()};
}

// request("a1", "m") gives {"id":"a1","jsonrpc":"2.0","method":"m"}: a string id and no params.
std::string request(const std::string& id, const std::string& method) {
  return R"({"id":")" + id + R"(","jsonrpc":"2.0","method":")" + method + R"("})";
}

// The login line followed by four newline-ended fields: user, password digest and interface
// version text; the "field missing" case drops the version field.
std::string loginMessage(const std::string& user, const std::string& password) {
  return "__login__\n" + user + "\n" + zarn::loginDigest(password) + "\n" + zarn::kInterfaceVersionText + "\n";
}

// Sent after a request that must get no answer: its reply proves the connection still serves and
// that nothing was answered in between.
const std::string kProbe = request("probe", "SystemInfo.getInterfaceVersionCode");
const std::string kProbeReply = R"({"id":"probe","jsonrpc":"2.0","result":26000})";

// One request (optionally after a setup of the controller) and the one reply it must get;
// an empty reply means none: the next frame must answer the probe sent after it.
struct AnswerCase {
  const char* name;
  // Runs on the built controller before the client connects.
  std::function<void(SimulatedController&)> setup;
  std::string requestBytes;  // sent as they are when `framed` is false
  // Empty means no reply is expected, which the probe check verifies.
  std::optional<Frame> reply;
  bool framed = true;
  // Runs on the options before the controller is built, for settings such as the login
  // credentials.
  std::function<void(SimulatedController::Options&)> configure = nullptr;
};

// Framed bytes as a string, so a case can send a frame of another type through sendBytes.
std::string frameBytes(const std::string& payload, int type) {
  const std::vector<char> f = zarn::writeFrame(payload, type);
  return std::string(f.begin(), f.end());
}

// nested(3) gives "[[[]]]"; the table sends a depth of 100000 and expects no reply and a
// connection that still answers the probe.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each case gets its own controller and connection, so scripts and login state cannot carry over
// from one case to the next.
TEST(SimulatedController, AnswersTable) {
  using namespace zarn::sim;
  const auto none = [](SimulatedController&) {};
  const AnswerCase cases[] = {
      {"login succeeds", none, loginMessage("zarn", "zarn"), Frame{"__login__\nSUCCEED", 1}},
      {"login with a wrong password", none, loginMessage("zarn", "secret"), Frame{"__login__\nFAILED", 1}},
      {"login with a wrong user", none, loginMessage("zarm", "zarn"), Frame{"__login__\nFAILED", 1}},
      {"login with a field missing", none, "__login__\nzarn\n" + zarn::loginDigest("zarn") + "\n",
       Frame{"__login__\nFAILED", 1}},
      {"login with configured credentials", none, loginMessage("operator", "s3cret"),
       Frame{"__login__\nSUCCEED", 1}, true, [](auto& o) { o.user = "operator"; o.password = "s3cret"; }},
      {"version query", none, request("a1", "SystemInfo.getInterfaceVersionCode"),
       Frame{R"({"id":"a1","jsonrpc":"2.0","result":26000})", 1}},
      {"version changed", [](auto& s) { s.setInterfaceVersion(1026000); },
       request("a1", "SystemInfo.getInterfaceVersionCode"),
       Frame{R"({"id":"a1","jsonrpc":"2.0","result":1026000})", 1}},
      {"robot names", none, request("r", "getRobotNames"), Frame{R"({"id":"r","jsonrpc":"2.0","result":["robot1"]})", 1}},
      {"axis names", [](auto& s) { s.setAxes({"axis1", "axis2"}); }, request("x", "getAxisNames"),
       Frame{R"({"id":"x","jsonrpc":"2.0","result":["axis1","axis2"]})", 1}},
      {"unknown method", none, request("u", "robot1.RobotState.noSuchMethod"),
       Frame{R"({"error":{"code":-32601,"message":"Method not found"},"id":"u","jsonrpc":"2.0"})", 1}},
      {"interface method answers its type's default", none, request("u", "robot1.RobotState.getTcpPose"),
       Frame{R"({"id":"u","jsonrpc":"2.0","result":[0.0,0.0,0.0,0.0,0.0,0.0]})", 1}},
      {"scripted reply echoes an integer id", [](auto& s) { s.reply("m", {{"b", 1.0}, {"a", nullptr}}); },
       R"({"id":7,"jsonrpc":"2.0","method":"m"})", Frame{R"({"id":7,"jsonrpc":"2.0","result":{"a":null,"b":1.0}})", 1}},
      {"persistent default", [](auto& s) { s.setDefault("robot1.RobotConfig.getDof", 6); },
       request("d", "robot1.RobotConfig.getDof"), Frame{R"({"id":"d","jsonrpc":"2.0","result":6})", 1}},
      {"error with data", [](auto& s) { s.script("m", {error(-32050, "busy", {{"k", 1}})}); }, request("e", "m"),
       Frame{R"({"error":{"code":-32050,"data":{"k":1},"message":"busy"},"id":"e","jsonrpc":"2.0"})", 1}},
      {"text in a type-0 frame", [](auto& s) { s.script("m", {text("not json", 0)}); }, request("t", "m"),
       Frame{"not json", 0}},
      {"reply with another id", [](auto& s) { s.script("m", {resultWithId("other", true)}); }, request("w", "m"),
       Frame{R"({"id":"other","jsonrpc":"2.0","result":true})", 1}},
      {"frame made from the request",
       [](auto& s) { s.script("m", {frame([](const Request& r) { return r.id + "/" + r.params.dump(); })}); },
       R"({"id":"p","jsonrpc":"2.0","method":"m","params":{"q":[1]}})", Frame{R"(p/{"q":[1]})", 1}},
      {"request in a type-0 frame", none, frameBytes(request("z", "getAxisNames"), 0),
       Frame{R"({"id":"z","jsonrpc":"2.0","result":[]})", 1}, false},
      {"shutdown is not answered", none, "__tp_shutdown__", std::nullopt},
      {"scripted answer to shutdown", [](auto& s) { s.script("__tp_shutdown__", {result(0)}); },
       "__tp_shutdown__", Frame{R"({"id":null,"jsonrpc":"2.0","result":0})", 1}},
      {"empty script answers nothing", [](auto& s) { s.script("m", {}); }, request("n", "m"), std::nullopt},
      {"junk payload", none, "hello", std::nullopt},
      {"JSON without a method", none, R"({"id":"j","jsonrpc":"2.0"})", std::nullopt},
      {"nesting too deep", none, nested(100000), std::nullopt},
      {"number out of range", none, R"({"id":1e400,"method":"m"})", std::nullopt},
      {"oversize length, then resync", none, std::string("SOF\x01\xff\xff\xff\xff", 8), std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedController::Options options;
    if (c.configure) c.configure(options);
    // Options are taken when the controller is built, so configure must run first.
    SimulatedController sim(options);
    c.setup(sim);
    TcpClient client(endpointOf(sim));
    if (c.framed)
      client.send(c.requestBytes, 1);
    else
      client.sendBytes(c.requestBytes);
    if (c.reply) {
      auto got = client.next();
      ASSERT_TRUE(got);
      EXPECT_EQ(got->payload, c.reply->payload);
      EXPECT_EQ(got->type, c.reply->type);
    } else {
      // For no reply, the next frame must be the probe's answer; any reply to the case's request
      // would arrive first and fail the comparison.
      client.send(kProbe);
      auto probe = client.next();
      ASSERT_TRUE(probe);
      EXPECT_EQ(probe->payload, kProbeReply);
    }
    // Every script a setup installed must have been used by that one request.
    EXPECT_TRUE(sim.unusedScripts().empty());
  }
}

// Queued replies answer one request each, in the order queued; once they are used up the default
// answers every further request, and a script never asked for is reported as unused.
TEST(SimulatedController, ScriptsAnswerInOrderThenDefault) {
  SimulatedController sim;
  sim.reply("m", 1);
  sim.replyError("m", -32000, "second");
  sim.setDefault("m", 3);
  sim.reply("never.asked", 0);
  TcpClient client(endpointOf(sim));
  // Four identical requests: the queued result, the queued error, then the default twice.
  for (const char* expected : {R"({"id":"1","jsonrpc":"2.0","result":1})",
                               R"({"error":{"code":-32000,"message":"second"},"id":"1","jsonrpc":"2.0"})",
                               R"({"id":"1","jsonrpc":"2.0","result":3})", R"({"id":"1","jsonrpc":"2.0","result":3})"}) {
    client.send(request("1", "m"));
    auto got = client.next();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->payload, expected);
  }
  EXPECT_EQ(sim.unusedScripts(), std::vector<std::string>{"never.asked"});
}

// Every received payload is recorded in arrival order across connections, including the login and
// junk that get no JSON reply; connections are numbered from 1 in the order they connect.
TEST(SimulatedController, RecordsEveryPayload) {
  SimulatedController sim;
  TcpClient first(endpointOf(sim));
  first.send(loginMessage("zarn", "zarn"));
  ASSERT_TRUE(first.next());
  // Junk gets no reply to wait for, so the count below is what shows it was received.
  first.send("junk", 0);
  TcpClient second(endpointOf(sim));
  const std::string call = R"({"id":5,"jsonrpc":"2.0","method":"robot1.MotionControl.moveJoint","params":{"a":1.0}})";
  second.send(call);
  ASSERT_TRUE(second.next());
  // Blocks until three payloads are recorded; the short second wait checks that no fourth appears.
  ASSERT_TRUE(sim.waitForRequests(3, 3s));
  EXPECT_FALSE(sim.waitForRequests(4, 20ms));

  const auto records = sim.requests();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].raw, loginMessage("zarn", "zarn"));
  EXPECT_EQ(records[0].method, "__login__");
  EXPECT_EQ(records[1].raw, "junk");
  EXPECT_EQ(records[1].method, "");
  EXPECT_EQ(records[1].connection, 1);
  EXPECT_EQ(records[1].type, 0);
  EXPECT_EQ(records[2].raw, call);
  EXPECT_EQ(records[2].method, "robot1.MotionControl.moveJoint");
  // The id is kept both as text and as its JSON value.
  EXPECT_EQ(records[2].id, "5");
  EXPECT_EQ(records[2].idValue, json(5));
  EXPECT_EQ(records[2].params, json({{"a", 1.0}}));
  EXPECT_EQ(records[2].connection, 2);
  EXPECT_EQ(records[2].type, 1);
  EXPECT_EQ(sim.requestCount(), 3u);
}

// A delay on one request also holds the probe sent right after it on the same connection: the
// probe's reply comes second and nothing arrives before 150 ms.
TEST(SimulatedController, DelayHoldsLaterRequestsOfTheConnection) {
  using namespace zarn::sim;
  SimulatedController sim;
  sim.script("slow", {delay(150ms), result("late")});
  TcpClient client(endpointOf(sim));
  const auto start = Clock::now();
  client.send(request("s", "slow"));
  client.send(kProbe);
  auto first = client.next();
  auto second = client.next();
  ASSERT_TRUE(first && second);
  EXPECT_GE(Clock::now() - start, 150ms);
  EXPECT_EQ(first->payload, R"({"id":"s","jsonrpc":"2.0","result":"late"})");
  EXPECT_EQ(second->payload, kProbeReply);
}

TEST(SimulatedController, SplitFrameArrivesWhole) {
  using namespace zarn::sim;
  SimulatedController sim;
  // Cut inside the magic, inside the length and inside the payload.
  sim.script("m", {split(result(42), {2, 6, 12}, 25ms), raw("junk"), text("after")});
  TcpClient client(endpointOf(sim));
  const auto start = Clock::now();
  client.send(request("s", "m"));
  auto got = client.next();
  ASSERT_TRUE(got);
  EXPECT_GE(Clock::now() - start, 75ms);
  EXPECT_EQ(got->payload, R"({"id":"s","jsonrpc":"2.0","result":42})");
  auto after = client.next();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->payload, "after");
}

// A scripted close is seen as end of file, a reset as connection reset, and dropping all
// connections as end of file; in each case the controller's count falls back to zero.
TEST(SimulatedController, EndsConnections) {
  using namespace zarn::sim;
  struct Case {
    const char* name;
    std::function<void(SimulatedController&, TcpClient&)> act;
    asio::error_code expected;
  };
  const Case cases[] = {
      {"scripted close", [](auto& s, auto& c) { s.script("m", {close()}); c.send(request("1", "m")); },
       asio::error::eof},
      {"scripted reset", [](auto& s, auto& c) { s.script("m", {reset()}); c.send(request("1", "m")); },
       asio::error::connection_reset},
      {"drop all", [](auto& s, auto&) { s.dropAllConnections(); }, asio::error::eof},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedController sim;
    TcpClient client(endpointOf(sim));
    client.send(kProbe);  // the connection is registered once its first request is answered
    ASSERT_TRUE(client.next());
    EXPECT_EQ(sim.connectionCount(), 1u);
    c.act(sim, client);
    EXPECT_EQ(client.waitForEnd(), c.expected);
    EXPECT_EQ(sim.connectionCount(), 0u);
  }
}

TEST(SimulatedController, ServesLocalStreamSocket) {
  SimulatedController::Options options;
  // The process id in the path keeps concurrent runs from sharing one socket file.
  options.localSocketPath = "/tmp/zarn-sim-test-" + std::to_string(::getpid()) + ".socket";
  {
    // The inner scope destroys the controller before the check that the socket file is gone.
    SimulatedController sim(options);
    Client<asio::local::stream_protocol> client(asio::local::stream_protocol::endpoint(options.localSocketPath));
    client.send(kProbe);
    auto got = client.next();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->payload, kProbeReply);
  }
  EXPECT_NE(::access(options.localSocketPath.c_str(), F_OK), 0);  // removed on the way out
}

}  // namespace
