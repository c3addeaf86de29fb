#pragma once
// The RTDE transport over TCP: the stream, its connect information, the receive thread
// "rtde" that runs the stream's reads, heartbeat and receive-rate check while logged in,
// and the channel layer (recipes on channel 100, channel-id pools, topics, subscriptions,
// publishing).
//
// Threads and locks:
// - Only the receive thread runs the I/O context, so every read completion, message
//   handler, subscription callback and timer handler runs on it.
// - connMutex_ (recursive) serialises connect, disconnect, setTopic and publish.
// - writeGate_ serialises writes (publish, heartbeat); a socket is closed only with it
//   held, so a writer's descriptor stays valid for the write.
// - StreamThread's sockMutex_ guards the connection object and every call on its socket.
// - stateMutex_ guards maps, pools, subscriptions, counts and the connection callback for
//   short sections only; user callbacks are copied under it and called outside it.
// Writes are synchronous and bounded, so no thread ever waits for a completion that only
// the receive thread could run.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include "connector_rtde_tcp/channel_pool.h"
#include "rpc/frame.h"
#include "transport/stream_thread.h"
#include "transport/stream_timing.h"
#include "zarn/kivo_sdk/rtde_client.h"

namespace zarn {
namespace rtde {

using kivo_sdk::InputParser;
using kivo_sdk::OutputBuilder;
using SubscribeCallback = kivo_sdk::RtdeClient::SubscribeCallback;
using PublishCallback = kivo_sdk::RtdeClient::PublishCallback;

// Largest frame payload accepted from the peer; longer frames are dropped.
constexpr size_t kMaxFramePayload = 1u << 20;
// Largest connect information accepted.
constexpr size_t kMaxConnectInfo = 1u << 20;

// Messages a channel should receive in `windowSeconds`: ceil(frequency × window × 0.8),
// or 0 for a topic whose one segment ends with "_message" (sent only when there is news)
// and for a channel without recipe.
double expectedMessages(const common_interface::RtdeRecipe* recipe, double windowSeconds);

// A mutex whose lock can wait with a deadline (std::timed_mutex's deadline lock is not
// understood by the thread sanitizer of the toolchain).
class WriteGate {
 public:
  void lock() {
    std::unique_lock<std::mutex> l(m_);
    free_.wait(l, [this] { return !busy_; });
    busy_ = true;
  }
  bool try_lock() {
    std::lock_guard<std::mutex> l(m_);
    if (busy_) return false;
    busy_ = true;
    return true;
  }
  template <typename TimePoint>
  bool try_lock_until(const TimePoint& deadline) {
    std::unique_lock<std::mutex> l(m_);
    if (!free_.wait_until(l, deadline, [this] { return !busy_; })) return false;
    busy_ = true;
    return true;
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> l(m_);
      busy_ = false;
    }
    free_.notify_one();
  }

 private:
  std::mutex m_;
  std::condition_variable free_;
  bool busy_ = false;
};

class ConnectorRtdeTcp : public StreamThread {
 public:
  // Builds the connection and starts its receive thread.
  static std::shared_ptr<ConnectorRtdeTcp> create();

  // Logs out, disconnects and stops the receive thread: joins it, or, when called on it
  // (the last owner let go inside a callback), lets it finish on its own.
  void shutdown();

  using StreamThread::setLogHandler;

  int connect(const std::string& ip, int port);
  int disconnect();
  bool hasConnected() const { return connected_; }
  bool hasConnected1(std::function<void(bool)> callback);
  int login();
  int logout();
  bool hasLogined() const { return logined_; }

  int getProtocolVersion();
  std::map<std::string, int> getInputMaps();
  std::map<std::string, int> getOutputMaps();

  int setTopic(bool toServer, const std::vector<std::string>& names, double frequency, int channel);
  int removeTopic(bool toServer, int channel);
  std::unordered_map<int, common_interface::RtdeRecipe> getRegisteredInputRecipe();
  std::unordered_map<int, common_interface::RtdeRecipe> getRegisteredOutputRecipe();
  int subscribe(int channel, SubscribeCallback callback);
  int publish(int channel, const PublishCallback& callback);

  // Handles one received payload as the receive thread does: decode, dispatch to the
  // channel's subscription, count. Errors are logged; returns 0, or -1 after an error.
  int handlePayload(const char* data, size_t len);
  // One receive-rate check: warns about channels below their expected count, zeroes counts.
  void checkReceiveRate();

 private:
  struct Conn;

  ConnectorRtdeTcp();
  void onThreadStart() override;
  void startRead() override;
  void onRead(const std::shared_ptr<StreamConn>& conn, const asio::error_code& ec, size_t n) override;
  int onFrame(const char* data, size_t len);
  void armHeartbeat();
  void armRateCheck();
  void sendHeartbeat();
  int sendMessage(const nlohmann::json& message);
  // Ends the connection; with `expected`, only when that is still the current one.
  int disconnectFrom(const StreamConn* expected);
  void resetChannels();

  const StreamTimings timings_;
  asio::steady_timer heartbeatTimer_;
  asio::steady_timer rateTimer_;

  std::recursive_mutex connMutex_;
  WriteGate writeGate_;

  std::atomic<bool> shutDown_{false};
  std::atomic<int> idleTicks_{0};
  std::atomic<int> readErrors_{0};

  // Channel state, guarded by stateMutex_.
  std::mutex stateMutex_;
  std::function<void(bool)> connectionCallback_;  // kept by hasConnected1; nothing calls it
  int version_ = -1;
  std::map<std::string, int> inputMap_, outputMap_;
  std::unordered_map<int, common_interface::RtdeRecipe> inputRecipes_, outputRecipes_;
  ChannelPool inputPool_, outputPool_;
  std::unordered_map<int, SubscribeCallback> subscriptions_;
  std::unordered_map<int, int> receiveCounts_;
};

}  // namespace rtde
}  // namespace zarn
