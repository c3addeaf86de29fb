// ScriptClient: event splitting and value texts without a connection, then sends and
// events end to end against the simulated script channel.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "connector_script_tcp/connector_script_tcp.h"
#include "support/child_program.h"
#include "support/peer_bytes.h"
#include "support/stream_test_support.h"
#include "support/unanswered_listener.h"
#include "support/watchdog.h"
#include "script/script_events.h"
#include "transport/wait_interrupt.h"
#include "simulated_controller/script_channel.h"
#include "zarn/kivo_sdk/script_client.h"

namespace zarn::testing {
namespace {

using kivo_sdk::ScriptClient;
using kivo_sdk::ScriptWriter;
using nlohmann::json;
using sim::scriptEvent;
using test::hostileBytes;
using test::printableAscii;

// The four-byte terminator that ends each script the client sends and each event the controller
// sends. Every expected byte string below is built from it, so a sent script "a" appears on the
// wire as "a\r\n\r\n".
const std::string T = "\r\n\r\n";

// ---- without a connection ----

TEST(ScriptEvents, ReaderCutsEventsAtTheTerminator) {
  // One reader scenario. The chunks are fed in order as separate reads. The events are the
  // expected outputs, in order. Of pending, only the size is checked: it is the number of bytes
  // the reader still holds after the last read.
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> events;
    std::string pending;
  };
  // Worked case: in "terminator split over reads" the terminator only completes across three
  // reads, so "{1}" comes out and the three bytes "{2}" stay pending. In "short reads", nothing
  // ever completes, so all seven bytes "{1}\r\n\r" stay held.
  const Case cases[] = {
      {"one whole event", {"{\"a\":1}" + T}, {"{\"a\":1}"}, ""},
      {"two in one read", {"{1}" + T + "{2}" + T}, {"{1}", "{2}"}, ""},
      {"one split over reads", {"{\"a\"", ":1}", T}, {"{\"a\":1}"}, ""},
      {"terminator split over reads", {"{1}\r\n", "\r", "\n{2}"}, {"{1}"}, "{2}"},
      {"short reads wait for the terminator", {"{", "1", "}", "\r\n\r"}, {}, "{1}\r\n\r"},
      {"a string holding } {", {"{\"v\":\"a} {b\"}" + T}, {"{\"v\":\"a} {b\"}"}, ""},
      {"a run of line breaks is one separator", {T + T}, {}, ""},
      {"a stray line break after a terminator", {"{1}" + T + "\r\n{2}" + T + T}, {"{1}", "{2}"}, ""},
      {"stray line breaks in a later read", {"{1}" + T, "\r\n", "\n{2}" + T}, {"{1}", "{2}"}, ""},
      {"an empty event between separators", {"{1}\r\n\r\n\r\n\r\n{2}" + T}, {"{1}", "{2}"}, ""},
  };
  // Each case gets its own reader, so bytes left pending by one case never leak into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The constructor argument is the reader's bound on an unfinished event. At 1000 it sits far
    // above every case here, so only the splitting rules are exercised.
    script::EventReader reader(1000);
    std::vector<std::string> events;
    for (const auto& chunk : c.chunks)
      EXPECT_TRUE(reader.feed(chunk.data(), chunk.size(), [&](const std::string& e) { events.push_back(e); }));
    // Comparing the whole vector checks count and order together. Empty events produced by runs of
    // separators must not show up as "" entries.
    EXPECT_EQ(events, c.events);
    // Only the pending size is exposed by the reader, so the expected pending text serves to give
    // its length.
    EXPECT_EQ(reader.pendingSize(), c.pending.size());
  }
}

TEST(ScriptEvents, ReaderDropsAnUnfinishedEventBeyondItsCap) {
  // A bound of 16 bytes, so the 40-byte run below exceeds it before any terminator arrives.
  script::EventReader reader(16);
  std::vector<std::string> events;
  auto keep = [&](const std::string& e) { events.push_back(e); };
  // Forty bytes with no terminator. feed returns false once the unfinished event passes the bound,
  // and the held bytes are dropped, leaving nothing pending.
  const std::string longEvent(40, 'x');
  EXPECT_FALSE(reader.feed(longEvent.data(), longEvent.size(), keep));
  EXPECT_EQ(reader.pendingSize(), 0u);
  // After the drop, the reader starts afresh from the next byte. "rest" is delivered as an event
  // of its own rather than skipped, and "{1}" follows normally.
  const std::string next = "rest" + T + "{1}" + T;
  EXPECT_TRUE(reader.feed(next.data(), next.size(), keep));
  EXPECT_EQ(events, (std::vector<std::string>{"rest", "{1}"})) << "the stream resynchronises at the next terminator";
}

TEST(ScriptEvents, ALargeEventsMemoryGoesWithIt) {
  // The bound is 8 MiB, so a 3 MiB event is accepted whole rather than dropped.
  script::EventReader reader(8u << 20);
  // 3 MiB of 'x' wrapped in {"v":"..."}: 3145728 + 8 = 3145736 bytes. That takes 48 full 64 KiB
  // reads plus one of 8 bytes.
  const std::string big = "{\"v\":\"" + std::string(3u << 20, 'x') + "\"}";
  size_t events = 0;
  // Feeding in 64 KiB slices makes the reader grow its buffer across many reads, as it would from
  // a socket.
  for (size_t at = 0; at < big.size(); at += 65536)
    reader.feed(big.data() + at, std::min<size_t>(65536, big.size() - at), [&](const std::string&) { ++events; });
  // The temporary T + "{" lives until the end of this full expression, so its data() stays valid
  // during feed. The five bytes are the terminator that completes the big event plus one byte of
  // the next event.
  reader.feed((T + "{").data(), 5, [&](const std::string&) { ++events; });
  EXPECT_EQ(events, 1u);
  // The lone "{" is all that remains held.
  EXPECT_EQ(reader.pendingSize(), 1u);
  // Under 1 MiB retained shows that the buffer which grew to over 3 MiB was released once its
  // event was delivered, not merely emptied.
  EXPECT_LT(reader.retainedBytes(), 1u << 20);
}

// splitRunTogether cuts a text only where a "}", a run of whitespace and a "{" meet. Any other
// layout stays one piece, including trailing whitespace.
TEST(ScriptEvents, RunTogetherObjectsAreCut) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  // "{a}{b}" has no whitespace between and "{a} x {b}" has a non-space between, so neither is cut.
  // In "{a}  " the trailing spaces stay on the piece.
  const Case cases[] = {
      {"{a} {b}", {"{a}", "{b}"}},
      {"{a}\n\t{b}  {c}", {"{a}", "{b}", "{c}"}},
      {"{a}{b}", {"{a}{b}"}},
      {"{a} x {b}", {"{a} x {b}"}},
      {"{a}  ", {"{a}  "}},
  };
  // The text itself is streamed on failure so the failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(script::splitRunTogether(c.text), c.pieces) << c.text;

  std::string many;
  // 20000 copies of "{} " give 19999 boundaries and so 20000 pieces. The last piece keeps its
  // trailing space.
  for (int i = 0; i < 20000; ++i) many += "{} ";
  EXPECT_EQ(script::splitRunTogether(many).size(), 20000u) << "one pass over many pieces";
}

// jsonValueToText renders JSON in the script's syntax. null becomes nil. Arrays and objects both
// use braces with commas and no spaces. Object members are written as key = value.
TEST(ScriptEvents, ValuesAsScriptText) {
  struct Case {
    json value;
    const char* text;
  };
  const Case cases[] = {
      {nullptr, "nil"},
      {true, "true"},
      {false, "false"},
      {1.5, "1.5"},
      {-3, "-3"},
      {"a\"b", "\"a\\\"b\""},
      {json::array({1, true, nullptr}), "{1,true,nil}"},
      {json{{"a", json::array({1, true, nullptr})}}, "{a = {1,true,nil}}"},
      {json{{"b", 1}, {"a", 2}}, "{a = 2,b = 1}"},
      {json::array(), "{}"},
  };
  // dump() puts the input JSON in the failure message.
  for (const auto& c : cases) EXPECT_EQ(script::jsonValueToText(c.value), c.text) << c.value.dump();
}

