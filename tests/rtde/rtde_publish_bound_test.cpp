// Publishing to a controller that stops reading, with the library's default bounds: every
// publish returns within its 100 ms bound, the stream stays in step (the rest of a started
// frame follows once the peer reads again) and no call waits behind the blocked write.

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <asio.hpp>
#include <nlohmann/json.hpp>

#include "rpc/frame.h"
#include "rpc/peer_json.h"
#include "rtde/payload.h"
#include "support/stream_test_support.h"
#include "transport/stream_timing.h"
#include "zarn/kivo_sdk/rtde_client.h"

namespace zarn::testing {
namespace {

using kivo_sdk::OutputBuilder;
using kivo_sdk::RtdeClient;
using Clock = std::chrono::steady_clock;

// The client's stream as a controller reads it: SOF frames, and between them the heartbeat, nine
// raw bytes ("__ping__" and its zero) the client writes while the stream is idle. Any other byte
// between frames, and a payload that is not one CBOR message, is junk: a frame cut short shows
// as one or the other.
class PeerStream {
 public:
  explicit PeerStream(std::function<void(const nlohmann::json&)> onMessage)
      : parser_(
            [this, onMessage](char* p, unsigned long len, char) {
              try {
                onMessage(parsePeerCbor(reinterpret_cast<const uint8_t*>(p), len));
              } catch (const std::exception&) {
                ++junk_;
              }
              return 0;
            },
            1u << 20) {}

  void feed(const char* data, size_t n) {
    pending_.append(data, n);
    const std::string_view beat(rtde::kHeartbeat, rtde::kHeartbeatSize);
    size_t at = 0;
    while (at < pending_.size()) {
      const std::string_view rest(pending_.data() + at, pending_.size() - at);
      // Between frames: the heartbeat, or the part of it that arrived so far.
      if (!parser_.inFrame() && beat.substr(0, rest.size()) == rest.substr(0, beat.size())) {
        if (rest.size() < beat.size()) break;
        at += beat.size();
        continue;
      }
      const size_t missing = parser_.payloadMissing();
      char* const tail = parser_.payloadTail();
      const size_t step = tail ? std::min(missing, rest.size()) : 1;
      if (tail) std::memcpy(tail, rest.data(), step);
      if ((tail ? parser_.payloadReceived(step) : parser_.parse(rest.data(), 1)) < 0) ++junk_;
      at += step;
    }
    pending_.erase(0, at);
  }
  size_t junk() const { return junk_; }

 private:
  FrameParser parser_;
  std::string pending_;  // the start of a heartbeat whose rest has not arrived
  size_t junk_ = 0;
};

// The heartbeat between frames is no junk, in whatever pieces it arrives; a frame cut short is.
TEST(RtdePublishBound, ThePeerTakesTheHeartbeatForWhatItIs) {
  const auto frame = [](const nlohmann::json& message) {
    const std::vector<uint8_t> payload = nlohmann::json::to_cbor(message);
    const std::vector<char> f = writeFrame(reinterpret_cast<const char*>(payload.data()), payload.size(), 0);
    return std::string(f.begin(), f.end());
  };
  const std::string beat(rtde::kHeartbeat, rtde::kHeartbeatSize);
  const std::string one = frame({1, "one"}), two = frame({1, std::string(300, 't')});
  const struct {
    const char* name;
    std::string bytes;
    size_t piece;  // bytes per read (0: all at once)
    int messages;  // -1: a cut frame may read as a message of its own
    bool junk;
  } cases[] = {
      {"frames with heartbeats between", beat + one + beat + beat + two + beat, 0, 2, false},
      {"the same a byte at a time", beat + one + beat + beat + two + beat, 1, 2, false},
      {"a heartbeat split across reads", one + beat + two, one.size() + 4, 2, false},
      {"a frame cut short", one.substr(0, one.size() - 3) + two + one, 0, -1, true},
      {"a frame cut short, then a heartbeat", one.substr(0, one.size() - 3) + beat + two, 0, -1, true},
      {"nine other bytes between frames", one + std::string("__pong__\0", 9) + two, 0, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int messages = 0;
    PeerStream stream([&](const nlohmann::json&) { ++messages; });
    const size_t piece = c.piece ? c.piece : c.bytes.size();
    for (size_t at = 0; at < c.bytes.size(); at += piece)
      stream.feed(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
    if (c.messages >= 0) {
      EXPECT_EQ(messages, c.messages);
    }
    EXPECT_EQ(stream.junk() > 0, c.junk) << stream.junk();
  }
}

// A peer that sends the connect information and reads nothing until told to; then it reads
// every frame until it has seen the marker text.
class StalledPeer {
 public:
  StalledPeer() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    thread_ = std::thread([this] { serve(); });
  }
  // Call after the client is gone (its close ends the reading).
  ~StalledPeer() {
    resume();
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);  // ends an accept still waiting
    thread_.join();
  }
  uint16_t port() const { return acceptor_.local_endpoint().port(); }
  void resume() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reading_ = true;
    }
    changed_.notify_all();
  }
  // Waits until a frame holding `marker` arrived; false at the bound.
  bool waitForMarker(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, bound, [this] { return markerSeen_; });
  }
  size_t frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  size_t junk() {
    std::lock_guard<std::mutex> lock(mutex_);
    return junk_;
  }
  static constexpr const char* kMarker = "marker";

 private:
  void serve() {
    asio::error_code ec;
    asio::ip::tcp::socket socket(io_);
    acceptor_.accept(socket, ec);
    if (ec) return;
    const std::string info = R"({"protocol":"rtde","version":1,"input":{},"output":{}})"
                             "\n\n";
    asio::write(socket, asio::buffer(info), ec);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return reading_; });
    }
    PeerStream stream([this](const nlohmann::json& message) {
      std::lock_guard<std::mutex> lock(mutex_);
      ++frames_;
      if (message.size() == 2 && message[1] == kMarker) markerSeen_ = true;
    });
    std::array<char, 65536> buffer;
    for (;;) {
      const size_t n = socket.read_some(asio::buffer(buffer), ec);
      if (ec) break;
      stream.feed(buffer.data(), n);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        junk_ = stream.junk();
      }
      changed_.notify_all();
    }
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reading_ = false;
  bool markerSeen_ = false;
  size_t frames_ = 0;
  size_t junk_ = 0;
};

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Publishes large messages until one times out; returns the longest publish in ms.
long long fillUntilTimeout(RtdeClient& client, const LogRecorder& log) {
  const std::string value(60000, 'v');
  long long longest = 0;
  for (int i = 0; i < 2000 && !log.contains("RTDE send TIMEOUT"); ++i) {
    const auto start = Clock::now();
    const int r = client.publish(1, [&](OutputBuilder& b) { b.push(value); });
    longest = std::max(longest, msSince(start));
    if (r != 0) break;
  }
  return longest;
}

