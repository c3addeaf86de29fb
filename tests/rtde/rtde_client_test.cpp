// RtdeClient end to end against the simulated RTDE channel: connect information, login,
// channel ids, recipes, publishing, streamed data, malformed streams, heartbeat, lost
// connections and callbacks that call back into the client.

#include <pthread.h>

#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <asio.hpp>
#include <nlohmann/json.hpp>

#include "rpc/peer_json.h"
#include "support/peer_bytes.h"
#include "support/stream_test_support.h"
#include "support/watchdog.h"
#include "connector_rtde_tcp/connector_rtde_tcp.h"
#include "simulated_controller/rtde_channel.h"
#include "zarn/common_interface/error_stack.h"
#include "zarn/kivo_sdk/rtde_client.h"

namespace zarn::testing {
namespace {

using kivo_sdk::InputParser;
using kivo_sdk::OutputBuilder;
using kivo_sdk::RtdeClient;
using nlohmann::json;
using sim::rawFrame;
using sim::rtdeFrame;
using test::hostileBytes;
using test::printableAscii;

// The fixture's members are built in the order written and destroyed in reverse. The client is
// declared last, so it goes first, before the log recorder whose handler it holds and before the
// simulated channel it talks to.
class RtdeTest : public ::testing::Test {
 protected:
  // The handler is installed before any test code runs, so every line the client writes, including
  // refusals on an idle client, ends up in log.
  void SetUp() override { client->setLogHandler(log.handler()); }

  // Both steps use ASSERT inside a void helper, and gtest then returns only from the helper. The
  // simulated channel accepts any user and password, so empty credentials are enough.
  void connectAndLogin() {
    ASSERT_EQ(client->connect("127.0.0.1", sim.port()), 0) << log.dump();
    ASSERT_EQ(client->login("", ""), 0) << log.dump();
  }

  // Destroys the client, which ends its receive thread: call it before the locals that
  // subscription callbacks use go out of scope.
  void stopClient() { client.reset(); }