// ---- end to end ----

class ScriptTest : public ::testing::Test {
 protected:
  // Subscriptions are made before any connect, so no event can arrive unobserved. Updates and
  // errors go into one collector, which keeps their relative order.
  void SetUp() override {
    // The handler is installed before anything can log, so every line lands in the recorder.
    client->setLogHandler(log.handler());
    // Each update is recorded as "name=value". For example, name x with value 2 becomes "x=2".
    client->subscribeVariableUpdate([this](const std::string& n, const std::string& v) { events.add(n + "=" + v); });
    // Each error is recorded as "error <data> | <traceback>", with the two parts as the client
    // passes them.
    client->subscribeScriptError2(
        [this](const std::string& d, const std::string& t) { events.add("error " + d + " | " + t); });
  }

  // Returns once the controller serves the connection, so that what it sends reaches it.
  void connectAndLogin() {
    // The accepted count is taken before connecting, so waiting for one more is correct even after
    // earlier connections to the same channel.
    const size_t accepted = sim.acceptedCount();
    // The log is dumped on failure to show why connect or login was refused.
    ASSERT_EQ(client->connect("127.0.0.1", sim.port()), 0) << log.dump();
    ASSERT_EQ(client->login("", ""), 0) << log.dump();
    // Once the channel has accepted, anything it sends afterwards goes to this connection.
    ASSERT_TRUE(sim.waitForConnections(accepted + 1, 3s));
  }

  // Held for the fixture's lifetime. Tests without it say that they run with the library's default
  // periods.
  ShortTimings timings;
  // Declared before the client, so it is destroyed after it. The client is declared last and
  // destroyed first, before the collector and log recorder that its callbacks and handler write
  // into.
  sim::ScriptChannel sim;
  LogRecorder log;
  Collector<std::string> events;
  std::shared_ptr<ScriptClient> client = std::make_shared<ScriptClient>();
};

TEST_F(ScriptTest, RefusesToSendBeforeConnectAndLogin) {
  // Login before connect fails with -1.
  EXPECT_EQ(client->login("u", "p"), -1);
  EXPECT_EQ(client->sendString("x"), -1);
  // The sendString refusal is logged with the "Tcp client" wording.
  EXPECT_TRUE(log.contains("SCRIPT Tcp client send FAILED: not connected"));
  // A disconnect with no connection is harmless and returns 0.
  EXPECT_EQ(client->disconnect(), 0);
  ASSERT_EQ(client->connect("127.0.0.1", sim.port()), 0);
  EXPECT_TRUE(client->hasConnected());
  // A second connect while connected returns 1, distinct from the -1 of a failure, and logs that
  // the client is already connected.
  EXPECT_EQ(client->connect("127.0.0.1", sim.port()), 1);
  EXPECT_TRUE(log.contains("SCRIPT client already connected"));
  // Connected but not logged in: sends are still refused. The two send paths log different lines,
  // which the next checks tell apart.
  EXPECT_EQ(client->sendString("x"), -1);
  EXPECT_TRUE(log.contains("SCRIPT Tcp client send FAILED: not logined"));
  // Even a body writer that succeeds is refused before login.
  EXPECT_EQ(client->send("main", [](ScriptWriter&) { return 0; }), -1);
  EXPECT_TRUE(log.contains("SCRIPT client send FAILED: not logined"));
  ASSERT_EQ(client->login("u", "p"), 0);
  EXPECT_TRUE(client->hasLogined());
  EXPECT_TRUE(log.contains("Script Client login"));
  // Logout clears only the login. The connection stays until the explicit disconnect below.
  EXPECT_EQ(client->logout(), 0);
  EXPECT_FALSE(client->hasLogined());
  EXPECT_EQ(client->disconnect(), 0);
  EXPECT_TRUE(log.contains("SCRIPT Tcp client disconnected."));
  // None of the refused sends reached the controller.
  EXPECT_EQ(sim.scripts().size(), 0u);
  // Waited for rather than checked at once, because the pause line can arrive after disconnect
  // returns.
  EXPECT_TRUE(log.waitFor("Pause kivo_script recv polling..."));
  // Checks that these lines record the connector's source file as their origin.
  expectLinesPointInto(log, "src/connector_script_tcp/connector_script_tcp.cpp",
                       {"Start kivo_script recv polling...", "Pause kivo_script recv polling...",
                        "SCRIPT Tcp client disconnected.", "Script Client login"});
}

TEST_F(ScriptTest, ConnectFailures) {
  // A channel created and destroyed in its own scope leaves a port number on which nothing listens
  // any more.
  int closedPort;
  {
    sim::ScriptChannel gone;
    closedPort = gone.port();
  }
  // Connecting to the closed port returns -1 and logs the failure.
  EXPECT_EQ(client->connect("127.0.0.1", closedPort), -1);
  EXPECT_TRUE(log.contains("SCRIPT client connected FAILED: ")) << log.dump();
  // A host name rather than a dotted address makes connect throw std::system_error instead of
  // returning -1, and the client stays unconnected.
  EXPECT_THROW(client->connect("localhost", sim.port()), std::system_error);
  EXPECT_FALSE(client->hasConnected());
}

