#pragma once
// One connection to the controller's RPC port carrying SOF frames. It has no thread: each
// exchange runs inside Send, in the caller's thread, one at a time. Replies to earlier,
// timed-out requests wait in the socket and are skipped by their id.
//
// Locks, in the order taken: mutex_ (exchanges and connection changes; a second caller of
// Send waits at most 100 ms; the owning thread re-enters it), then sockMutex_ (a short lock
// around the descriptor, the flags' changes and the shutdown with which disconnect wakes a
// running exchange from another thread), then connectWaker_'s lock (a connect in progress,
// which disconnect wakes the same way), then handlersMutex_ and lastRequestMutex_.
// The log and event handlers are called outside every lock: lines written under a lock are
// held (LogHold) and delivered once it is released.
//
// In a process other than the one that made it (a forked child) the connection is inert
// (OwnerProcess): RpcClient's entries answer before calling here, Send refuses before its
// lock (the door of the interface objects' calls), and destruction leaves the shared socket
// to its maker. In the maker, every close shuts the socket down first, so the controller sees
// the end whatever copies of the descriptor a child holds.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "connector_asio/connector.h"
#include "rpc/frame.h"
#include "process/owner_process.h"
#include "transport/stream_socket.h"
#include "transport/timed_lock.h"

namespace zarn {
namespace kivo_sdk {

class ConnectorAsio : public Connector {
 public:
  // Largest reply payload accepted from the controller (8 MiB). A longer reply fails its call
  // with -7 naming the limit; its bytes are read past within the call's time-out, so the next
  // call finds the connection as usual.
  static constexpr size_t kMaxReplyBytes = 8u << 20;
  // Local stream socket used when connect is given this path and port 0.
  static constexpr const char* kDefaultLocalSocket = "/run/zarn/rpc.socket";
  // Buffers grown beyond this by one exchange are released when it ends.
  static constexpr size_t kKeptBufferBytes = 1u << 20;
  // Size of the receive buffer every read goes to.
  static constexpr size_t kReceiveBufferBytes = 64u << 10;
  // Reply time-out of a new connection until setRequestTimeout changes it.
  static constexpr int kDefaultRequestTimeoutMs = 100;

  ConnectorAsio();
  ~ConnectorAsio() override;

  std::string Send(const std::string& request) override;
  void SendInto(const std::string& request, std::string& reply) override;
  void setLogHandler(const LogHandler& handler) override;
  int setEventHandler(const std::function<void(int)>& handler) override;
  // A TCP connection to ip:port, or, with port 0 and an absolute path, a local stream socket.
  int connect(const std::string& ip, int port) override;
  bool hasConnected() override;
  // 0 logged in; -1 not connected; the negative code of a failed login exchange, or -7
  // when refused.
  int login(const std::string& user, const std::string& password) override;
  bool hasLogined() override { return logined_; }
  int setRequestTimeout(int ms) override;
  int requestTimeoutMs() const { return timeoutMs_; }
  int logout() override;
  // Wakes a connect in progress (it ends with -8) or a running exchange (it ends with -7) at
  // once, then closes within the 100 ms lock wait.
  int disconnect() override;
  // Ends a connect in progress at once and refuses every later one (the owner is being
  // destroyed).
  void endConnects();
  void setSkipLoginCheck(bool skip) override { skipLoginCheck_ = skip; }
  LogHandler getLogHandler() override;

  // True in a process other than the one that made this connection object.
  bool inherited() const { return owner_.inherited(); }

  // Bytes the connection keeps allocated between exchanges (buffers' capacities).
  size_t retainedBufferBytes();

 private:
  enum class Drop { None, Dropped };

  void exchange(const std::string& request, std::string& reply, Drop& drop);
  void writeRequest(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point deadline,
                    bool& waited, Drop& drop);
  void dropCutShort(Drop& drop);
  [[noreturn]] void failTimedOut(std::chrono::steady_clock::time_point start);
  // -7 with replyResult_'s error; cutShort: a refused reply's rest did not arrive in time.
  [[noreturn]] void failRead(bool cutShort);
  // Time-out or end of stream: -6, or -7 when a refused reply was being read past.
  [[noreturn]] void failNoReply(std::chrono::steady_clock::time_point start);
  [[noreturn]] void failIo(int code, const char* text, const std::error_code& ec, Drop& drop);
  bool onReply(const char* payload, size_t len);  // true: skip it and keep reading
  void rememberRequestId(const std::string& request);
  bool replyIdDiffers(const char* payload, size_t len) const;
  void setLastRequest(const std::string& request);
  std::string requestText() const;  // the current request as it may appear in texts
  std::string lastRequestCopy();
  void releaseLargeBuffers();
  // Closes the descriptor and clears the flags; with sockMutex_ held.
  std::error_code dropLocked();
  // "RPC client disconnected." and the event handler; called without locks.
  void reportDropped();
  void notifyDropped();

  const OwnerProcess owner_;
  TimedLock mutex_;
  std::mutex sockMutex_;
  ConnectWaker connectWaker_;  // the connect in progress; its lock is taken after sockMutex_
  int fd_ = -1;
  bool tcp_ = false;        // TCP options apply (not on a local stream socket)
  bool closing_ = false;    // disconnect shut the socket down to wake the exchange (sockMutex_)
  int appliedTimeoutMs_ = -1;  // receive time-out set on fd_ (mutex_)
  FrameParser parser_;
  FrameCallback onFrame_;
  std::vector<char> buffer_;

  std::mutex handlersMutex_;
  LogHandler logHandler_;
  std::function<void(int)> eventHandler_;

  std::mutex lastRequestMutex_;
  std::string lastRequest_;  // bounded copy for the busy text; login messages are redacted

  // State of the current exchange (guarded by mutex_).
  const std::string* currentRequest_ = nullptr;  // the request of the running exchange
  std::vector<char> frame_;      // its frame, reused from exchange to exchange
  std::string requestId_;        // id of a JSON request
  bool requestIsJson_ = false;
  const char* requestControl_ = nullptr;  // "__login__" or "__enable_server_logging__" for control requests
  std::atomic<bool> loginFailed_{false};
  std::string* reply_ = nullptr;  // where the accepted reply goes
  std::optional<std::error_code> replyResult_;
  uint32_t oversizeLength_ = 0;  // declared length of a refused reply

  std::atomic<bool> connected_{false};
  std::atomic<bool> logined_{false};
  std::atomic<bool> skipLoginCheck_{false};
  std::atomic<int> timeoutMs_{kDefaultRequestTimeoutMs};
};

}  // namespace kivo_sdk
}  // namespace zarn
