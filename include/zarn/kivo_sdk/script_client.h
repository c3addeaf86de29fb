#pragma once
// Script client: sends robot-script texts to the controller's script port and reports the
// script runtime's events (variable updates and script errors) to callbacks, which run on
// the client's receive thread "kivo_script_tcp".
//
// Calling order: subscribe the callbacks, connect, login, send texts, logout, disconnect.
// Results: 0 success, -1 failure, 1 for connect when already connected. Callbacks survive
// a disconnect.
//
// Fork: a client made in another process (inherited by a forked child) is inert there:
// every method answers at once without taking a lock (whatever the parent's other threads
// were doing at the fork) and never reads or writes the shared socket;
// it reports itself not connected, refuses to connect (-1), login and sends, and dropping or destroying it,
// or the child's exit, never shuts down or closes the shared connection, touches the
// parent's event set or joins a thread the child does not have; the parent goes on as if
// nothing happened. Clients the child makes itself work as usual, globals included.
// In the parent, disconnect and destruction end the connection for the controller at once,
// whatever copies children hold. A callback that forks: should the child return from it
// into the library, the child ends there with status 0 (it has no other thread), leaving the
// parent's stream alone.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "zarn/log.h"
#include "zarn/export.h"

namespace zarn {
namespace kivo_sdk {

// Writes the body of a script for ScriptClient::send. Each operation returns the writer so
// calls chain. The writer is valid only during the send callback.
class ZARN_API ScriptWriter {
 public:
  virtual ~ScriptWriter() = default;
  // The text and a line feed.
  virtual ScriptWriter& append(const std::string& text) = 0;
  // Exactly `count` characters of `text` (nothing for a null pointer).
  virtual ScriptWriter& append(const char* text, size_t count) = 0;

  // Placeholders of the script vocabulary; they write nothing.
  virtual ScriptWriter& moveJoint() = 0;
  virtual ScriptWriter& moveLine() = 0;
  virtual ScriptWriter& ifCondition() = 0;
  virtual ScriptWriter& elseCondition() = 0;
  virtual ScriptWriter& elseIfCondition() = 0;
  virtual ScriptWriter& whileCondition() = 0;

  // "end" and a line feed.
  virtual ScriptWriter& end() = 0;
};

class ZARN_API ScriptClient {
 public:
  // A variable of the running script changed: its name and its value as script text
  // (nil, true, 1.5, "text", {1,2}, {a = 1}).
  using VariableUpdateCallback = std::function<void(const std::string& name, const std::string& value)>;
  // A script error: its data as compact JSON text.
  using ScriptErrorCallback = std::function<void(const std::string& data)>;
  // A script error with its traceback as compact JSON text (empty when the controller sent none).
  using ScriptError2Callback = std::function<void(const std::string& data, const std::string& traceback)>;
  // Writes a script body; the result is not used.
  using ScriptBodyCallback = std::function<int(ScriptWriter& writer)>;

  // Starts the receive thread "kivo_script_tcp"; it idles until login.
  ScriptClient();
  // Drops the callbacks, disconnects and stops the receive thread, waiting for a callback
  // running on it to return (the callback may use objects its owner destroys right after
  // the client), so a callback that waits for the thread that destroys its client never
  // returns. Called on the receive thread itself (the last owner let go in a callback), it
  // returns at once and the thread ends after that callback.
  ~ScriptClient();
  ScriptClient(const ScriptClient&) = delete;
  ScriptClient& operator=(const ScriptClient&) = delete;

  // Log lines of this client go to `handler` instead of the process-wide handler (an empty
  // handler is ignored). The handler runs on the thread that logs (the caller's, or the
  // receive thread "kivo_script_tcp"), outside every lock of the client: it may call any
  // method of this client except its destructor. An exception it throws is dropped.
  // Lines logged while the destructor runs (it disconnects and logs as disconnect does)
  // reach the handler too, on the destroying thread: a handler must not reach this client
  // through an owner that is being reset or destroyed (a unique_ptr in reset(), a
  // shared_ptr whose last copy goes), which is already empty or half gone then. A handler
  // replaced here is destroyed after the client's lock is released: its destructor may call
  // this client.
  void setLogHandler(LogHandler handler);