TEST_F(ScriptTest, SendsScriptsWithTheirTerminator) {
  // A file that is not a regular file used to be read until it ended: a FIFO whose writer
  // never writes blocked for good, /dev/zero ran out of memory.
  const test::Watchdog watchdog(60s, "the sends");
  // mkstemp replaces the trailing XXXXXX in place, so path afterwards names the created file.
  char path[] = "/tmp/zarn_script_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string fileText = "movej(q)\nsleep(1)\n";
  // The write must complete in one call for the file to hold exactly fileText.
  ASSERT_EQ(write(fd, fileText.data(), fileText.size()), static_cast<ssize_t>(fileText.size()));
  close(fd);
  // One byte over the bound, all holes: refused by its size before it is read.
  char largePath[] = "/tmp/zarn_script_large_XXXXXX";
  const int largeFd = mkstemp(largePath);
  ASSERT_GE(largeFd, 0);
  // ftruncate makes a sparse file one byte over kMaxScriptFileSize without writing data. The
  // expected log line shows the bound is 16777216 bytes.
  ASSERT_EQ(ftruncate(largeFd, static_cast<off_t>(script::kMaxScriptFileSize) + 1), 0);
  close(largeFd);
  // A FIFO held open by a writer that never writes.
  const std::string fifoPath = std::string(path) + ".fifo";
  ASSERT_EQ(mkfifo(fifoPath.c_str(), 0600), 0);
  // Opening with O_RDWR makes this process a writer without blocking for a reader, so a read of
  // the FIFO would wait for data that never comes.
  const int fifoWriter = open(fifoPath.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fifoWriter, 0);
  // The file paths are prepared before connecting, so the connection exists only for the sends.
  connectAndLogin();

  // A send case: the call, its expected result, the exact bytes the controller should get from it
  // (empty when refused), and an optional log substring.
  struct Case {
    const char* name;
    std::function<int()> send;
    int result;
    std::string bytes;  // what the controller receives
    const char* line;
  };
  // A successful text gets T appended even if it already ends with T, giving "a" + T + T. A T
  // inside the text is refused and its index reported: 1 for "a" + T + "b".
  const Case cases[] = {
      {"a text", [&] { return client->sendString("a"); }, 0, "a" + T, nullptr},
      {"a text already ending with the terminator", [&] { return client->sendString("a" + T); }, 0, "a" + T + T,
       nullptr},
      {"an inner terminator is refused", [&] { return client->sendString("a" + T + "b"); }, -1, "",
       "Script send fail! The script contains '\\r\\n\\r\\n' at index [1]\n"},
      {"a function", [&] { return client->send("main", [](ScriptWriter& w) { w.append("x = 1"); return 0; }); }, 0,
       "def main() \nx = 1\nend\n" + T, nullptr},
      {"a function written in pieces",
       [&] {
         return client->send("f", [](ScriptWriter& w) {
           // append("abcdef", 3) writes "abc". Of this chain, only "abc", line breaks and one
           // extra end line reach the wire, as the expected bytes show.
           w.append("abcdef", 3).append(std::string("\n")).moveJoint().moveLine().ifCondition().end();
           return 0;
         });
       },
       0, "def f() \nabc\n\nend\nend\n" + T, nullptr},
      {"a function body with a terminator is refused",
       [&] { return client->send("g", [](ScriptWriter& w) { w.append("x" + T + "y"); return 0; }); }, -1, "",
       "Script send fail!"},
      {"a file", [&] { return client->sendFile(path); }, 0, fileText + T, nullptr},
      {"a file that cannot be read", [&] { return client->sendFile("/nonexistent/script.txt"); }, -1, "",
       "SCRIPT Tcp client send FAILED: cannot read /nonexistent/script.txt"},
      {"a directory", [&] { return client->sendFile("/tmp"); }, -1, "", "cannot read /tmp: not a regular file"},
      {"a file over the bound", [&] { return client->sendFile(largePath); }, -1, "",
       "larger than 16777216 bytes"},
      {"a FIFO whose writer never writes", [&] { return client->sendFile(fifoPath); }, -1, "",
       "fifo: not a regular file"},
      {"a device without end", [&] { return client->sendFile("/dev/zero"); }, -1, "",
       "cannot read /dev/zero: not a regular file"},
      {"a path with a line feed is escaped in the log", [&] { return client->sendFile("/nonexistent/a\nb"); }, -1, "",
       "cannot read /nonexistent/a\\x0Ab: No such file or directory"},
      {"a path holding a NUL, cut there naming a readable file",
       [&] { return client->sendFile(std::string(path) + std::string("\0.script", 8)); }, -1, "",
       "SCRIPT Tcp client send FAILED: the path contains a NUL character: "},
  };
  // Accumulates, in case order, the bytes every case should have put on the wire.
  std::string expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sends run one after another on the calling thread, so the log is already written when
    // checked.
    EXPECT_EQ(c.send(), c.result);
    if (c.line) {
      EXPECT_TRUE(log.contains(c.line)) << log.dump();
    }
    expected += c.bytes;
  }
  // The files are removed before waiting, because nothing still needs them once all sends have
  // returned.
  std::remove(path);
  std::remove(largePath);
  // Closing the only writer lets the FIFO be unlinked with no process left holding it.
  close(fifoWriter);
  std::remove(fifoPath.c_str());
  // Waits for the channel to count six scripts, then compares every received byte. This shows the
  // refused sends wrote nothing between the successful ones.
  ASSERT_TRUE(sim.waitForScripts(6, 3s));
  EXPECT_EQ(sim.received(), expected);
  // A null body writer throws std::bad_function_call out of send, and the connection survives it.
  EXPECT_THROW(client->send("h", nullptr), std::bad_function_call);
  EXPECT_TRUE(client->hasConnected());
}

TEST_F(ScriptTest, EventsReachTheCallbacks) {
  connectAndLogin();
  // A nested value, rendered in script syntax as {a = {1,true,nil}}.
  const json update = {{"event", "updateVariable"}, {"name", "x"}, {"value", {{"a", {1, true, nullptr}}}}};
  const json other = {{"event", "updateVariable"}, {"name", "y"}, {"value", 2}};
  // An event case: the raw bytes the controller writes, the offsets at which to split them into
  // separate writes, the expected recorded events, and an optional log substring.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<size_t> cuts;
    std::vector<std::string> events;
    const char* line;
  };
  // Some cases deliver events even from irregular input: a lost opening brace still yields "r=1",
  // and objects run together with whitespace are split into two events. Leading whitespace and a
  // non-text name are logged as parse failures, and unknown event kinds yield nothing.
  const Case cases[] = {
      {"one event", scriptEvent(update), {}, {"x={a = {1,true,nil}}"}, nullptr},
      {"two in one write", scriptEvent(update) + scriptEvent(other), {}, {"x={a = {1,true,nil}}", "y=2"}, nullptr},
      {"split over writes", scriptEvent(other), {1, 2, 3, 10, 20}, {"y=2"}, nullptr},
      {"terminator split over writes", scriptEvent(other), {scriptEvent(other).size() - 2}, {"y=2"}, nullptr},
      {"a string holding } {", scriptEvent({{"event", "updateVariable"}, {"name", "s"}, {"value", "a} {b"}}), {},
       {"s=\"a} {b\""}, nullptr},
      {"error without traceback", scriptEvent({{"event", "error"}, {"data", {{"line", 3}}}}), {},
       {"error {\"line\":3} | "}, nullptr},
      {"error with traceback", scriptEvent({{"event", "error"}, {"data", "bad"}, {"traceback", {"f", 1}}}), {},
       {"error \"bad\" | [\"f\",1]"}, nullptr},
      {"opening brace lost", "\"event\":\"updateVariable\",\"name\":\"r\",\"value\":1}" + T, {}, {"r=1"}, nullptr},
      {"objects run together", other.dump() + " \n" + update.dump() + T, {}, {"y=2", "x={a = {1,true,nil}}"}, nullptr},
      {"not JSON", "nonsense" + T, {}, {}, "Parse json string |nonsense| FAILED:"},
      {"a long text is quoted in part", std::string(100000, 'x') + T, {}, {}, "... (100000 bytes)| FAILED:"},
      {"a stray line break after a terminator", scriptEvent(other) + "\r\n" + scriptEvent(update) + "\r\n",
       {}, {"y=2", "x={a = {1,true,nil}}"}, nullptr},
      {"leading whitespace", " " + other.dump() + T, {}, {}, "Parse json string | {"},
      {"name not a text", scriptEvent({{"event", "updateVariable"}, {"name", 5}, {"value", 1}}), {}, {},
       "Parse json string |"},
      {"other events are ignored", scriptEvent({{"event", "progress"}, {"value", 1}}), {}, {}, nullptr},
      {"peer bytes are escaped", "\x9b" + hostileBytes() + T, {}, {}, "Parse json string |\\x9B\\x00\\x01"},
  };
  // After each case, a numbered "end" event is sent. Events are handled in order, so its arrival
  // means every byte of the case has been processed.
  int sentinel = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = events.size();
    // Split cases write each piece with 5 ms between, so the client receives them as separate
    // reads.
    if (c.cuts.empty()) {
      sim.sendRaw(c.bytes);
    } else {
      sim.sendRawSplit(c.bytes, c.cuts, 5ms);
    }
    // For example, the third case waits for "end=3".
    const std::string mark = "end=" + std::to_string(++sentinel);
    sim.sendEvent({{"event", "updateVariable"}, {"name", "end"}, {"value", sentinel}});
    ASSERT_TRUE(events.waitUntil([&](const std::vector<std::string>& v) { return !v.empty() && v.back() == mark; }))
        << log.dump();
    std::vector<std::string> got = events.items();
    // Drops events from earlier cases, so only this case's events remain.
    got.erase(got.begin(), got.begin() + static_cast<long>(before));
    // Removes the sentinel itself.
    got.pop_back();
    EXPECT_EQ(got, c.events);
    if (c.line) {
      EXPECT_TRUE(log.contains(c.line)) << log.dump();
    }
  }
  // Checked after all cases. Even the 100000-byte text and the raw peer bytes must have left only
  // short, printable log lines.
  for (const auto& line : log.lines()) {
    EXPECT_LT(line.text.size(), 4096u + 512u) << "a log line quotes at most 4 KiB of a message";
    EXPECT_TRUE(printableAscii(line.text)) << "peer bytes escaped: " << line.text;
  }
}