  ShortTimings timings;  // first: clients read the periods when constructed
  sim::RtdeChannel sim;
  LogRecorder log;
  // The client is held by shared_ptr so a test can swap in a new one after changing stream
  // timings, and stopClient can destroy it before the test's locals.
  std::shared_ptr<RtdeClient> client = std::make_shared<RtdeClient>();
};

// Rebuilds the text the channel sends on connect: its four option fields as one JSON object,
// closed by a blank line. Every well-formed case in ConnectInformationVariants ends with the same
// "\n\n", and the "never ends" case lacks it, so the blank line is what ends the connect
// information.
std::string builtConnectInfo(const sim::RtdeChannel& channel) {
  const auto& o = channel.options();
  return json{{"protocol", o.protocol}, {"version", o.version}, {"input", o.input}, {"output", o.output}}.dump() +
         "\n\n";
}

// Before connect, the getters report -1 or empty maps. A login is refused with -1 and, as the
// check below shows, without writing any line.
TEST_F(RtdeTest, NewClientIsIdleAndRefusesWork) {
  EXPECT_FALSE(client->hasConnected());
  EXPECT_FALSE(client->hasLogined());
  EXPECT_FALSE(client->hasConnected1([](bool) {}));
  EXPECT_EQ(client->getProtocolVersion(), -1);
  EXPECT_TRUE(client->getInputMaps().empty());
  EXPECT_TRUE(client->getOutputMaps().empty());
  EXPECT_EQ(client->login("user", "password"), -1);
  // This is checked before the table because the table's calls do log. From here on the log is no
  // longer empty.
  EXPECT_TRUE(log.lines().empty()) << log.dump();

  struct Case {
    const char* name;
    std::function<int()> call;
    int result;
    const char* line;
  };
  // Each case gives the call, its expected return and a line to look for (null skips the check).
  // removeTopic answers 1 where the others answer -1, and disconnect on an idle client succeeds
  // with 0.
  const Case cases[] = {
      {"setTopic", [&] { return client->setTopic(false, {"R1_actual_q"}, 50.0, 0); }, -1,
       "setTopic: RTDE client has not connected"},
      {"removeTopic", [&] { return client->removeTopic(false, 0); }, 1, "RTDE client has not connected"},
      {"publish", [&] { return client->publish(0, [](OutputBuilder& b) { b.push(1); }); }, -1,
       "publish: RTDE client has not connected"},
      {"disconnect", [&] { return client->disconnect(); }, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.result);
    if (c.line) {
      EXPECT_TRUE(log.contains(c.line)) << log.dump();
    }
  }
  // None of the calls above opened a TCP connection to the channel.
  EXPECT_EQ(sim.acceptedCount(), 0u);
}

// A connect fills the protocol version and both name maps from the connect information. A second
// connect returns 1 and logs a warning without opening another socket, since acceptedCount stays
// at 1.
TEST_F(RtdeTest, ConnectReadsConnectInformationAndLoginStartsStreaming) {
  ASSERT_EQ(client->connect("127.0.0.1", sim.port()), 0) << log.dump();
  EXPECT_TRUE(client->hasConnected());
  EXPECT_TRUE(client->hasConnected1(nullptr));
  EXPECT_EQ(client->getProtocolVersion(), 1);
  EXPECT_EQ(client->getInputMaps(), sim.options().input);
  EXPECT_EQ(client->getOutputMaps(), sim.options().output);

  EXPECT_EQ(client->connect("127.0.0.1", sim.port()), 1);
  EXPECT_TRUE(log.contains("RTDE client already connected"));
  EXPECT_EQ(sim.acceptedCount(), 1u);

  // Between connect and login, setTopic and publish refuse with -1 and name the missing login.
  // removeTopic still returns 1, as it does when unconnected.
  EXPECT_EQ(client->setTopic(false, {"R1_actual_q"}, 50.0, 0), -1);
  EXPECT_TRUE(log.contains("setTopic: RTDE client has not logined"));
  EXPECT_EQ(client->publish(0, [](OutputBuilder& b) { b.push(1); }), -1);
  EXPECT_TRUE(log.contains("publish: RTDE client has not logined"));
  EXPECT_EQ(client->removeTopic(false, 0), 1);

  EXPECT_EQ(client->login("any user", "any password"), 0);
  EXPECT_TRUE(client->hasLogined());
  EXPECT_TRUE(log.waitFor("RTDE client login succeed."));
  EXPECT_TRUE(log.waitFor("Start RTDE polling..."));
  // A login while already logged in, and a login straight after logout, both return 0.
  EXPECT_EQ(client->login("", ""), 0) << "a second login while streaming is acknowledged too";
  EXPECT_EQ(client->logout(), 0);
  EXPECT_FALSE(client->hasLogined());
  EXPECT_EQ(client->login("", ""), 0) << "a new login right after logout restarts streaming";

  // disconnect clears version and maps at once. The "Pause RTDE polling..." line can arrive later
  // from the receive thread, which is why that line is waited for and not just looked up.
  EXPECT_EQ(client->disconnect(), 0);
  EXPECT_TRUE(log.contains("RTDE client disconnected."));
  EXPECT_FALSE(client->hasConnected());
  EXPECT_FALSE(client->hasLogined());
  EXPECT_EQ(client->getProtocolVersion(), -1);
  EXPECT_TRUE(client->getOutputMaps().empty());
  EXPECT_TRUE(log.waitFor("Pause RTDE polling..."));
  // Checks that the recorded source file of each listed line is that connector file.
  expectLinesPointInto(log, "src/connector_rtde_tcp/connector_rtde_tcp.cpp",
                       {"Start RTDE polling...", "Pause RTDE polling...", "RTDE client disconnected.",
                        "RTDE client login succeed.", "RTDE client already connected"});
}

// The connect-information bound is lowered to 1000 ms before a new client is made, because clients
// read their periods when constructed. The "never ends" case therefore costs about one second.
// result is a string so that returned codes and the kinds of thrown exceptions share one column:
// wrong field types surface as json::type_error, unparsable text as PeerJsonError, and transport
// problems as -1 plus a log line. An info of nullopt lets the channel build its own text. "too
// long" sends "{" followed by 2u << 20 = 2,097,152 spaces.
TEST_F(RtdeTest, ConnectInformationVariants) {
  // "never ends" waits the connect-information bound out; the others end long before it.
  StreamTimings timings = streamTimings();
  timings.connectInfo = 1000ms;
  setStreamTimings(timings);
  client = std::make_shared<RtdeClient>();
  client->setLogHandler(log.handler());
  // An object that has been opened and has no blank line after it. The client keeps waiting for
  // more until the peer closes or the bound runs out.
  const std::string opened = R"({"protocol":)";
  struct Case {
    const char* name;
    std::optional<std::string> info;
    bool closeAfterSending;
    std::string result;  // connect's result, or the kind of error it raises
    const char* line;
  };
  const Case cases[] = {
      {"built by the controller", std::nullopt, false, "0", nullptr},
      {"extra keys are ignored",
       R"({"protocol":"p","version":2,"input":{"a":1},"output":{"b":2},"extra":[1]})" "\n\n", false, "0", nullptr},
      {"protocol missing", R"({"version":1,"input":{},"output":{}})" "\n\n", false, "type_error", nullptr},
      {"protocol not a text", R"({"protocol":5,"version":1,"input":{},"output":{}})" "\n\n", false, "type_error",
       nullptr},
      {"version a text", R"({"protocol":"p","version":"1","input":{},"output":{}})" "\n\n", false, "type_error",
       nullptr},
      {"version out of range", R"({"protocol":"p","version":1e300,"input":{},"output":{}})" "\n\n", false,
       "type_error", nullptr},
      {"input not an object", R"({"protocol":"p","version":1,"input":[1],"output":{}})" "\n\n", false, "type_error",
       nullptr},
      {"an id out of range", R"({"protocol":"p","version":1,"input":{"a":1e300},"output":{}})" "\n\n", false,
       "type_error", nullptr},
      {"not JSON", "hello}\n\n", false, "parse_error", nullptr},
      {"closed before the end", opened, true, "-1", "RTDE client recv connect info FAILED: End of file"},
      {"never ends", opened, false, "-1", "RTDE client recv connect info FAILED: no connect information within"},
      {"too long", "{" + std::string(2u << 20, ' '), false, "-1", "RTDE client recv connect info FAILED: connect information longer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim.setConnectInfoText(c.info);
    const size_t before = sim.acceptedCount();
    // connect runs on its own thread so the test can close the connection while connect is still
    // reading. wait_for(5s) then bounds a connect that never returns.
    auto result = std::async(std::launch::async, [&]() -> std::string {
      try {
        return std::to_string(client->connect("127.0.0.1", sim.port()));
      } catch (const json::type_error&) {
        return "type_error";
      } catch (const PeerJsonError&) {
        return "parse_error";
      } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
      }
    });
    if (c.closeAfterSending) {
      // Waits until this case's connection is accepted (the count rises above before), so the
      // close hits it and does not happen before the accept.
      ASSERT_TRUE(sim.waitUntil([&] { return sim.acceptedCount() > before; }, 3s));
      sim.closeConnections();
    }
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(result.get(), c.result) << log.dump();
    if (c.line) {
      EXPECT_TRUE(log.contains(c.line)) << log.dump();
    }
    // The client counts as connected exactly when connect returned 0; a thrown exception leaves it
    // unconnected. The disconnect below resets the client so the next case's connect is not
    // answered with 1.
    EXPECT_EQ(client->hasConnected(), c.result == "0");
    client->disconnect();
  }
}

// The channel in the block is destroyed when the block ends, so nothing from this test listens on
// closedPort any more.
TEST_F(RtdeTest, ConnectFailures) {
  int closedPort;
  {
    sim::RtdeChannel gone;
    closedPort = gone.port();
  }
  EXPECT_EQ(client->connect("127.0.0.1", closedPort), -1);
  EXPECT_TRUE(log.contains("RTDE client connect info FAILED: ")) << log.dump();
  EXPECT_EQ(client->connect("::1", sim.port()), -1) << "the IPv4 socket cannot reach an IPv6 address";
  // A host name is not handled like the failing addresses above: it throws instead of returning
  // -1.
  EXPECT_THROW(client->connect("localhost", sim.port()), std::system_error);
  EXPECT_FALSE(client->hasConnected());
  // Neither the -1 results nor the exception leave the client stuck; a later connect to the live
  // channel succeeds.
  EXPECT_EQ(client->connect("127.0.0.1", sim.port()), 0) << "a failed connect leaves the client usable";
}

// The channel sends a frame in the same write as the connect text. The client must keep the bytes
// that follow the blank line and deliver them once login starts the stream. Streaming is off, so
// this frame is the only channel-5 message.
TEST_F(RtdeTest, StreamBytesAfterTheConnectInformationAreKept) {
  sim.setStreaming(false);
  sim.setConnectInfoText(builtConnectInfo(sim) + rtdeFrame(json::array({5, 42})));
  Collector<int> got;
  ASSERT_EQ(client->connect("127.0.0.1", sim.port()), 0);
  client->subscribe(5, [&](InputParser& p) { got.add(p.popInt32()); });
  ASSERT_EQ(client->login("", ""), 0);
  ASSERT_TRUE(got.waitForSize(1)) << log.dump();
  EXPECT_EQ(got.items(), std::vector<int>{42});
  // The callback refers to got, so the receive thread has to end before got goes out of scope.
  stopClient();
}

// The requested id is granted when it is free. Otherwise the pool gives the next id, starting at
// 99 and going down, and a withdrawn id goes back to the front. Trace: 0, then 99 and 98 because 0
// is taken, then 7 as asked, then 97 for -1; withdrawing 98 makes it next, then 96 follows. Input
// topics have a pool of their own.
TEST_F(RtdeTest, ChannelIdsComeFromTwoPools) {
  sim.setStreaming(false);
  connectAndLogin();
  auto output = [&](int requested) { return client->setTopic(false, {"R1_actual_q"}, 50.0, requested); };
  EXPECT_EQ(output(0), 0);
  EXPECT_EQ(output(0), 99);
  EXPECT_EQ(output(0), 98);
  EXPECT_EQ(output(7), 7);
  EXPECT_EQ(output(-1), 97);
  EXPECT_EQ(client->removeTopic(false, 98), 0);
  EXPECT_EQ(output(0), 98) << "a withdrawn id is handed out next";
  EXPECT_EQ(client->removeTopic(false, 150), 0) << "a foreign id is withdrawn but never enters the pool";
  EXPECT_EQ(output(0), 96);
  EXPECT_EQ(client->setTopic(true, {"input_int_registers_0"}, 10.0, 0), 0) << "the input pool is separate";

  // One unknown name refuses the whole recipe and logs both lines. It uses up no id, since the
  // next call gets 95.
  EXPECT_EQ(client->setTopic(false, {"R1_actual_q", "nope"}, 50.0, 0), -1);
  EXPECT_TRUE(log.contains("Cannot find nope in input/output map"));
  EXPECT_TRUE(log.contains("Check recipe FAILED"));
  EXPECT_EQ(output(0), 95) << "a refused recipe takes no id";
  EXPECT_EQ(client->setTopic(true, {"R1_actual_q"}, 10.0, 0), -1) << "an output name is no input name";

  int more = 0;
  while (output(0) >= 0) ++more;
  EXPECT_EQ(more, 100 - 7);
  EXPECT_EQ(output(0), -2);
  EXPECT_TRUE(log.contains("setTopic: Run out of Output chanels."));
  EXPECT_EQ(client->getRegisteredOutputRecipe().size(), 100u);
  EXPECT_EQ(client->getRegisteredInputRecipe().size(), 1u);
}

// A topic refused before its announcement is sent reached nothing: it keeps no channel id and
// no recipe, however often it is tried. A failed write is another matter (the id stays).
TEST_F(RtdeTest, ATopicRefusedBeforeSendingKeepsNoChannel) {
  // Each case is tried 101 times. If a refusal kept an id, the 100-id pool would run dry and later
  // tries would answer -2 instead of -1, so refused == 101 shows that no id leaks. The output
  // cases request id 5, which checks that the requested id is not held either.
  sim.setStreaming(false);
  connectAndLogin();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::string> q{"R1_actual_q"}, in{"input_int_registers_0"};
  struct Case {
    const char* name;
    bool toServer;
    std::vector<std::string> names;
    double frequency;
    int requested;
    const char* line;
  };
  // 6000 copies of a name make an announcement larger than the 65535-byte frame limit.
  const Case cases[] = {
      {"output, too large for a frame", false, std::vector<std::string>(6000, q[0]), 50.0, 0,
       "exceeds the frame limit of 65535 bytes"},
      {"input, too large for a frame", true, std::vector<std::string>(6000, in[0]), 10.0, 0,
       "exceeds the frame limit of 65535 bytes"},
      {"output, NaN", false, q, nan, 5, "setTopic: frequency nan is not a finite number"},
      {"output, +inf", false, q, inf, 5, "setTopic: frequency inf is not a finite number"},
      {"output, -inf", false, q, -inf, 5, "setTopic: frequency -inf is not a finite number"},
      {"input, NaN", true, in, nan, 0, "setTopic: frequency nan is not a finite number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int refused = 0;
    for (int round = 0; round < 101; ++round)  // more than the 100 ids of a pool
      refused += client->setTopic(c.toServer, c.names, c.frequency, c.requested) == -1;
    EXPECT_EQ(refused, 101);
    EXPECT_TRUE(log.contains(c.line)) << log.dump();
    EXPECT_TRUE(client->getRegisteredOutputRecipe().empty());
    EXPECT_TRUE(client->getRegisteredInputRecipe().empty());
  }
  // The ids are all there, the one asked for included.
  EXPECT_EQ(client->setTopic(false, q, 50.0, 5), 5);
  EXPECT_EQ(client->setTopic(true, in, 10.0, 0), 0);
  EXPECT_EQ(client->setTopic(false, q, 50.0, -1), 99);
  // The first announcement the channel saw is the one for id 5, so none of the 606 refused tries
  // reached it.
  ASSERT_TRUE(sim.waitUntil([&] { return sim.recipes().size() >= 3; }, 3s));
  const auto seen = sim.recipes();
  ASSERT_EQ(seen.size(), 3u) << "only the valid announcements reached the controller";
  EXPECT_EQ(seen[0].message.at(1).at("chanel"), 5);
  EXPECT_EQ(sim.undecodable(), 0u);
  EXPECT_TRUE(client->hasConnected());
}

// An announcement is a message on channel 100 carrying the id, frequency, segment names, direction
// and trigger. The client logs it verbatim after "publish ".
TEST_F(RtdeTest, RecipesAreAnnouncedOnChannel100) {
  sim.setStreaming(false);
  connectAndLogin();
  ASSERT_EQ(client->setTopic(false, {"R1_actual_q"}, 50.0, 0), 0);
  const json announced =
      json::parse(R"([100,{"chanel":0,"frequency":50.0,"segments":["R1_actual_q"],"to_server":false,"trigger":0}])");
  EXPECT_TRUE(log.contains("publish " + announced.dump())) << log.dump();
  const auto recipes = client->getRegisteredOutputRecipe();
  ASSERT_EQ(recipes.count(0), 1u);
  EXPECT_EQ(recipes.at(0).segments, std::vector<std::string>{"R1_actual_q"});
  EXPECT_EQ(recipes.at(0).frequency, 50.0);

  // Withdrawing a topic removes the recipe locally and sends the same id again with frequency 0
  // and no segments.
  ASSERT_EQ(client->removeTopic(false, 0), 0);
  EXPECT_TRUE(client->getRegisteredOutputRecipe().empty());
  ASSERT_TRUE(sim.waitUntil([&] { return sim.recipes().size() == 2; }, 3s));
  const auto seen = sim.recipes();
  EXPECT_EQ(seen[0].message, announced);
  EXPECT_EQ(seen[1].message,
            json::parse(R"([100,{"chanel":0,"frequency":0.0,"segments":[],"to_server":false,"trigger":0}])"));
}

// Each publish sends one array: the channel id followed by the values pushed, in push order. A
// null callback and an oversized message both return -1. The later publish of 8 returning 0 shows
// that a refusal keeps the connection, and the count of 2 shows that nothing of the oversized
// message went out.
TEST_F(RtdeTest, PublishSendsOneFramePerMessage) {
  connectAndLogin();
  const int channel =
      client->setTopic(true, {"input_int_registers_0", "input_double_registers_0", "R1_speed_slider_fraction"}, 10.0, 0);
  ASSERT_EQ(channel, 0);
  EXPECT_EQ(client->publish(channel, [](OutputBuilder& b) { b.push(7).push(2.5).push(std::string("x")); }), 0);
  EXPECT_EQ(client->publish(channel, nullptr), -1) << "an empty callback sends nothing";
  const std::vector<double> big(10000, 0.1);  // 90 kB of CBOR: more than a frame carries
  EXPECT_EQ(client->publish(channel, [&](OutputBuilder& b) { b.push(big); }), -1);
  EXPECT_TRUE(log.contains("exceeds the frame limit of 65535 bytes")) << log.dump();
  EXPECT_EQ(client->publish(channel, [](OutputBuilder& b) { b.push(8); }), 0);

  ASSERT_TRUE(sim.waitUntil([&] { return sim.published().size() >= 2; }, 3s));
  const auto published = sim.published();
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[0].message, json::array({channel, 7, 2.5, "x"}));
  EXPECT_EQ(published[1].message, json::array({channel, 8}));
  EXPECT_EQ(sim.undecodable(), 0u);
  EXPECT_TRUE(client->hasConnected());
}

// The controller records a publish with the values sent, also integers below -2^63 (which
// the JSON library wraps into non-negative ones).
TEST_F(RtdeTest, ControllerRecordsIntegersBelowMinus2To63WithTheirSign) {
  // A raw socket writes the frame straight to the channel, so only the channel's decoder is
  // exercised; no client is involved.
  asio::io_context io;
  asio::ip::tcp::socket peer(io);
  peer.connect({asio::ip::address_v4::loopback(), sim.port()});
  const std::string payload("\x84\x05\x3b\xff\xff\xff\xff\xff\xff\xff\xff\x3b\x80\0\0\0\0\0\0\0\x20", 21);
  asio::write(peer, asio::buffer(rawFrame(payload)));
  ASSERT_TRUE(sim.waitUntil([&] { return !sim.published().empty(); }, 3s));
  // Comparing dump() text checks the printed numbers themselves, with the first two as the doubles
  // -2^64 and -2^63.
  EXPECT_EQ(sim.published()[0].message.dump(), json::array({5, -0x1p64, -0x1p63, -1}).dump());
}

// Values are set before connect, so the stream carries them from the first message. The callback
// pops them in recipe order: joint vector first, robot mode second.
TEST_F(RtdeTest, SubscriptionReceivesStreamedValues) {
  const std::vector<double> q{0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  sim.setValue("R1_actual_q", q);
  sim.setValue("R1_robot_mode", "Running");
  connectAndLogin();
  const int channel = client->setTopic(false, {"R1_actual_q", "R1_robot_mode"}, 200.0, 0);
  ASSERT_EQ(channel, 0);
  Collector<std::pair<std::vector<double>, kivo_sdk::RobotModeType>> got;
  client->subscribe(channel, [&](InputParser& p) {
    auto joints = p.popVectorDouble();
    got.add({joints, p.popRobotModeType()});
  });
  ASSERT_TRUE(got.waitForSize(10)) << log.dump();
  for (const auto& item : got.items()) {
    EXPECT_EQ(item.first, q);
    EXPECT_EQ(item.second, kivo_sdk::RobotModeType::Running);
  }
  stopClient();
}

// After each case a valid frame with a new, rising value (the sentinel) is sent on channel 5. Once
// the last value collected equals the sentinel, everything before it has been handled. The values
// between before and the sentinel are then exactly what the case produced. cuts are offsets at
// which sendRawSplit breaks the bytes, with 5 ms between pieces, so one frame arrives over several
// reads. The "oversize length" case expects the following frame to come through, so the reader
// finds its way back to framing. For "long message, wrong value kind", the CBOR encoding of [5,
// 60000-character string] is 1 + 1 + 3 + 60000 = 60005 bytes, the length the line reports.
TEST_F(RtdeTest, MalformedStreamsAreLoggedAndSkipped) {
  sim.setStreaming(false);
  connectAndLogin();
  Collector<int> got;
  client->subscribe(5, [&](InputParser& p) { got.add(p.popInt32()); });

  std::string deep(100000, '\x81');
  deep += '\x00';
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<size_t> cuts;
    std::vector<int> values;
    const char* line;
  };
  const Case cases[] = {
      {"JSON text payload", rawFrame("[5,1]"), {}, {1}, nullptr},
      {"type-1 frame", rtdeFrame(json::array({5, 2}), 1), {}, {2}, nullptr},
      {"frame split over reads", rtdeFrame(json::array({5, 3})), {1, 4, 7}, {3}, nullptr},
      {"two frames in one read", rtdeFrame(json::array({5, 4})) + rtdeFrame(json::array({5, 5})), {}, {4, 5}, nullptr},
      {"junk before a frame", "xxSOxx" + rtdeFrame(json::array({5, 6})), {}, {6}, nullptr},
      {"oversize length", std::string("SOF\x01\x7f\xff\xff\xff", 8) + "junk" + rtdeFrame(json::array({5, 7})), {},
       {7}, "dropped"},
      {"unknown channel", rtdeFrame(json::array({77, 1})), {}, {}, "Cannot find chanel 77: \"[77,1]\""},
      {"unknown channel, an integer below -2^63",
       rawFrame(std::string("\x82\x18\x4f\x3b\xff\xff\xff\xff\xff\xff\xff\xff", 12)), {}, {}, "Cannot find chanel 79: \"[79,-1.8446744073709552e+19]\""},
      {"not an array", rtdeFrame(json{{"a", 1}}), {}, {}, "Json str is not array: \"{\"a\":1}\""},
      {"neither CBOR nor JSON", rawFrame("\xff\xfe"), {}, {}, "RTDE parse_error: "},
      {"nested too deep", rawFrame(deep, 1), {}, {}, "RTDE parse_error: "},
      {"channel not a number", rtdeFrame(json::array({"x", 1})), {}, {}, "RTDE type_error: "},
      {"no channel", rtdeFrame(json::array()), {}, {}, "RTDE type_error: "},
      {"channel out of range", rtdeFrame(json::array({1e300, 1})), {}, {}, "RTDE type_error: "},
      {"value of the wrong kind", rtdeFrame(json::array({5, "abc"})), {}, {}, "len: "},
      {"long message, unknown channel", rtdeFrame(json::array({78, std::string(60000, 'u')}), 1), {}, {},
       "bytes)\""},
      {"long message, not an array", rtdeFrame(json{{"a", std::string(60000, 'n')}}, 1), {}, {}, "bytes)\""},
      {"long message, wrong value kind", rtdeFrame(json::array({5, std::string(60000, 'k')}), 1), {}, {},
       "len: 60005 data: "},
      {"peer bytes in the dump", rtdeFrame(json::array({5, hostileBytes()})), {}, {}, "\\x1B\\x1C"},
  };
  int sentinel = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = got.size();
    if (c.cuts.empty()) {
      sim.sendRaw(c.bytes);
    } else {
      sim.sendRawSplit(c.bytes, c.cuts, 5ms);
    }
    sim.sendRaw(rtdeFrame(json::array({5, ++sentinel})));
    ASSERT_TRUE(got.waitUntil([&](const std::vector<int>& v) { return !v.empty() && v.back() == sentinel; }))
        << log.dump();
    std::vector<int> values = got.items();
    // Drops the values of earlier cases, then the sentinel. What is left came from this case
    // alone.
    values.erase(values.begin(), values.begin() + static_cast<long>(before));
    values.pop_back();
    EXPECT_EQ(values, c.values);
    if (c.line) {
      EXPECT_TRUE(log.waitFor(c.line)) << log.dump().substr(0, 4000);
    }
  }
  // No malformed input above closed the connection.
  EXPECT_TRUE(client->hasConnected());
  stopClient();
  for (const auto& line : log.lines()) {
    // The bound is 4 * 4096 + 512 = 16896 characters. A quoted peer byte may print as up to four
    // characters, such as \x1B.
    EXPECT_LT(line.text.size(), 4 * 4096u + 512u) << "a line quotes at most 4 KiB (each byte at most 4 characters)";
    EXPECT_TRUE(printableAscii(line.text)) << "peer bytes escaped: " << line.text;
  }
}

// The seed is fixed at 7, so every run sends the same bytes. The four kinds are framed random
// payloads of type 0 or 1, bare random bytes, well-formed frames whose values do not match what
// the callbacks pop on channels 0 to 2, and text starting with "SOF" followed by a small byte and
// random bytes. The test passes if the receive thread reads all of it and reaches the close,
// logging the disconnect within 5 s.
TEST_F(RtdeTest, RandomBytesNeverBreakTheReceiveThread) {
  sim.setStreaming(false);
  connectAndLogin();
  Collector<int> got;
  for (int channel : {0, 1, 2}) client->subscribe(channel, [&](InputParser& p) {
    p.popInt32();
    p.popVectorDouble();
    p.popRobotMsgVector();
    got.add(channel);
  });
  // Frames with random payloads (random CBOR or text), junk between them, plausible messages.
  std::mt19937 random(7);
  std::string bytes;
  for (int i = 0; i < 3000; ++i) {
    std::string payload(random() % 64, '\0');
    for (auto& b : payload) b = static_cast<char>(random());
    switch (random() % 4) {
      case 0: bytes += rawFrame(payload, static_cast<int>(random() % 2)); break;
      case 1: bytes += payload; break;
      case 2: bytes += rtdeFrame(json::array({int(random() % 3), payload, {1.5, "x"}, {{{"code", "bad"}}}})); break;
      default: bytes += std::string("SOF") + char(random() % 3) + payload; break;
    }
  }
  sim.sendRaw(bytes);
  sim.closeConnections();
  ASSERT_TRUE(log.waitFor("RTDE client disconnected.", 5s)) << "the thread read up to the end of stream";
  EXPECT_FALSE(client->hasConnected());
  stopClient();
}

// Values 1 to 3 throw a KivoException, a std::exception and a non-exception type. Each is logged
// under its own text, and value 4 still arrives, so the receive thread carries on after each.
TEST_F(RtdeTest, ExceptionsFromCallbacksAreLogged) {
  sim.setStreaming(false);
  connectAndLogin();
  Collector<int> got;
  client->subscribe(5, [&](InputParser& p) {
    const int v = p.popInt32();
    if (v == 1) throw common_interface::KivoException(-1, "bad value");
    if (v == 2) throw std::runtime_error("boom");
    if (v == 3) throw 42;
    got.add(v);
  });
  for (int v : {1, 2, 3, 4}) sim.sendRaw(rtdeFrame(json::array({5, v})));
  ASSERT_TRUE(got.waitForSize(1)) << log.dump();
  EXPECT_EQ(got.items(), std::vector<int>{4});
  EXPECT_TRUE(log.contains("RTDE user throw: bad value"));
  EXPECT_TRUE(log.contains("RTDE unknown error: boom"));
  EXPECT_TRUE(log.contains("RTDE unknown error: Unkown exception"));
  stopClient();
}

// Heartbeat ticks are shortened to 200 ms and a new client is made to pick them up. With streaming
// off, at least two pings must arrive. With 500 Hz data, 100 messages take about 100 × 2 ms = 200
// ms, one tick, and at most one ping is allowed in that time.
TEST_F(RtdeTest, HeartbeatGoesOutAfterSilenceOnly) {
  // Ticks of 200 ms: only a stall of the stream above 400 ms, not a busy machine, sends a ping.
  StreamTimings timings = streamTimings();
  timings.heartbeat = 200ms;
  setStreamTimings(timings);
  client = std::make_shared<RtdeClient>();
  client->setLogHandler(log.handler());
  sim.setStreaming(false);
  connectAndLogin();
  ASSERT_TRUE(sim.waitUntil([&] { return sim.heartbeats() >= 2; }, 10s)) << "no data for two ticks sends pings";

  sim.setStreaming(true);
  const int channel = client->setTopic(false, {"R1_actual_q"}, 500.0, 0);
  Collector<int> got;
  client->subscribe(channel, [&](InputParser&) { got.add(0); });
  ASSERT_TRUE(got.waitForSize(1));
  const size_t before = sim.heartbeats();
  ASSERT_TRUE(got.waitForSize(100));
  EXPECT_LE(sim.heartbeats(), before + 1) << "data arriving every 2 ms keeps the heartbeat quiet";
  EXPECT_EQ(sim.undecodable(), 0u);
  stopClient();
}

// The thread a callback runs on.
std::string threadName() {
  // Linux thread names are at most 15 characters plus the terminating zero, hence 16 bytes.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

// The connection callback checks that the state is already cleared when it runs, and it calls
// disconnect itself. It records which thread called it: "rtde", the receive thread, when the peer
// ends the connection, and the test's own thread when the test disconnects. Both a clean close and
// a reset are covered.
TEST_F(RtdeTest, LostConnectionForgetsTopicsAndReconnects) {
  Collector<int> got;
  // The connection callback is called outside every lock: it may call back into the client.
  Collector<std::pair<bool, std::string>> reported;
  client->hasConnected1([&](bool up) {
    EXPECT_FALSE(client->hasConnected());
    EXPECT_TRUE(client->getRegisteredOutputRecipe().empty());
    EXPECT_EQ(client->disconnect(), 0);
    reported.add({up, threadName()});
  });
  const std::string self = threadName();
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "clean close");
    const size_t before = reported.size();
    connectAndLogin();
    ASSERT_EQ(client->setTopic(false, {"R1_actual_q"}, 100.0, 0), 0);
    client->subscribe(0, [&](InputParser&) { got.add(0); });
    // Waits for one more message, so the topic is live before the connection is cut.
    ASSERT_TRUE(got.waitForSize(got.size() + 1)) << log.dump();

    // Earlier rounds already logged the disconnect line, so the wait asks for one more than the
    // current count.
    const size_t disconnects = log.count("RTDE client disconnected.");
    if (reset) {
      sim.resetConnections();
    } else {
      sim.closeConnections();
    }
    ASSERT_TRUE(log.waitFor("RTDE client disconnected.", 3s, disconnects + 1)) << log.dump();
    ASSERT_TRUE(reported.waitForSize(before + 1));
    EXPECT_EQ(reported.items()[before], std::make_pair(false, std::string("rtde"))) << "the thread that noticed";
    EXPECT_FALSE(client->hasConnected());
    EXPECT_FALSE(client->hasLogined());
    EXPECT_TRUE(client->getRegisteredOutputRecipe().empty());
    EXPECT_EQ(client->getProtocolVersion(), -1);

    // A new connection starts with full id pools again: id 0 is granted once more.
    connectAndLogin();
    EXPECT_EQ(client->setTopic(false, {"R1_actual_q"}, 100.0, 0), 0) << "the pools were refilled";
    client->subscribe(0, [&](InputParser&) { got.add(0); });
    ASSERT_TRUE(got.waitForSize(got.size() + 3)) << log.dump();
    // The second disconnect also returns 0, but the callback runs only for the connection that
    // actually ended. So reported grows by two per round: the loss and this disconnect.
    EXPECT_EQ(client->disconnect(), 0);
    EXPECT_EQ(client->disconnect(), 0);
    ASSERT_EQ(reported.size(), before + 2) << "once per ended connection";
    EXPECT_EQ(reported.items()[before + 1], std::make_pair(false, self));
  }
  // One that throws is logged.
  client->hasConnected1([](bool) { throw std::runtime_error("callback trouble"); });
  connectAndLogin();
  EXPECT_EQ(client->disconnect(), 0);
  EXPECT_TRUE(log.contains("RTDE connection callback FAILED: callback trouble"));
  stopClient();
}

