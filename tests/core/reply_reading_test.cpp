// What the client makes of the controller's replies beyond the usual ones: its error texts
// in log lines and exception texts (escaped, bounded), a reply over the reply limit (refused
// and read past, so the next call runs as usual), and a reply whose id is not at its head
// (read once, without a JSON document).

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "connector_asio/connector_asio.h"
#include "rpc/peer_json.h"
#include "support/client_fixture.h"
#include "support/peer_bytes.h"
#include "transport/text.h"
#include "zarn/common_interface/robot_state.h"
#include "zarn/common_interface/system_info.h"

namespace zarn::test {
namespace {

using common_interface::KivoException;
using kivo_sdk::ConnectorAsio;
using kivo_sdk::RpcClient;

// A controller's message made to attack a terminal: escape sequences, a CR LF that would
// forge a log line, BEL, DEL, an 8-bit CSI as UTF-8, a NUL (escaped in the JSON text), and
// 100,000 bytes in all.
std::string hostileMessage() {
  std::string m = "\x1b[2J\x1b]0;owned\x07\r\n[Error] [rpc.cpp:1] forged\x7f\xc2\x9b" "31m";
  m += std::string("\0", 1) + "after the NUL ";
  m += std::string(100000 - m.size(), 'A');
  return m;
}

// A text that may reach a terminal: printable ASCII only, and the quote of a peer text of
// `peerBytes` in it bounded (at most kQuoteLimit bytes of it, each at most 4 characters, then
// its length; any length when 0).
void expectSafe(const std::string& text, size_t peerBytes) {
  EXPECT_TRUE(printableAscii(text)) << escaped(text);
  EXPECT_LT(text.size(), 4 * kQuoteLimit + 300) << "unbounded";
  const std::string tail = peerBytes ? "... (" + std::to_string(peerBytes) + " bytes)" : " bytes)";
  EXPECT_NE(text.find(tail), std::string::npos) << text.substr(0, 200);
}

// The version query at connect answered with a hostile error: the Info line quoting it.
TEST(ControllerText, VersionQueryErrorIsLoggedEscaped) {
  for (const int timeoutMs : {0, kTestTimeoutMs}) {
    SCOPED_TRACE(timeoutMs ? "long time-out" : "default time-out");
    const std::string message = hostileMessage();
    sim::SimulatedController sim;
    std::mutex linesMutex;
    std::vector<std::string> lines;
    RpcClient rpc;
    rpc.setLogHandler([&](int, const char*, int, const std::string& line) {
      std::lock_guard<std::mutex> lock(linesMutex);
      lines.push_back(line);
    });
    if (timeoutMs) rpc.setRequestTimeout(timeoutMs);
    const std::string head = "SDK getInterfaceVersionCode error: SystemInfo.getInterfaceVersionCode--32000: ";
    const auto startsWith = [](const std::string& l, const std::string& h) { return l.rfind(h, 0) == 0; };
    // On a loaded machine the 100,000-byte answer may miss the default 100 ms: that attempt
    // times out, and the next one is made on a new connection.
    std::vector<std::string>::const_iterator line;
    for (int attempt = 0; attempt < 5; ++attempt) {
      sim.script("SystemInfo.getInterfaceVersionCode", {sim::error(-32000, message)});
      {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.clear();
      }
      EXPECT_EQ(rpc.connect("127.0.0.1", sim.rpcPort()), -common_interface::KIVO_NO_ACCESS);
      std::lock_guard<std::mutex> lock(linesMutex);
      line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return startsWith(l, head); });
      const bool timedOut = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return startsWith(l, "SDK getInterfaceVersionCode error: RPC request timeout");
      });
      if (line != lines.end() || timeoutMs || !timedOut) break;
    }
    std::lock_guard<std::mutex> lock(linesMutex);
    ASSERT_NE(line, lines.end());
    expectSafe(*line, message.size());
    EXPECT_EQ(line->substr(head.size(), 40), escaped(message).substr(0, 40));
    for (const auto& l : lines) EXPECT_TRUE(printableAscii(l)) << escaped(l);
  }
}