TEST_F(ScriptTest, RandomBytesNeverBreakTheReceiveThread) {
  connectAndLogin();
  // A fixed seed makes the byte stream the same on every run.
  std::mt19937 random(11);
  std::string bytes;
  for (int i = 0; i < 3000; ++i) {
    std::string piece(random() % 48, '\0');
    // Two in three bytes are printable ASCII (32 to 126). The third is any byte value.
    for (auto& b : piece) b = static_cast<char>(random() % 3 ? 32 + random() % 95 : random());
    // Prefixes that look like the start of an event, an error, a run-together boundary or an open
    // string push the parser down its deeper paths.
    const char* kinds[] = {"", "} {", "{\"event\":\"updateVariable\",\"name\":", "\"", "{\"event\":\"error\"}"};
    // Half the pieces are terminated, so complete events and unfinished ones both occur.
    bytes += kinds[random() % 5] + piece + (random() % 2 ? T : "");
  }
  sim.sendRaw(bytes);
  // Closing after the bytes means the only way to see the disconnect line is for the receive
  // thread to read through all of them.
  sim.closeConnections();
  ASSERT_TRUE(log.waitFor("SCRIPT Tcp client disconnected.", 5s)) << "the thread read up to the end of stream";
  EXPECT_FALSE(client->hasConnected());
}

TEST_F(ScriptTest, ErrorsGoToTheOneTextCallbackWhenAlone) {
  // Declared before the client, so it is destroyed after it. The client's receive thread may add
  // to it until the client is gone.
  Collector<std::string> errors;  // outlives the client
  auto plain = std::make_shared<ScriptClient>();
  // Only the one-argument error callback is subscribed.
  plain->subscribeScriptError([&](const std::string& d) { errors.add(d); });
  ASSERT_EQ(plain->connect("127.0.0.1", sim.port()), 0);
  ASSERT_EQ(plain->login("", ""), 0);
  // The fixture's own client never connects here, so this is the channel's first connection.
  ASSERT_TRUE(sim.waitForConnections(1, 3s));
  sim.sendEvent({{"event", "error"}, {"data", "bad"}, {"traceback", "tb"}});
  ASSERT_TRUE(errors.waitForSize(1));
  // The data arrives as its JSON text, quotes included, and the traceback is not passed.
  EXPECT_EQ(errors.items()[0], "\"bad\"");
}

TEST_F(ScriptTest, TheConnectionProbeKeepsEventBytes) {
  ASSERT_EQ(client->connect("127.0.0.1", sim.port()), 0);
  ASSERT_TRUE(sim.waitForConnections(1, 3s));
  // Events are sent after connect but before login. The receive thread is not yet running, so they
  // wait in the socket.
  sim.sendEvent({{"event", "updateVariable"}, {"name", "early"}, {"value", 1}});
  sim.sendEvent({{"event", "updateVariable"}, {"name", "end"}, {"value", 0}});
  // Each hasConnected call probes the connection. Repeating it checks that the probe leaves the
  // waiting event bytes in place for the receive thread.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(client->hasConnected());
  ASSERT_EQ(client->login("", ""), 0);
  ASSERT_TRUE(events.waitForSize(2)) << log.dump();
  // Both early events arrive after login, whole and in order.
  EXPECT_EQ(events.items(), (std::vector<std::string>{"early=1", "end=0"}));
}

TEST_F(ScriptTest, AClosedPeerIsNoticed) {
  // A clean close, then a reset, on the same client, with a fresh connection each time.
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "clean close");
    connectAndLogin();
    // Counted first, so the wait below needs one more disconnect line than before.
    const size_t disconnects = log.count("SCRIPT Tcp client disconnected.");
    if (reset) {
      sim.resetConnections();
    } else {
      sim.closeConnections();
    }
    // The disconnect is noticed by the client without any call from the test.
    ASSERT_TRUE(log.waitFor("SCRIPT Tcp client disconnected.", 3s, disconnects + 1)) << log.dump();
    EXPECT_FALSE(client->hasConnected());
    EXPECT_FALSE(client->hasLogined());
    // A lost connection leaves no login behind, so sends are refused.
    EXPECT_EQ(client->sendString("x"), -1);
  }
  connectAndLogin();
  EXPECT_EQ(client->sendString("again"), 0) << "a new connection works";
  EXPECT_TRUE(sim.waitForScripts(1, 3s));
}

// One received text of pieces repeated to just under the 4 MiB cap, each failing while it is
// handled, whatever the cause: the first 100 are logged and the rest dropped with one line, so
// the next event comes at once; after a disconnect a fresh connection's events arrive at once.
TEST_F(ScriptTest, AHostileTextCostsBoundedLinesAndTime) {
  struct Case {
    const char* name;
    // Run-together pieces are cut where "}", whitespace and "{" meet.
    std::string piece;  // repeated; run-together pieces are cut where "}", whitespace and "{" meet
    int level;          // of each failure's line
  };
  const Case cases[] = {
      {"not JSON", "} {", LogWarning},
      {"field missing", R"({"event":"updateVariable"} )", LogWarning},
      {"field of the wrong type", R"({"event":"updateVariable","name":1} )", LogWarning},
      {"unknown event", R"({"event":"bogus","name":"x"} )", LogDebug},
  };
  connectAndLogin();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Assuming the 4 MiB cap named above, "} {" repeats (4194304 − 8) / 3 = 1398098 times, 4194294
    // bytes. With T that is still under the cap, so the text is handled, not dropped.
    const size_t repeats = (script::kMaxPendingEvent - 8) / c.piece.size();
    std::string hostile;
    hostile.reserve(repeats * c.piece.size());
    for (size_t i = 0; i < repeats; ++i) hostile += c.piece;
    // "} {" repeated n times cuts into n + 1 pieces; whole objects into one piece each.
    const size_t pieces = c.piece == "} {" ? repeats + 1 : repeats;
    const size_t linesBefore = log.count("Parse json string |");
    // Only lines written from here on are checked for their level.
    const size_t firstLine = log.lines().size();
    const size_t eventsBefore = events.size();
    sim.sendRaw(hostile + T);
    // The follow-up event must come through promptly, because pieces after the first failures are
    // dropped without further work.
    sim.sendEvent({{"event", "updateVariable"}, {"name", "after"}, {"value", 1}});
    ASSERT_TRUE(events.waitForSize(eventsBefore + 1, 10s)) << log.count("Parse json string |") << " lines";
    EXPECT_EQ(events.items()[eventsBefore], "after=1");
    // Exactly kMaxFailedPieces failures are logged one by one.
    EXPECT_EQ(log.count("Parse json string |") - linesBefore, script::kMaxFailedPieces);
    // One summary line accounts for the rest. With "} {", that is 1398099 − 100 = 1397999 dropped
    // pieces.
    const std::string summary = "Parse json string: 100 pieces of one text FAILED, its other " +
                                std::to_string(pieces - script::kMaxFailedPieces) + " pieces were dropped";
    EXPECT_EQ(log.count(summary), 1u) << log.dump().substr(0, 2000);
    const auto lines = log.lines();
    for (size_t i = firstLine; i < lines.size(); ++i)
      if (lines[i].text.find("Parse json string |") != std::string::npos && lines[i].level != c.level) {
        ADD_FAILURE() << "level " << lines[i].level << ": " << lines[i].text.substr(0, 200);
        // One failure is reported per case rather than one per line.
        break;
      }
  }

  // After the hostile texts, a fresh connection must start with no leftover handling.
  ASSERT_EQ(client->disconnect(), 0);
  connectAndLogin();
  const size_t eventsBefore = events.size();
  sim.sendEvent({{"event", "updateVariable"}, {"name", "fresh"}, {"value", 2}});
  ASSERT_TRUE(events.waitForSize(eventsBefore + 1, 5s)) << log.dump().substr(0, 2000);
  EXPECT_EQ(events.items()[eventsBefore], "fresh=2");
}