TEST_F(RtdeTest, CallbacksMayCallBackIntoTheClient) {
  connectAndLogin();
  const int input = client->setTopic(true, {"input_int_registers_0"}, 100.0, 0);
  const int output = client->setTopic(false, {"R1_actual_q"}, 200.0, 0);
  ASSERT_GE(input, 0);
  ASSERT_GE(output, 0);

  // Publishing from the receive thread: the frame goes out and its real outcome returns.
  Collector<int> publishResults;
  client->subscribe(output, [&](InputParser&) {
    if (publishResults.size() < 3)
      publishResults.add(client->publish(input, [&](OutputBuilder& b) { b.push(int(publishResults.size())); }));
  });
  ASSERT_TRUE(publishResults.waitForSize(3)) << log.dump();
  EXPECT_EQ(publishResults.items(), (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(sim.waitUntil([&] { return sim.published().size() >= 3; }, 3s));
  EXPECT_FALSE(log.contains("RTDE send TIMEOUT"));

  // Replacing its own subscription.
  Collector<char> calls;
  // The first call adds 'a' and installs a new callback; later messages add 'b'. So the
  // replacement applies from the very next message.
  client->subscribe(output, [&](InputParser&) {
    calls.add('a');
    client->subscribe(output, [&](InputParser&) { calls.add('b'); });
  });
  ASSERT_TRUE(calls.waitUntil([](const std::vector<char>& v) { return v.size() >= 3; }));
  EXPECT_EQ(calls.items()[0], 'a');
  EXPECT_EQ(calls.items()[1], 'b');

  // Withdrawing its own topic.
  Collector<int> removed;
  client->subscribe(output, [&](InputParser&) {
    // The topic is withdrawn from its own callback, and the channel then drops its recipe for that
    // id.
    if (removed.size() == 0) removed.add(client->removeTopic(false, output));
  });
  ASSERT_TRUE(removed.waitForSize(1));
  EXPECT_EQ(removed.items()[0], 0);
  EXPECT_TRUE(sim.waitUntil([&] { return sim.outputRecipe(output).is_null(); }, 3s));

  // Disconnecting.
  ASSERT_EQ(client->setTopic(false, {"R1_actual_q"}, 200.0, output), output);
  Collector<int> disconnected;
  // disconnect is called from the receive thread and returns 0.
  client->subscribe(output, [&](InputParser&) {
    if (disconnected.size() == 0) disconnected.add(client->disconnect());
  });
  ASSERT_TRUE(disconnected.waitForSize(1));
  EXPECT_EQ(disconnected.items()[0], 0);
  EXPECT_FALSE(client->hasConnected());
  stopClient();
}

// A log handler may call back into the client also for a line written under the client's
// lock: here a second connect's warning, answered with a disconnect.
TEST_F(RtdeTest, LogHandlerMayCallBackIntoTheClient) {
  Collector<int> disconnects;
  // Wraps the recorder's handler so each line is still recorded. On the "already connected"
  // warning it disconnects from inside the handler.
  client->setLogHandler([&, record = log.handler()](int level, const char* file, int line, const std::string& text) {
    record(level, file, line, text);
    if (text == "RTDE client already connected") disconnects.add(client->disconnect());
  });
  ASSERT_EQ(client->connect("127.0.0.1", sim.port()), 0) << log.dump();
  {
    // Limits the second connect to 20 s; its warning is written while the client holds its lock.
    test::Watchdog watchdog(20s, "a second connect");
    EXPECT_EQ(client->connect("127.0.0.1", sim.port()), 1);
  }
  // The handler disconnected exactly once, with 0. The second connect still answers 1, as a
  // connect on a connected client does.
  EXPECT_EQ(disconnects.items(), std::vector<int>{0});
  EXPECT_FALSE(client->hasConnected());
  EXPECT_TRUE(log.contains("RTDE client disconnected.")) << log.dump();
}

TEST(RtdeClientLifetime, LastReferenceDroppedInsideACallback) {
  ShortTimings timings;
  sim::RtdeChannel sim;
  // A shared_ptr to the only shared_ptr of the client, so the callback can drop the last client
  // reference while the callback itself keeps holder alive.
  auto holder = std::make_shared<std::shared_ptr<RtdeClient>>(std::make_shared<RtdeClient>());
  RtdeClient& client = **holder;
  ASSERT_EQ(client.connect("127.0.0.1", sim.port()), 0);
  ASSERT_EQ(client.login("", ""), 0);
  const int channel = client.setTopic(false, {"R1_actual_q"}, 200.0, 0);
  std::promise<void> released;
  client.subscribe(channel, [holder, &released](InputParser&) {
    // Messages already queued can call again after the reset. This check keeps the promise from
    // being set a second time.
    if (!*holder) return;
    holder->reset();  // destroys the client on its own receive thread
    released.set_value();
  });
  ASSERT_EQ(released.get_future().wait_for(5s), std::future_status::ready);
  // The receive thread, named "rtde", must end even though it destroyed its own client.
  EXPECT_TRUE(waitForThreadGone("rtde", 5s));
}

TEST(RtdeClientLifetime, DestroyedWithoutConnectOrWhileStreaming) {
  ShortTimings timings;
  { RtdeClient idle; }
  sim::RtdeChannel sim;
  {
    RtdeClient streaming;
    ASSERT_EQ(streaming.connect("127.0.0.1", sim.port()), 0);
    ASSERT_EQ(streaming.login("", ""), 0);
    streaming.subscribe(streaming.setTopic(false, {"R1_actual_q"}, 500.0, 0), [](InputParser&) {});
    // More than 10 frames sent on channel 0 means the stream is running when the client is
    // destroyed.
    ASSERT_TRUE(sim.waitUntil([&] { return sim.framesSent(0) > 10; }, 3s));
  }
  EXPECT_TRUE(waitForThreadGone("rtde", 5s));
}

// The connector is used directly: handlePayload takes CBOR payloads without a socket, and
// checkReceiveRate runs by hand. At 50 Hz over 5 s, 250 messages are due, and 80 % of that is 200.
// So 120 and 199 warn and 200 does not. The 199 warning does not include the 120 of the case
// before, so each check starts a new count.
TEST(RtdeReceiveRate, WarnsBelowEightyPercentOfTheFrequency) {
  // Default periods: the 5 s window is checked by hand here, never by the timer.
  sim::RtdeChannel sim;
  sim.setStreaming(false);
  LogRecorder log;
  auto connector = rtde::ConnectorRtdeTcp::create();
  connector->setLogHandler(log.handler());
  ASSERT_EQ(connector->connect("127.0.0.1", sim.port()), 0);
  ASSERT_EQ(connector->login(), 0);
  ASSERT_EQ(connector->setTopic(false, {"R1_actual_q"}, 50.0, 99), 99);
  connector->subscribe(99, [](InputParser&) {});
  const auto cbor = json::to_cbor(json::array({99, 1.0}));
  struct Case {
    int messages;
    const char* warning;  // null: none
  };
  const Case cases[] = {
      {120, "The chanel 99 of RTDE received 120 packages less than 250 in 5 seconds"},
      {199, "The chanel 99 of RTDE received 199 packages less than 250 in 5 seconds"},
      {200, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.messages);
    for (int i = 0; i < c.messages; ++i)
      connector->handlePayload(reinterpret_cast<const char*>(cbor.data()), cbor.size());
    // Counted before the check, so the no-warning case can see that nothing new was logged.
    const size_t before = log.count("The chanel ");
    connector->checkReceiveRate();
    if (c.warning) {
      const auto lines = log.lines();
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back().text, c.warning);
      EXPECT_EQ(lines.back().level, LogWarning);
    } else {
      EXPECT_EQ(log.count("The chanel "), before);
    }
  }
  connector->shutdown();
}

// ---- slower case: it waits for two rate windows ----

TEST(RtdeSlow, ReceiveRateCheckWarnsAboutQuietChannels) {
  // Shortens the rate window to 200 ms: at 1000 Hz, 200 messages are due per window. With
  // streaming off, channel 0 receives none, and the wait asks for two warnings, one per window.
  // The R1_message topic on id 99 is expected not to warn, though it is just as quiet.
  ShortTimings timings(200ms);
  sim::RtdeChannel sim;
  sim.setStreaming(false);
  LogRecorder log;
  RtdeClient client;
  client.setLogHandler(log.handler());
  ASSERT_EQ(client.connect("127.0.0.1", sim.port()), 0);
  ASSERT_EQ(client.login("", ""), 0);
  ASSERT_EQ(client.setTopic(false, {"R1_actual_q"}, 1000.0, 0), 0);
  ASSERT_EQ(client.setTopic(false, {"R1_message"}, 1000.0, 0), 99);
  client.subscribe(0, [](InputParser&) {});
  client.subscribe(99, [](InputParser&) {});
  client.subscribe(42, [](InputParser&) {});  // no recipe: never warns
  ASSERT_TRUE(log.waitFor("The chanel 0 of RTDE received 0 packages less than 200 in 0.2 seconds", 5s, 2))
      << log.dump();
  EXPECT_FALSE(log.contains("The chanel 99 "));
  EXPECT_FALSE(log.contains("The chanel 42 "));
}

}  // namespace
}  // namespace zarn::testing