  // Connection. `ip` is an IPv4 literal. A value that names no endpoint throws
  // std::system_error with code std::errc::invalid_argument and a text naming the value,
  // before anything is sent: an address text that is not an IP literal, one with a NUL
  // character inside, a port outside 0..65535 (checked first, even when connected).
  // A connect to a port of this machine where nothing listens, which the system may give that
  // same port and so connect to itself, is refused as such (-1).
  // Descriptors 0, 1 and 2: the client's descriptors (its socket, the file sendFile reads, and
  // the event set, timer and wake-up of its receive thread) never take one, even when the
  // program closed them: nothing printed there reaches the controller, and sendFile reads the
  // file its path names. Another thread may close and refill them at any time (close, then open
  // or dup2, as a daemon does) while clients are made, connect, work and are destroyed: no call
  // and no destructor hangs, and connect does not throw for it. What such a program may see:
  // connect (or sendFile) failing (-1, logged) should that thread take the slot from each of
  // 1000 sockets (files) in a row, or from each of 1000 sets of the receive thread's descriptors
  // as the client was made; a descriptor that thread opens right after its close numbered above
  // 2, the slot left closed (the client held it for that instant); and, within a few
  // instructions, the file it put there at that instant closed again (or, as the client is
  // made, sent 8 bytes of its wake-up). A dup2 onto 0, 1 or 2 without a close before it leaves
  // no such instant.
  // connect waits at most 5 s for the connection to be made (an address that does not
  // answer: -1, logged as timed out); disconnect from another thread, the destructor and so
  // exit() end a connect in progress at once (it returns -1).
  // hasConnected also notices a connection the controller has closed. After disconnect no
  // event of the old connection reaches a callback, beyond one whose callback runs already.
  // hasConnected and hasLogined answer at once, whatever another thread's send is doing:
  // while a send waits for room, hasConnected looks at the connection without waiting for it
  // (a loss seen there is ended by that send). connect answers 1 at once for an open
  // connection; one that must make a new connection while another thread's send or connect
  // is in progress waits for that call to end (at most its bound: 10 s, 5 s). login does
  // not wait for a send.
  // Every way a connection ends (disconnect, a send that fails or is ended, the controller
  // closing or resetting it, a loss hasConnected finds) leaves the client as disconnect
  // does: not connected and not logged in, so after a reconnect sends need a login again.
  int connect(const std::string& ip, int port);
  bool hasConnected();
  int disconnect();

  // The script channel carries no credentials: login ignores both texts and starts the
  // receive thread (-1 when not connected or the thread did not start within 1 s).
  int login(const std::string& user, const std::string& password);
  bool hasLogined();
  int logout();

  // Sending. A script is sent followed by "\r\n\r\n", which ends it; a text that holds
  // "\r\n\r\n" anywhere but at its end is refused. A send waits at most 10 s for the
  // controller to take the text, and drops the connection (-1) when it does not; disconnect
  // from another thread, the destructor and so exit() end a send in progress at once (-1, the
  // connection dropped). A send belongs to the connection current when it was called: when
  // that one has ended by the time the send may write (it waited behind another send, or its
  // body was still being written), it returns -1 and writes nothing, also after a reconnect.
  // A send to a connection whose end the controller has closed (also while the receive
  // thread still runs a callback, with the controller's last events not read yet) writes
  // nothing and returns -1, the connection dropped as above.
  // sendFile sends a file's content: only a regular file of at most 16 MiB (16777216
  // bytes) is read; anything else (missing, a directory, a FIFO, a device, a larger file)
  // returns -1 at once with a log line naming the path and the reason, and sends nothing.
  // send sends "def <name>() \n" + what `body` writes + "end\n".
  int sendFile(const std::string& path);
  int sendString(const std::string& script);
  int send(const std::string& name, ScriptBodyCallback body);

  // Event callbacks; each replaces the earlier one and returns 0. An error event goes to
  // the two-text callback when one is set, else to the one-text callback. A received text
  // that is not one event is cut where objects run together; after 100 pieces of one text
  // fail (not JSON, a field missing or of the wrong type, an event of another kind, a
  // callback that threw; each logged, an event of another kind at Debug level), its rest is
  // dropped with one log line.
  int subscribeVariableUpdate(VariableUpdateCallback callback);
  int subscribeScriptError(ScriptErrorCallback callback);
  int subscribeScriptError2(ScriptError2Callback callback);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

using ScriptClientPtr = std::shared_ptr<ScriptClient>;

}  // namespace kivo_sdk
}  // namespace zarn