// A disconnect ends the handling of what the old connection sent: of many events read at once,
// run together in one text or each ended, none after the one whose callback runs at the
// disconnect reaches a callback, and a fresh connection's events arrive at once.
TEST(ScriptConnector, DisconnectEndsTheHandlingOfTheOldConnectionsText) {
  ShortTimings timings;
  sim::ScriptChannel sim;
  // Each event either run together with a space in one text, or each ended by T.
  for (const std::string& separator : {std::string(" "), T}) {
    SCOPED_TRACE(separator == T ? "each event ended" : "run together in one text");
    LogRecorder log;
    Collector<std::string> events;
    std::promise<void> entered, release;
    // A shared_future can be copied into the callback, and each copy can wait on the same release.
    auto released = release.get_future().share();
    auto client = std::make_shared<ScriptClient>();
    client->setLogHandler(log.handler());
    // The first event, v=0, holds the receive thread inside its callback until released. This
    // gives the test a moment when it is known to be mid-text.
    client->subscribeVariableUpdate([&, released](const std::string& n, const std::string& v) {
      if (n == "v" && v == "0") {
        entered.set_value();
        // Bounded, so a missing release cannot hang the receive thread for good.
        released.wait_for(10s);
      }
      events.add(n + "=" + v);
    });
    const size_t accepted = sim.acceptedCount();
    ASSERT_EQ(client->connect("127.0.0.1", sim.port()), 0);
    ASSERT_EQ(client->login("", ""), 0);
    ASSERT_TRUE(sim.waitForConnections(accepted + 1, 3s));
    std::string many;
    // Ten thousand events arrive together, so most are still unhandled when the disconnect comes.
    for (int i = 0; i < 10000; ++i)
      many += json({{"event", "updateVariable"}, {"name", "v"}, {"value", i}}).dump() + separator;
    sim.sendRaw(many + T);
    ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
    // The disconnect returns while the callback is still blocked on the receive thread.
    ASSERT_EQ(client->disconnect(), 0);
    release.set_value();
    // The reconnect is made after the callback has been released.
    ASSERT_EQ(client->connect("127.0.0.1", sim.port()), 0);
    ASSERT_EQ(client->login("", ""), 0) << log.dump();
    ASSERT_TRUE(sim.waitForConnections(accepted + 2, 3s));
    sim.sendEvent({{"event", "updateVariable"}, {"name", "fresh"}, {"value", 1}});
    ASSERT_TRUE(events.waitUntil([](const std::vector<std::string>& v) { return !v.empty() && v.back() == "fresh=1"; }))
        << events.size() << " events";
    // Only v=0 and the fresh event may be recorded: none of v=1 to v=9999 from the old connection.
    EXPECT_EQ(events.items(), (std::vector<std::string>{"v=0", "fresh=1"}));
  }
}

