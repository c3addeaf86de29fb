#pragma once
// The script transport over TCP: the stream, the receive thread "kivo_script_tcp" that
// reads events while logged in, and bounded blocking sends. A send's wait for room and the
// read of a script file are interruptible (transport/wait_interrupt.h); a write cut short
// drops the connection. connectWaker_ registers the socket of a send in progress as it does
// a connect's, so disconnect and shutdown end either at once.
//
// Locks: mutex_ serialises connect, disconnect and the sends (a socket is closed only with
// it held, so a sender's descriptor stays valid), taken before StreamThread's sockMutex_; the
// thread holding it may take it again (a call made by an interrupt check inside connect).
// hasConnected only tries mutex_: while another thread holds it (a send may for its whole
// bound) it peeks at the connection under sockMutex_ alone and closes nothing. connect answers
// an open connection the same way before it takes mutex_. login marks the thread under
// sockMutex_ (taken before StreamThread's wakeMutex_), not mutex_. Wherever a connection ends,
// the connected and logined flags are cleared together under sockMutex_, so every end leaves
// the client logged out. callbackMutex_ guards the callbacks, which are copied under it and called
// outside every lock; it is a leaf, also taken with mutex_ held.
// Log lines written under mutex_ or sockMutex_ are held and delivered once the lock is
// released (LogAfterLock), so a log handler may call back into the client.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include "connector_script_tcp/connector_script.h"
#include "transport/stream_thread.h"
#include "transport/stream_timing.h"
#include "transport/timed_lock.h"

namespace zarn {
namespace script {

// Most text kept of an event whose terminator has not arrived.
constexpr size_t kMaxPendingEvent = 4u << 20;
// Largest script file sendFile reads (16 MiB).
constexpr size_t kMaxScriptFileSize = 16u << 20;
// Pieces of one received text that may fail before the rest of the text is dropped (a text of
// run-together objects is cut into pieces, each handled and logged on failure: not JSON, a
// field missing or of the wrong type, an event of another kind, a callback that threw).
constexpr size_t kMaxFailedPieces = 100;

class ConnectorScriptTcp : public ConnectorScript, public StreamThread {
 public:
  // Builds the connector and starts its receive thread.
  static std::shared_ptr<ConnectorScriptTcp> create();

  // Drops the callbacks, closes the connection and stops the receive thread: joins it, or,
  // when called on it or within a StopWithoutJoin scope, lets it finish on its own.
  void shutdown();

  void setLogHandler(LogHandler handler) override { StreamThread::setLogHandler(std::move(handler)); }
  int connect(const std::string& ip, int port) override;
  bool hasConnected() override;
  int login(const std::string& user, const std::string& password) override;
  bool hasLogined() override { return logined_; }
  int logout() override;
  int disconnect() override;
  int sendFile(const std::string& path) override;
  int sendString(const std::string& script) override;
  int send(const std::string& name, const ScriptClient::ScriptBodyCallback& body) override;
  int subscribeVariableUpdate(ScriptClient::VariableUpdateCallback callback) override;
  int subscribeScriptError(ScriptClient::ScriptErrorCallback callback) override;
  int subscribeScriptError2(ScriptClient::ScriptError2Callback callback) override;
  int setConnectionLostCallback(std::function<void(int)> callback) override;

  // Handles one event text as the receive thread does. With `from`, stops as soon as that
  // connection is no longer the current one (a disconnect ends the handling of its text).
  void handleEventText(const std::string& text, const StreamConn* from = nullptr);

 private:
  struct Conn;
  // Which connection a send was called on: the serial of the connect that made it, 0 for none.
  using ConnToken = uint64_t;
  // What handling one event text came to: Unknown is an object of another event kind, which
  // is ignored; Failed a field missing or of the wrong type, or a callback that threw.
  enum class Outcome { Handled, NotJson, Failed, Unknown };

  ConnectorScriptTcp();
  void startRead() override;
  void onRead(const std::shared_ptr<StreamConn>& conn, const asio::error_code& ec, size_t n) override;
  // Handles one event text; for anything but Handled, `why` tells the cause.
  Outcome handleMessage(const std::string& text, std::string& why);
  void logFailure(const std::string& piece, Outcome outcome, const std::string& why);
  // Calls the event's callback; false for an object that is not an event this client handles.
  bool dispatch(const nlohmann::json& event);
  bool probeLocked(bool& lost);
  // Whether the current connection is open and its peer has not ended it: a peek under
  // sockMutex_ that closes nothing, for callers that do not hold mutex_.
  bool peekOpen();
  // Whether `conn` is still the current, open connection (takes sockMutex_).
  bool isCurrent(const StreamConn* conn);
  // Ends the connection; with `expected`, only when that is still the current one. With
  // `held`, releases connectWaker_'s hold once the lock is taken. `ended` is set when this
  // call ended the connection.
  int disconnectFrom(const StreamConn* expected, bool held = false, bool* ended = nullptr);
  // The current, open connection's token (takes sockMutex_).
  ConnToken currentConn();
  // Writes `text` and the terminator on the connection `calledOn`; -1 when that one has ended.
  int sendText(ConnToken calledOn, const std::string& text, const char* notLogined, bool reportLoss);
  // The connection-lost callback, copied under mutex_ by whoever ends the connection, so that a
  // loss is reported once, also when the destructor ends a send; called outside every lock.
  std::function<void(int)> lostCallback();
  void reportLost(const std::function<void(int)>& callback);

  const StreamTimings timings_;

  TimedLock mutex_;
  uint64_t connects_ = 0;  // guarded by mutex_: the serial of the last connect

  std::atomic<bool> shutDown_{false};

  std::mutex callbackMutex_;
  ScriptClient::VariableUpdateCallback variableUpdate_;
  ScriptClient::ScriptErrorCallback scriptError_;
  ScriptClient::ScriptError2Callback scriptError2_;
  std::function<void(int)> connectionLost_;
};

}  // namespace script
}  // namespace zarn