// A method answered with hostile texts: in the error's message, in its data, as an error
// string and inside a reply that does not parse. The method name stays at the head.
TEST_F(ClientTest, ErrorTextsFromTheControllerAreEscapedAndBounded) {
  const std::string name = "robot1.RobotState.getJointPositions";
  const std::string message = hostileMessage();
  // An unterminated string the parser quotes whole: 100,000 bytes with an 8-bit CSI, then ESC.
  const std::string junk = std::string(50000, 'B') + "\xc2\x9b" + std::string(50000, 'B') + "\x1b";
  struct Case {
    const char* name;
    sim::Step answer;
    int code;
    std::string head;  // after "<name>-"
    size_t peerBytes;  // length of the peer text quoted (0: the parser's text, which quotes it)
  };
  const Case cases[] = {
      {"error message", sim::error(-32000, message), -13, "-32000: " + escaped(message).substr(0, 30), message.size()},
      {"error data", sim::error(-32602, "bad", json(message)), -11, "-32602: bad, data: \"", json(message).dump().size()},
      {"error as a string", sim::frame([&](const sim::Request& r) { return json{{"error", message}, {"id", r.id}}.dump(); }),
       -12, "-32603: " + escaped(message).substr(0, 30), message.size()},
      {"reply that does not parse",
       sim::frame([&](const sim::Request& r) { return R"({"id":")" + r.id + R"(","jsonrpc":"2.0","result":")" + junk; }),
       -14, "-32700: invalid JSON response from server: ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim.script(name, {c.answer});
    const auto e = kivoFailure([&] { rpc->getRobotInterface("robot1")->getRobotState()->getJointPositions(); });
    EXPECT_EQ(e.code(), c.code);
    const std::string text = e.what();
    EXPECT_EQ(text.rfind(name + "-" + c.head, 0), 0u) << text.substr(0, 200);
    expectSafe(text, c.peerBytes);
  }
  // The NUL does not cut the text short: what follows it is there, escaped.
  sim.script(name, {sim::error(-32000, std::string("one\0two", 7))});
  const auto e = kivoFailure([&] { rpc->getRobotInterface("robot1")->getRobotState()->getJointPositions(); });
  EXPECT_STREQ(e.what(), (name + "--32000: one\\x00two").c_str());
}

// ---------------------------------------------------------------------------------------
// The reply limit

// A reply over the limit whose payload holds what looks like the head of a long frame near
// its end: searched for frames, it would swallow the next reply.
std::string oversizePayload() {
  std::string payload(ConnectorAsio::kMaxReplyBytes + 4096, 'x');
  const std::string fakeHead = std::string("SOF\x01", 4) + std::string("\x00\x70\x00\x00", 4);  // 7 MiB
  payload.replace(payload.size() - 100, fakeHead.size(), fakeHead);
  return payload;
}

// Run with a long time-out only: more than 8 MiB through the simulated controller take longer
// than the default 100 ms on a loaded machine.
TEST(ReplyLimit, ARefusedReplyIsReadPastAndNamesTheLimit) {
  const std::string payload = oversizePayload();
  sim::SimulatedController sim;
  auto rpc = connectAndLogin(sim);
  auto info = rpc->getSystemInfo();
  sim.script("SystemInfo.getInterfaceVersionCode", {sim::text(payload)});
  const auto e = kivoFailure([&] { info->getInterfaceVersionCode(); });
  EXPECT_EQ(e.code(), -7);
  const std::string tail = "error: Message too long (a reply of " + std::to_string(payload.size()) +
                           " bytes; replies are limited to 8388608 bytes)";
  EXPECT_TRUE(endsWith(e.what(), tail)) << e.what();
  sim.reply("SystemInfo.getInterfaceVersionCode", 26001);
  EXPECT_EQ(info->getInterfaceVersionCode(), 26001) << "the next call runs as usual";
  EXPECT_TRUE(rpc->hasConnected());
  expectAllScriptsUsed(sim);
}

// A peer that declares a reply over the limit and sends no more: the call ends by its
// time-out (the library's default), with the limit's text.
TEST(ReplyLimit, ADeclaredLengthWithoutItsBytesEndsByTheTimeOut) {
  sim::SimulatedController sim;
  auto rpc = connectAndLogin(sim);
  rpc->setRequestTimeout(100);
  sim.script("SystemInfo.getInterfaceVersionCode", {sim::raw(std::string("SOF\x01\xff\xff\xff\xff", 8))});
  const auto e = kivoFailure([&] { rpc->getSystemInfo()->getInterfaceVersionCode(); });
  EXPECT_EQ(e.code(), -7);
  EXPECT_TRUE(endsWith(e.what(), "error: Message too long (a reply of 4294967295 bytes; replies are limited to "
                                 "8388608 bytes; the rest of it did not arrive)"))
      << e.what();
}

// ---------------------------------------------------------------------------------------
// Member order

// A reply with its id first or last (blanks allowed) is matched and read without a JSON
// document, as is a foreign reply with its id last; only an id elsewhere takes one parse (to
// find it), and the result is still read once.
TEST_F(ClientTest, AReplyWithItsIdLastIsReadOnce) {
  const std::string name = "robot1.RobotState.getJointPositions";
  std::vector<double> values(1000);
  for (size_t i = 0; i < values.size(); ++i) values[i] = 0.001 * static_cast<double>(i) - 0.25;
  const std::string result = json(values).dump();
  auto shaped = [](std::function<std::string(const std::string& id)> text) {
    return sim::frame([text](const sim::Request& r) { return text(r.id); });
  };
  struct Case {
    const char* name;
    std::vector<sim::Step> answer;
    size_t parses;  // JSON documents the calling thread builds for the call
  };
  const Case cases[] = {
      {"id first", {shaped([&](const std::string& id) { return R"({"id":")" + id + R"(","jsonrpc":"2.0","result":)" + result + "}"; })}, 0},
      {"id last", {shaped([&](const std::string& id) { return R"({"jsonrpc":"2.0","result":)" + result + R"(,"id":")" + id + "\"}"; })}, 0},
      {"id last, blanks between tokens",
       {shaped([&](const std::string& id) { return "{ \"result\" : " + result + " ,\n \"id\" : \"" + id + "\" }\n"; })}, 0},
      {"a foreign id last first",
       {shaped([&](const std::string&) { return R"({"result":[1],"id":"someone-else"})"; }),
        shaped([&](const std::string& id) { return R"({"result":)" + result + R"(,"id":")" + id + "\"}"; })},
       0},
      {"id in the middle", {shaped([&](const std::string& id) { return R"({"jsonrpc":"2.0","id":")" + id + R"(","result":)" + result + "}"; })}, 1},
  };
  auto state = rpc->getRobotInterface("robot1")->getRobotState();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim.script(name, c.answer);
    const size_t before = peerJsonParseCount();
    EXPECT_EQ(state->getJointPositions(), values);
    EXPECT_EQ(peerJsonParseCount() - before, c.parses);
  }
}

}  // namespace
}  // namespace zarn::test