TEST(ScriptConnector, ConnectionLostCallbackMayCallBackIn) {
  ShortTimings timings;
  sim::ScriptChannel sim;
  auto connector = script::ConnectorScriptTcp::create();
  Collector<std::string> lost;
  // The callback asks the connector for its state, so this test deadlocks if the callback runs
  // under the connector's lock.
  connector->setConnectionLostCallback([&](int code) {
    // Called outside the connector's lock: calling back in must not deadlock.
    lost.add(std::to_string(code) + (connector->hasConnected() ? " connected" : " gone"));
  });
  ASSERT_EQ(connector->connect("127.0.0.1", sim.port()), 0);
  ASSERT_TRUE(sim.waitForConnections(1, 3s));
  sim.closeConnections();
  // The probe notices the closed peer (the receive thread does not run before login).
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (connector->hasConnected() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(lost.waitForSize(1));
  // The loss is reported with code 1, and by the time the callback asks, the connector no longer
  // counts as connected.
  EXPECT_EQ(lost.items()[0], "1 gone");

  ASSERT_EQ(connector->connect("127.0.0.1", sim.port()), 0);
  ASSERT_EQ(connector->login("", ""), 0);
  // An explicit disconnect after login also fires the callback, giving the second entry.
  EXPECT_EQ(connector->disconnect(), 0);
  ASSERT_TRUE(lost.waitForSize(2));
  // shutdown is called before the callback's captures, the collector and the connector pointer, go
  // out of scope.
  connector->shutdown();
}

// The controller sends an event and closes its end while the receive thread runs that event's
// callback (with a later event still unread, or none). A send then writes nothing and fails as
// one that loses its connection: -1 at once, logged out, and the loss is told once. Each send,
// with the library's default periods.
TEST(ScriptConnector, ASendAfterTheControllerClosedItsEndFails) {
  // Bounds all six rows. Each send runs with the library's default periods.
  const test::Watchdog watchdog(120s, "the sends after the controller's close");
  using Connector = script::ConnectorScriptTcp;
  char file[] = "/tmp/zarn_script_after_close_XXXXXX";
  const int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::ofstream(file) << "movej(home)";
  struct Case {
    const char* name;
    std::function<int(Connector&)> send;
  };
  const Case sends[] = {
      {"sendString", [](Connector& c) { return c.sendString("movej(home)"); }},
      {"sendFile", [&](Connector& c) { return c.sendFile(file); }},
      {"send", [](Connector& c) { return c.send("main", [](ScriptWriter& w) { w.append("x = 1"); return 0; }); }},
  };
  const json hold = {{"event", "updateVariable"}, {"name", "hold"}, {"value", 1}};
  const json late = {{"event", "updateVariable"}, {"name", "late"}, {"value", 2}};
  // Each send kind is run with and without a later event waiting unread: six rows, each with its
  // own channel, log and connector.
  for (const bool unread : {false, true}) {
    for (const Case& c : sends) {
      SCOPED_TRACE(std::string(c.name) + (unread ? ", a later event unread" : ""));
      sim::ScriptChannel sim;
      LogRecorder log;
      std::atomic<int> lost{0};
      std::promise<void> entered, release;
      const auto released = release.get_future().share();
      auto connector = Connector::create();
      connector->setLogHandler(log.handler());
      connector->setConnectionLostCallback([&](int) { ++lost; });
      // The first "hold" event parks the receive thread in its callback until the row releases it.
      // Any other name returns at once.
      connector->subscribeVariableUpdate([&, released](const std::string& name, const std::string&) {
        if (name != "hold") return;
        entered.set_value();
        released.wait_for(30s);
      });
      ASSERT_EQ(connector->connect("127.0.0.1", sim.port()), 0);
      ASSERT_EQ(connector->login("", ""), 0);
      ASSERT_TRUE(sim.waitForConnections(1, 5s));
      sim.sendEvent(hold);
      ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
      // The late event, if sent, sits unread behind the held callback.
      if (unread) sim.sendEvent(late);
      // Counted against those already there: another program's old connection may be left
      // towards the same port number.
      const int waiting = test::closeWaitCount(sim.port());
      sim.closeConnections();
      const auto until = std::chrono::steady_clock::now() + 10s;
      // A rise in the CLOSE_WAIT count means the client's socket has received the controller's
      // FIN.
      while (test::closeWaitCount(sim.port()) == waiting && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
      ASSERT_EQ(test::closeWaitCount(sim.port()), waiting + 1) << "the controller's end has reached the client";
      // Sent while the receive thread is still blocked, so the send, not the reader, is the first
      // to meet the closed end.
      EXPECT_EQ(c.send(*connector), -1);
      EXPECT_FALSE(connector->hasLogined());
      // Exactly one write failure is logged, naming end of file.
      EXPECT_EQ(log.count("SCRIPT Tcp client write FAILED: End of file"), 1u) << log.dump();
      release.set_value();
      // After release, the receive thread reaches its pause rather than reporting a receive
      // failure.
      EXPECT_TRUE(log.waitFor("Pause kivo_script recv polling...")) << log.dump();
      EXPECT_FALSE(connector->hasConnected());
      // The loss is told once, by the failed send. The receive thread's later notice does not
      // repeat it.
      EXPECT_EQ(lost.load(), 1);
      EXPECT_FALSE(log.contains("recv package failed")) << log.dump();
      // Nothing of the script reached the controller.
      EXPECT_EQ(sim.received(), "");
      connector->shutdown();
      // shutdown does not report the loss a second time.
      EXPECT_EQ(lost.load(), 1);
    }
  }
  std::remove(file);
}

// The interrupt check of a host (the Python module installs one for Ctrl-C): it throws the
// first time a wait runs it, and counts its calls.
struct ThrowingCheck {
  std::atomic<int> calls{0};
  // A static function taking the object as void* fits a plain function-and-context hook.
  static void run(void* self) {
    // Counts before throwing, so a call that throws is still counted.
    ++static_cast<ThrowingCheck*>(self)->calls;
    throw std::runtime_error("interrupted");
  }
};

// With the library's default periods: a send waits up to 10 s for room.
TEST(ScriptInterrupt, AnInterruptEndsABlockedSendAndDropsTheConnection) {
  const test::Watchdog watchdog(60s, "the interrupted sends");
  // The connection is accepted, but the listener's bytes are never read, so a large send fills the
  // buffers and must wait for room.
  test::StalledListener peer;
  sim::ScriptChannel sim;
  char path[] = "/tmp/zarn_script_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "x = 1\n", 6), 6);
  close(fd);
  // 32 MiB is far more than socket buffers hold, so the send cannot complete without the peer
  // reading.
  const std::string big(32u << 20, 'x');
  struct Case {
    const char* name;
    std::function<int(ScriptClient&)> send;
  };
  const Case cases[] = {
      {"sendString", [&](ScriptClient& c) { return c.sendString(big); }},
      {"send", [&](ScriptClient& c) { return c.send("main", [&](ScriptWriter& w) { w.append(big); return 0; }); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogRecorder log;
    ScriptClient client;
    client.setLogHandler(log.handler());
    ASSERT_EQ(client.connect("127.0.0.1", peer.port()), 0);
    ASSERT_EQ(client.login("", ""), 0);
    ThrowingCheck check;
    {
      // The check is installed only for this block. Sends outside it are not interrupted.
      InterruptCheckScope scope(&ThrowingCheck::run, &check);
      // The exception propagates out of the send to the caller.
      EXPECT_THROW(c.send(client), WaitInterrupted);
    }
    // Ended by the first check, after one slice of 50 ms, not by the 10 s bound.
    EXPECT_EQ(check.calls.load(), 1);
    // The connection is dropped, so the partial script cannot merge with a later one.
    EXPECT_FALSE(client.hasConnected()) << "a script cut short would run together with the next";
    EXPECT_TRUE(log.contains("SCRIPT Tcp client write FAILED: interrupted after")) << log.dump();
    // The client connects and sends again.
    ASSERT_EQ(client.connect("127.0.0.1", sim.port()), 0);
    ASSERT_EQ(client.login("", ""), 0);
    EXPECT_EQ(client.sendString("again"), 0);
  }
  ASSERT_TRUE(sim.waitForScripts(2, 5s));
  // One "again" per case and nothing else: no byte of either cut-short script.
  EXPECT_EQ(sim.received(), "again" + T + "again" + T);

  // The read of a file runs the check too: an interrupt before the file is read sends nothing.
  LogRecorder log;
  ScriptClient client;
  client.setLogHandler(log.handler());
  ASSERT_EQ(client.connect("127.0.0.1", sim.port()), 0);
  ASSERT_EQ(client.login("", ""), 0);
  ThrowingCheck check;
  {
    InterruptCheckScope scope(&ThrowingCheck::run, &check);
    // The file is small, so the check thrown while reading it is what ends the send.
    EXPECT_THROW(client.sendFile(path), WaitInterrupted);
  }
  EXPECT_EQ(check.calls.load(), 1);
  // The connection survived, because nothing had been written.
  EXPECT_EQ(client.sendString("after"), 0) << "nothing was cut short";
  ASSERT_TRUE(sim.waitForScripts(3, 5s));
  // The channel holds only the three complete scripts.
  EXPECT_EQ(sim.received(), "again" + T + "again" + T + "after" + T);
  std::remove(path);
}

// A script send waiting for room (the library's default bound, 10 s) to a controller that
// stopped reading, ended by another thread or by exit: at once, -1, the connection dropped, and
// the client connects and sends again.
TEST(ScriptStop, ASendWaitingForRoomEndsAtOnce) {
  const test::Watchdog watchdog(120s, "the stopped sends");
  sim::ScriptChannel sim;
  const std::string big(32u << 20, 'x');
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  // Polls the kernel's send-queue size for the port until it is nonzero, or gives up after 20 s. A
  // queued byte means the send has begun waiting for room.
  const auto waitUntilQueued = [](int port) {
    const auto until = Clock::now() + 20s;
    while (test::sendQueueBytes(port) == 0) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  };
  struct Case {
    const char* name;
    std::function<void(std::unique_ptr<ScriptClient>&)> stop;
  };
  const Case cases[] = {
      {"disconnect from another thread", [](std::unique_ptr<ScriptClient>& c) { EXPECT_EQ(c->disconnect(), 0); }},
      {"destructor in another thread", [](std::unique_ptr<ScriptClient>& c) { c.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::StalledListener peer;
    LogRecorder log;
    auto client = std::make_unique<ScriptClient>();
    client->setLogHandler(log.handler());
    ASSERT_EQ(client->connect("127.0.0.1", peer.port()), 0);
    ASSERT_EQ(client->login("", ""), 0);
    // The send runs on its own thread so the main thread is free to stop it.
    auto sent = std::async(std::launch::async, [&big, raw = client.get()] { return raw->sendString(big); });
    // The send has filled the buffers: it waits for room now, or is about to.
    ASSERT_TRUE(waitUntilQueued(peer.port()));
    const auto start = Clock::now();
    // Timed on its own, to show the stop call does not wait out the send's 10 s bound.
    c.stop(client);
    const double stopped = seconds(Clock::now() - start);
    // The blocked send returns -1.
    EXPECT_EQ(sent.get(), -1);
    const double ended = seconds(Clock::now() - start);
    // At once, where the send's own bound is 10 s; the slack is for a loaded machine.
    EXPECT_LT(stopped, 2.0);
    EXPECT_LT(ended, 2.0);
    // The write failure is logged as ended by disconnect.
    EXPECT_TRUE(log.contains("SCRIPT Tcp client write FAILED: ended by disconnect after")) << log.dump();
    // In the destructor case there is no client left to reconnect.
    if (!client) continue;
    EXPECT_FALSE(client->hasConnected()) << "a script cut short would run together with the next";
    ASSERT_EQ(client->connect("127.0.0.1", sim.port()), 0);
    ASSERT_EQ(client->login("", ""), 0);
    EXPECT_EQ(client->sendString("again"), 0);
    ASSERT_TRUE(sim.waitForScripts(1, 5s));
    // Only "again" arrives, with nothing of the 32 MiB text.
    EXPECT_EQ(sim.received(), "again" + T);
  }
  // exit() with a global client's send in another thread (the client's destructor at exit).
  test::StalledListener peer;
  // The sibling program's "script-send" mode runs a send to the stalled listener and calls exit
  // while it waits.
  const auto run =
      test::runChild(test::siblingProgram("zarn_exit_while_waiting") + " script-send " + std::to_string(peer.port()));
  const auto exited = Clock::now();
  // Exit status 9 is what the child is expected to end with.
  EXPECT_TRUE(run.exitedWith(9)) << "status " << run.status << ": " << run.output;
  // The child prints its steady-clock time when it called exit, in nanoseconds.
  const long long exitCalled = std::atoll(run.output.c_str());  // the child's steady clock, in ns
  ASSERT_GT(exitCalled, 0) << run.output;
  // Both times come from the same machine's steady clock, so their difference is how long the exit
  // took.
  EXPECT_LT(seconds(exited.time_since_epoch() - std::chrono::nanoseconds(exitCalled)), 2.0) << run.output;
}

// Nobody stops it: a send to a controller that stopped reading gives up at the library's
// default bound, 10 s, no sooner, and drops the connection.
TEST(ScriptStop, ASendNobodyStopsEndsAtTheDefaultBound) {
  const test::Watchdog watchdog(120s, "the unstopped send");
  using Clock = std::chrono::steady_clock;
  test::StalledListener peer;
  LogRecorder log;
  ScriptClient client;
  client.setLogHandler(log.handler());
  ASSERT_EQ(client.connect("127.0.0.1", peer.port()), 0);
  ASSERT_EQ(client.login("", ""), 0);
  // Timed from just before the send. Nothing stops it, so only its own bound ends it.
  const auto start = Clock::now();
  EXPECT_EQ(client.sendString(std::string(32u << 20, 'x')), -1);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  // At least 10 s shows the send did not give up early.
  EXPECT_GE(took, 10.0);
  EXPECT_LT(took, 30.0);  // the slack is for a loaded machine
  EXPECT_TRUE(log.contains("SCRIPT Tcp client write FAILED")) << log.dump();
  // Giving up drops the connection.
  EXPECT_FALSE(client.hasConnected());
}

// Whether the thread `tid` of this process is waiting in a futex (a lock or condition variable).
bool waitsInFutex(pid_t tid) {
  // The first field of this proc file is the number of the system call the thread is blocked in.
  // For a running thread it is a word, so the read into number fails.
  std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  // number starts at −1, so a failed read or open never matches SYS_futex.
  return syscall >> number && number == SYS_futex;
}

// A stalled send ended by disconnect or by the destructor, with a second send queued behind
// it: the stop returns at once (the send's own bound is the default 10 s), both sends return
// -1, the connection-lost callback fires exactly once, and after a reconnect to a controller
// that reads, none of the queued text goes out there.
TEST(ScriptStop, ASendQueuedBehindAStalledOneEndsWithIt) {
  const test::Watchdog watchdog(120s, "the queued sends");
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  sim::ScriptChannel sim;
  const std::string big(32u << 20, 'x');
  // Each case is run twice: first with a disconnect, then with shutdown.
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destructor" : "disconnect");
    test::StalledListener peer;
    LogRecorder log;
    std::atomic<int> lost{0};
    auto connector = script::ConnectorScriptTcp::create();
    connector->setLogHandler(log.handler());
    connector->setConnectionLostCallback([&](int) { ++lost; });
    ASSERT_EQ(connector->connect("127.0.0.1", peer.port()), 0);
    ASSERT_EQ(connector->login("", ""), 0);
    // The first send fills the stalled peer's buffers and waits for room.
    auto stalled = std::async(std::launch::async, [&] { return connector->sendString(big); });
    const auto until = Clock::now() + 20s;
    while (test::sendQueueBytes(peer.port()) == 0 && Clock::now() < until) std::this_thread::sleep_for(2ms);
    // Confirms the first send really is waiting before the second starts.
    ASSERT_GT(test::sendQueueBytes(peer.port()), 0u);
    std::atomic<pid_t> queuedTid{0};
    auto queued = std::async(std::launch::async, [&] {
      // The thread id is recorded before the send, so the main thread can inspect the thread's
      // state.
      queuedTid = static_cast<pid_t>(::syscall(SYS_gettid));
      return connector->sendString("queued");
    });
    // The second send waits for the client behind the first.
    while ((queuedTid == 0 || !waitsInFutex(queuedTid)) && Clock::now() < until) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(waitsInFutex(queuedTid));
    const auto start = Clock::now();
    if (destroy) {
      // shutdown stands in for the destructor.
      connector->shutdown();
    } else {
      EXPECT_EQ(connector->disconnect(), 0);
    }
    // The stop returns promptly, with both sends still possibly blocked at that moment.
    EXPECT_LT(seconds(Clock::now() - start), 2.0) << "at once, where the send's own bound is 10 s";
    EXPECT_EQ(stalled.get(), -1);
    EXPECT_EQ(queued.get(), -1);
    // Both sends have returned -1 within the same 2 s from the stop.
    EXPECT_LT(seconds(Clock::now() - start), 2.0);
    if (!destroy) {
      ASSERT_EQ(connector->connect("127.0.0.1", sim.port()), 0);
      ASSERT_EQ(connector->login("", ""), 0);
      EXPECT_EQ(connector->sendString("after"), 0);
      ASSERT_TRUE(sim.waitForScripts(1, 5s));
      // Only "after" reaches the new controller. The queued "queued" text was not carried over.
      EXPECT_EQ(sim.received(), "after" + T) << "nothing of the queued send";
      EXPECT_EQ(connector->disconnect(), 0);
      // One loss for the stalled connection, and one for the disconnect just made.
      EXPECT_EQ(lost.load(), 2) << "once for the stalled connection, once for the disconnect above";
      connector->shutdown();
    } else {
      // With shutdown, the loss is told once and not again when the connector is torn down.
      EXPECT_EQ(lost.load(), 1) << log.dump();
    }
  }
}

// A send waiting for room (the library's default bound, 10 s): meanwhile the client's state,
// connect and login answer at once; then each way the send can lose its connection leaves the client as a
// plain disconnect does, so after a reconnect without login a send is refused and nothing
// goes out, and after a login the next one goes out alone.
TEST(ScriptStop, ASendThatLosesItsConnectionLogsOut) {
  const test::Watchdog watchdog(120s, "the lost sends");
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  const std::string big(32u << 20, 'x');
  struct Case {
    const char* name;
    std::function<void(ScriptClient&, test::StalledListener&)> lose;
  };
  const Case cases[] = {
      {"disconnect from another thread", [](ScriptClient& c, test::StalledListener&) { EXPECT_EQ(c.disconnect(), 0); }},
      {"the controller resets it", [](ScriptClient&, test::StalledListener& p) { EXPECT_EQ(p.endConnections(true), 1); }},
      {"the controller closes it", [](ScriptClient&, test::StalledListener& p) { EXPECT_EQ(p.endConnections(false), 1); }},
  };
  // One row a call, so that a row's failed assertion leaves the next rows to run.
  const auto row = [&](const Case& c) {
    test::StalledListener peer;
    sim::ScriptChannel sim;
    LogRecorder log;
    ScriptClient client;
    client.setLogHandler(log.handler());
    ASSERT_EQ(client.connect("127.0.0.1", peer.port()), 0);
    ASSERT_EQ(client.login("", ""), 0);
    // The send is started on another thread so the state calls below can run while it blocks.
    auto sent = std::async(std::launch::async, [&] { return client.sendString(big); });
    const auto until = Clock::now() + 20s;
    while (test::sendQueueBytes(peer.port()) == 0 && Clock::now() < until) std::this_thread::sleep_for(2ms);
    ASSERT_GT(test::sendQueueBytes(peer.port()), 0u);
    // The state while the send waits: at once, where the send's own bound is 10 s.
    auto start = Clock::now();
    EXPECT_TRUE(client.hasConnected());
    EXPECT_TRUE(client.hasLogined());
    // While the send waits, connect answers 1 (already connected) and login answers 0, without
    // waiting for the send.
    EXPECT_EQ(client.connect("127.0.0.1", sim.port()), 1);
    EXPECT_EQ(client.login("", ""), 0);
    EXPECT_LT(seconds(Clock::now() - start), 2.0);
    // Zero wait confirms the send had not ended before the connection was lost.
    EXPECT_EQ(sent.wait_for(0s), std::future_status::timeout) << "the send still waits";
    start = Clock::now();
    // The connection is lost one of three ways: a local disconnect, a reset from the peer, or a
    // close from the peer.
    c.lose(client, peer);
    EXPECT_EQ(sent.get(), -1);
    EXPECT_LT(seconds(Clock::now() - start), 2.0);
    EXPECT_FALSE(client.hasLogined());
    // Whichever way it happened, the client is logged out and disconnected, as after a plain
    // disconnect.
    EXPECT_FALSE(client.hasConnected());
    ASSERT_EQ(client.connect("127.0.0.1", sim.port()), 0);
    ASSERT_TRUE(sim.waitForConnections(1, 5s));
    EXPECT_FALSE(client.hasLogined());
    // Connected but not logged in, so the send is refused and nothing goes out.
    EXPECT_EQ(client.sendString("lost"), -1);
    EXPECT_TRUE(log.contains("SCRIPT Tcp client send FAILED: not logined")) << log.dump();
    ASSERT_EQ(client.login("", ""), 0);
    EXPECT_EQ(client.sendString("after"), 0);
    ASSERT_TRUE(sim.waitForScripts(1, 5s));
    // Only "after" arrives: neither the lost big text nor the refused "lost".
    EXPECT_EQ(sim.received(), "after" + T) << "nothing of the refused send";
    EXPECT_EQ(client.disconnect(), 0);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    row(c);
  }
}

// A send belongs to the connection current when it was called: one whose body is still being
// written while the client disconnects and connects again returns -1 and sends nothing.
TEST(ScriptSend, ASendNeverGoesOutOnALaterConnection) {
  // The library's default periods.
  sim::ScriptChannel sim;
  LogRecorder log;
  auto client = std::make_shared<ScriptClient>();
  client->setLogHandler(log.handler());
  ASSERT_EQ(client->connect("127.0.0.1", sim.port()), 0);
  ASSERT_EQ(client->login("", ""), 0);
  std::promise<void> writing, reconnected;
  // The send runs on another thread so its body can be held open across a reconnect.
  auto send = std::async(std::launch::async, [&] {
    return client->send("main", [&](ScriptWriter& w) {
      writing.set_value();
      // The body waits here until the client has reconnected and logged in, then writes its text.
      reconnected.get_future().wait_for(20s);
      w.append("x = 1");
      return 0;
    });
  });
  ASSERT_EQ(writing.get_future().wait_for(10s), std::future_status::ready);
  // The disconnect, connect and login all return while the body is still blocked.
  ASSERT_EQ(client->disconnect(), 0);
  ASSERT_EQ(client->connect("127.0.0.1", sim.port()), 0);
  ASSERT_EQ(client->login("", ""), 0);
  reconnected.set_value();
  // The send returns -1 because the connection it started on has ended. It does not write to the
  // new one.
  EXPECT_EQ(send.get(), -1);
  EXPECT_TRUE(log.contains("SCRIPT Tcp client send FAILED: the connection it was called on has ended")) << log.dump();
  // The new connection still works for a fresh send.
  EXPECT_EQ(client->sendString("after"), 0);
  ASSERT_TRUE(sim.waitForScripts(1, 5s));
  EXPECT_EQ(sim.received(), "after" + T);
}

// Every call that logs while the client holds its lock, with a log handler that asks the
// client's state: the handler runs after the lock is released, so each call returns. The
// library's default periods.
TEST(ScriptClientLogHandler, MayAskItsClientsStateWhateverLogs) {
  // The state the client is put into before the logging call.
  enum class Before { Nothing, Connect, Login };
  struct Trigger {
    const char* name;
    Before before;
    std::function<int(ScriptClient&, int port)> call;
    int result;
    // A substring of the line the call logs.
    const char* line;  // written by the call
  };
  // A port where nothing listens, obtained the same way as above, for the failed-connect trigger.
  int closedPort;
  {
    sim::ScriptChannel gone;
    closedPort = gone.port();
  }
  // Each trigger covers one path that logs: refusals, connect failures, a repeated connect, a
  // disconnect, and a script holding the terminator.
  const Trigger triggers[] = {
      {"sendString before connect", Before::Nothing, [](ScriptClient& c, int) { return c.sendString("x"); }, -1,
       "SCRIPT Tcp client send FAILED: not connected"},
      {"failed connect", Before::Nothing, [&](ScriptClient& c, int) { return c.connect("127.0.0.1", closedPort); }, -1,
       "SCRIPT client connected FAILED: "},
      {"second connect", Before::Connect, [](ScriptClient& c, int port) { return c.connect("127.0.0.1", port); }, 1,
       "SCRIPT client already connected"},
      {"sendString before login", Before::Connect, [](ScriptClient& c, int) { return c.sendString("x"); }, -1,
       "SCRIPT Tcp client send FAILED: not logined"},
      {"disconnect", Before::Connect, [](ScriptClient& c, int) { return c.disconnect(); }, 0,
       "SCRIPT Tcp client disconnected."},
      {"script holding the terminator", Before::Login, [](ScriptClient& c, int) { return c.sendString("a" + T + "b"); },
       -1, "The script contains '\\r\\n\\r\\n' at index [1]"},
  };
  sim::ScriptChannel sim;
  for (const auto& t : triggers) {
    SCOPED_TRACE(t.name);
    LogRecorder log;
    auto client = std::make_shared<ScriptClient>();
    // A shared_ptr in the client's own handler would keep the client alive through itself. The
    // weak pointer lets it be destroyed at the end of each trigger.
    const std::weak_ptr<ScriptClient> weak = client;  // the handler must not keep its client
    const auto record = log.handler();
    client->setLogHandler([weak, record](int level, const char* file, int line, const std::string& text) {
      const auto c = weak.lock();
      if (!c) return;
      // The handler asks its client's state on every line. If it ran under the client's lock, the
      // call that logged would never return.
      record(level, file, line, text + (c->hasConnected() ? " (connected)" : " (not connected)"));
    });
    if (t.before != Before::Nothing) {
      ASSERT_EQ(client->connect("127.0.0.1", sim.port()), 0) << log.dump();
    }
    if (t.before == Before::Login) {
      ASSERT_EQ(client->login("", ""), 0) << log.dump();
    }
    {
      // Bounds just the call, so a deadlock fails the trigger by name.
      test::Watchdog watchdog(20s, t.name);
      EXPECT_EQ(t.call(*client, sim.port()), t.result);
    }
    // The suffix the handler adds does not affect this substring match.
    EXPECT_TRUE(log.contains(t.line)) << log.dump();
  }
}

TEST(ScriptClientLifetime, DestroyedWithoutConnectOrInsideItsCallback) {
  ShortTimings timings;
  { ScriptClient idle; }
  sim::ScriptChannel sim;
  // A shared pointer to a shared pointer, so the callback can reset the only strong reference to
  // the client while keeping the holder alive.
  auto holder = std::make_shared<std::shared_ptr<ScriptClient>>(std::make_shared<ScriptClient>());
  // A reference used only until the callback destroys the client.
  ScriptClient& client = **holder;
  std::promise<void> released;
  client.subscribeVariableUpdate([holder, &released](const std::string&, const std::string&) {
    // Returns without doing anything once the client has been reset.
    if (!*holder) return;
    // The client's last strong reference is dropped from inside its own callback.
    holder->reset();  // destroys the client on its own receive thread
    released.set_value();
  });
  ASSERT_EQ(client.connect("127.0.0.1", sim.port()), 0);
  ASSERT_EQ(client.login("", ""), 0);
  ASSERT_TRUE(sim.waitForConnections(1, 3s));
  sim.sendEvent({{"event", "updateVariable"}, {"name", "x"}, {"value", 1}});
  ASSERT_EQ(released.get_future().wait_for(5s), std::future_status::ready);
  // The receive thread, named kivo_script_tcp, has ended within 5 s of the client destroying
  // itself.
  EXPECT_TRUE(waitForThreadGone("kivo_script_tcp", 5s));
}

}  // namespace
}  // namespace zarn::testing
