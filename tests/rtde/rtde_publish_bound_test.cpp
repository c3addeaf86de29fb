// Publishing to a controller that stops reading, with the library's default bounds: every
// publish returns within its 100 ms bound, the stream stays in step (the rest of a started
// frame follows once the peer reads again) and no call waits behind the blocked write.

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <asio.hpp>
#include <nlohmann/json.hpp>

#include "rpc/frame.h"
#include "rpc/peer_json.h"
#include "support/stream_test_support.h"
#include "zarn/kivo_sdk/rtde_client.h"

namespace zarn::testing {
namespace {

using kivo_sdk::OutputBuilder;
using kivo_sdk::RtdeClient;
using Clock = std::chrono::steady_clock;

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
    FrameParser parser({}, 1u << 20);
    std::array<char, 65536> buffer;
    for (;;) {
      const size_t n = socket.read_some(asio::buffer(buffer), ec);
      if (ec) break;
      const int r = parser.parse(buffer.data(), n, [this](char* p, unsigned long len, char) {
        const auto message = parsePeerCbor(reinterpret_cast<const uint8_t*>(p), len);
        std::lock_guard<std::mutex> lock(mutex_);
        ++frames_;
        if (message.size() == 2 && message[1] == kMarker) markerSeen_ = true;
        return 0;
      });
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (r < 0) ++junk_;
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

TEST(RtdePublishBound, AStalledPeerCostsAPublishAtMostItsBound) {
  StalledPeer peer;
  LogRecorder log;
  RtdeClient client;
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
