#pragma once
// One connection to the controller's RPC port carrying SOF frames. It has no thread: each
// exchange runs inside Send, in the caller's thread, one at a time. Replies to earlier,
// timed-out requests wait in the socket and are skipped by their id.

#include <array>
#include <chrono>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include <asio.hpp>

#include "connector_asio/connector.h"
#include "rpc/frame.h"

namespace zarn {
namespace kivo_sdk {

class ConnectorAsio : public Connector {
 public:
  // Largest reply payload accepted from the controller.
  static constexpr size_t kMaxReplyBytes = 8u << 20;
  // Local stream socket used when connect is given this path and port 0.
  static constexpr const char* kDefaultLocalSocket = "/run/zarn/rpc.socket";

  ConnectorAsio();
  ~ConnectorAsio() override;

  std::string Send(const std::string& request) override;
  void setLogHandler(const LogHandler& handler) override;
  int setEventHandler(const std::function<void(int)>& handler) override;
  // A TCP connection to ip:port, or, with port 0 and an absolute path, a local stream socket.
  int connect(const std::string& ip, int port) override;
  bool hasConnected() override;
  int login(const std::string& user, const std::string& password) override;
  bool hasLogined() override { return logined_; }
  int setRequestTimeout(int ms) override;
  int logout() override;
  int disconnect() override;
  void setSkipLoginCheck(bool skip) override { skipLoginCheck_ = skip; }
  LogHandler getLogHandler() override;

 private:
  using Socket = asio::generic::stream_protocol::socket;

  // Waits until the socket is ready for `events` (POLLIN or POLLOUT); false at the deadline.
  bool waitFor(short events, std::chrono::steady_clock::time_point deadline);
  bool onReply(const char* payload, size_t len);  // true: skip it and keep reading
  void setQuickAck();
  void rememberRequestId(const std::string& request);
  bool replyIdDiffers(const char* payload, size_t len) const;
  void setLastRequest(const std::string& request);
  std::string requestText() const;  // the current request as it may appear in texts
  std::string lastRequestCopy();
  std::error_code dropConnection();  // closes and drops the socket, clears the flags; with mutex_ held
  void notifyDropped();   // event handler, called without mutex_

  std::recursive_timed_mutex mutex_;  // serialises exchanges and connection changes
  std::shared_ptr<asio::io_context> io_;
  std::shared_ptr<Socket> socket_;
  FrameParser parser_;
  std::array<char, 10240> buffer_{};
  bool tcp_ = false;  // TCP options apply (not on a local stream socket)

  std::mutex handlersMutex_;
  LogHandler logHandler_;
  std::function<void(int)> eventHandler_;

  std::mutex lastRequestMutex_;
  std::string lastRequest_;  // for the busy text; login messages are redacted

  // State of the current exchange (guarded by mutex_).
  const std::string* currentRequest_ = nullptr;  // the request of the running exchange
  std::vector<char> frame_;      // its frame, reused from exchange to exchange
  std::string requestId_;        // id of a JSON request
  bool requestIsJson_ = false;
  std::string requestControl_;   // "__login__" or "__enable_server_logging__" for control requests
  bool loginFailed_ = false;
  std::string replyText_;
  std::optional<std::error_code> replyResult_;

  std::atomic<bool> connected_{false};
  std::atomic<bool> logined_{false};
  std::atomic<bool> skipLoginCheck_{false};
  std::atomic<int> timeoutMs_{100};
};

}  // namespace kivo_sdk
}  // namespace zarn