// With the default bounds, and with the heartbeat's tick shortened so that heartbeats go out
// between the frames in every run (with the default tick they do once a run takes seconds).
TEST(RtdePublishBound, AStalledPeerCostsAPublishAtMostItsBound) {
  const StreamTimings defaults = streamTimings();
  for (const auto tick : {defaults.heartbeat, std::chrono::milliseconds(10)}) {
    SCOPED_TRACE("heartbeat tick " + std::to_string(tick.count()) + " ms");
    StreamTimings timings = defaults;
    timings.heartbeat = tick;
    setStreamTimings(timings);
    StalledPeer peer;
    LogRecorder log;
    RtdeClient client;
    setStreamTimings(defaults);
    client.setLogHandler(log.handler());
    ASSERT_EQ(client.connect("127.0.0.1", peer.port()), 0);
    ASSERT_EQ(client.login("", ""), 0);

    const long long longest = fillUntilTimeout(client, log);
    ASSERT_TRUE(log.contains("RTDE send TIMEOUT")) << "the socket buffers never filled";
    // Unbounded, it would wait until the peer reads again; the margin leaves room for a loaded machine.
    EXPECT_LT(longest, 1000) << "a publish returns within 100 ms plus the lock wait";
    EXPECT_TRUE(client.hasConnected()) << "a time-out keeps the connection";
    EXPECT_TRUE(client.hasLogined());

    // Once the peer reads again, the started frame's rest and later messages arrive in step.
    peer.resume();
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (client.publish(1, [](OutputBuilder& b) { b.push(std::string(StalledPeer::kMarker)); }) != 0 &&
           Clock::now() < deadline) {
    }
    EXPECT_TRUE(peer.waitForMarker(std::chrono::seconds(5))) << log.dump().substr(0, 2000);
    EXPECT_GT(peer.frames(), 1u);
    EXPECT_EQ(peer.junk(), 0u) << "no frame was cut short";
    EXPECT_FALSE(log.contains("RTDE send failed"));
  }
}

TEST(RtdePublishBound, DisconnectAndDestructorAreNotHeldUpByABlockedWrite) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destructor" : "disconnect");
    StalledPeer peer;
    LogRecorder log;
    auto client = std::make_shared<RtdeClient>();
    client->setLogHandler(log.handler());
    ASSERT_EQ(client->connect("127.0.0.1", peer.port()), 0);
    ASSERT_EQ(client->login("", ""), 0);
    fillUntilTimeout(*client, log);
    ASSERT_TRUE(log.contains("RTDE send TIMEOUT"));

    std::atomic<bool> stop{false};
    std::weak_ptr<RtdeClient> weak = client;
    auto publisher = std::async(std::launch::async, [&, keep = client] {
      while (!stop) keep->publish(1, [](OutputBuilder& b) { b.push(std::string(60000, 'w')); });
    });
    EXPECT_TRUE(log.waitFor("RTDE send TIMEOUT", std::chrono::seconds(2), log.count("RTDE send TIMEOUT") + 1));
    if (destroy) {
      stop = true;
      publisher.get();
      const auto start = Clock::now();
      client.reset();  // a frame's rest still waits for room
      EXPECT_TRUE(weak.expired());
      // Held by the stalled write it would never return; the bound leaves room for a loaded machine.
      EXPECT_LT(msSince(start), 5000);
    } else {
      const auto start = Clock::now();
      EXPECT_EQ(client->disconnect(), 0);
      EXPECT_LT(msSince(start), 5000);
      stop = true;
      publisher.get();
      EXPECT_EQ(client->publish(1, [](OutputBuilder& b) { b.push(1); }), -1);
    }
  }
}

}  // namespace
}  // namespace zarn::testing
