#pragma once
// The RTDE transport over TCP: the stream, its connect information, the receive thread
// "rtde" that runs the stream's reads, heartbeat and receive-rate check while logged in,
// and the channel layer (recipes on channel 100, topics, subscriptions, publishing) over
// the socket-free ChannelTable.
//
// Threads and locks, in the order taken:
// - connMutex_ serialises connect, disconnect and login's wake-up; the thread holding it may
//   take it again (a call made by an interrupt check inside connect's wait).
// - writeGate_ serialises writes (publish, heartbeat, the flush of a frame's rest) and
//   guards unsent_; a socket is closed only with it held, so a writer's descriptor stays
//   valid. Every holder writes with a deadline of at most the publish bound (100 ms), so
//   no call waits behind a blocked write for longer.
// - StreamThread's sockMutex_ guards the connection object and every call on its socket.
// - The table's own mutex and callbackMutex_ are held for short sections only; user
//   callbacks are copied under them and called outside every lock.
// Log lines are written outside these locks, or held under connMutex_ (LogAfterLock) and
// delivered once it is released, so a log handler may call back into the client.
// Only the receive thread runs the I/O context, so every read completion, message handler,
// subscription callback, timer handler and flush runs on it.

#include <atomic>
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

#include "connector_rtde_tcp/channel_table.h"
#include "rpc/frame.h"
#include "transport/stream_thread.h"
#include "transport/stream_timing.h"
#include "transport/timed_lock.h"
#include "zarn/kivo_sdk/rtde_client.h"

namespace zarn {
namespace rtde {

using kivo_sdk::InputParser;
using kivo_sdk::OutputBuilder;
using PublishCallback = kivo_sdk::RtdeClient::PublishCallback;

// Largest frame payload accepted from the peer; longer frames are dropped.
constexpr size_t kMaxFramePayload = 1u << 20;
// Largest connect information accepted.
constexpr size_t kMaxConnectInfo = 1u << 20;

class ConnectorRtdeTcp : public StreamThread {
 public:
  // Builds the connection and starts its receive thread.
  static std::shared_ptr<ConnectorRtdeTcp> create();

  // Logs out, disconnects and stops the receive thread: joins it, or, when called on it
  // (the last owner let go inside a callback) or within a StopWithoutJoin scope, lets it
  // finish on its own. In a process that did not make it, does nothing: the thread's
  // reference keeps the connector there for good.
  void shutdown();

  using StreamThread::setLogHandler;

  int connect(const std::string& ip, int port);
  int disconnect();
  bool hasConnected() const { return connected_; }
  // Keeps `callback`, called once with false when an established connection ends (lost,
  // closed by the peer or disconnected; not when the client is destroyed), outside every
  // lock, on the thread that noticed. Returns the connected flag.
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
  // Logs and encodes `message`; false (logged) when it does not fit one frame, so that
  // nothing can be sent.
  bool encodeForFrame(const nlohmann::json& message, std::vector<uint8_t>& payload);
  // Writes one encoded message within the publish bound; 0 or -1.
  int sendPayload(const std::vector<uint8_t>& payload);
  int sendMessage(const nlohmann::json& message);
  // With writeGate_ held: hands the rest of a frame to the receive thread, which writes it
  // as the socket takes it.
  void handOffLocked(const std::shared_ptr<StreamConn>& conn, const char* rest, size_t len);
  void flushUnsent(const std::shared_ptr<StreamConn>& conn, const asio::error_code& ec);
  // The current open connection, or null (takes sockMutex_).
  std::shared_ptr<StreamConn> currentConn();
  // Ends the connection; with `expected`, only when that is still the current one. The
  // connection callback learns of it once, outside every lock.
  int disconnectFrom(const StreamConn* expected);
  void reportConnection(bool connected);

  const StreamTimings timings_;
  asio::steady_timer heartbeatTimer_;
  asio::steady_timer rateTimer_;

  TimedLock connMutex_;
  TimedLock writeGate_;
  std::string unsent_;  // rest of a frame the receive thread still writes (writeGate_)

  std::atomic<bool> shutDown_{false};
  std::atomic<int> idleTicks_{0};
  std::atomic<int> readErrors_{0};

  ChannelTable table_;
  std::mutex callbackMutex_;
  std::function<void(bool)> connectionCallback_;  // kept by hasConnected1
};

}  // namespace rtde
}  // namespace zarn
