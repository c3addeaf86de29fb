#pragma once
// Real-time data exchange (RTDE) client: named real-time values streamed between the
// controller and the program. Output topics (controller to client) are announced with
// setTopic and delivered to subscribe callbacks; input topics are announced with setTopic
// and sent with publish.
//
// Calling order: connect, login, setTopic (+ subscribe or publish per topic), logout,
// disconnect. A disconnect forgets every topic, recipe and subscription; set them again
// after the next connect. Failures are return codes and log lines, not exceptions, except
// that connect throws std::system_error for a value that names no endpoint (below) and an
// exception derived from std::exception for connect information that is not the expected
// object. Where a pop below "throws", it throws an exception derived from std::exception
// (its what() names the kinds that did not match); catch std::exception.
//
// Fork: a client made in another process (inherited by a forked child) is inert there:
// every method answers at once without taking a lock (whatever the parent's other threads
// were doing at the fork) and never reads or writes the shared socket; it reports itself not
// connected, refuses to connect (-1), login, setTopic and publish, and
// dropping or destroying it, or the child's exit, never shuts down or closes the shared
// connection, touches the parent's event set or joins a thread the child does not have; the
// parent goes on as if nothing happened. Clients the child makes itself work as usual,
// globals included.
// In the parent, disconnect and destruction end the connection for the controller at once,
// whatever copies children hold. A callback that forks: should the child return from it
// into the library, the child ends there with status 0 (it has no other thread), leaving the
// parent's stream alone.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "zarn/common_interface/type_def.h"
#include "zarn/log.h"
#include "zarn/export.h"

namespace zarn {
namespace kivo_sdk {

using common_interface::JointStateType;
using common_interface::RobotModeType;
using common_interface::RobotMsg;
using common_interface::RtdeRecipe;
using common_interface::RuntimeState;
using common_interface::SafetyModeType;

// Reads the values of one received message in recipe order. Handed to subscription
// callbacks; copies share the same message and read position. Each pop takes the next
// value; at the end of the message it returns the value noted and does not advance.
// A parser used after its callback returned behaves as if at the end of the message.
class ZARN_API InputParser {
 public:
  struct State;  // internal
  InputParser();  // an empty message
  explicit InputParser(std::shared_ptr<State> state);

  // A number (an integer keeps its low 32 bits, a float is truncated toward zero) or a
  // boolean. Anything else, or a float that does not fit, throws. End: 0.
  int popInt32();
  // A number (an integer keeps its low 64 bits, a float is truncated toward zero); a
  // boolean or anything else throws. End: 0.
  int64_t popInt64();
  // A number (an integer of any size, -2^64 to 2^64 - 1, as its nearest double); anything
  // else gives NaN. End: 0.0.
  double popDouble();
  // popInt32 truncated to 8 bits. End: 0.
  char popChar();
  // An array of numbers (non-numbers give NaN); not an array gives an empty list.
  std::vector<double> popVectorDouble();
  // An array of joint-state names; not an array throws. End: empty.
  std::vector<JointStateType> popVectorJointStateType();
  // A mode name; an unknown name gives NoController. End: Disconnected.
  RobotModeType popRobotModeType();
  // A mode name; an unknown name gives Undefined. End: Undefined.
  SafetyModeType popSafetyModeType();
  // A state name; an unknown name gives Running. End: Running.
  RuntimeState popRuntimeState();
  // An array of controller messages; not an array throws. End: empty.
  std::vector<RobotMsg> popRobotMsgVector();

 private:
  std::shared_ptr<State> d_;
};

// Appends the values of one message being published, in recipe order. Handed to publish
// callbacks; copies share the same message. Each push returns the builder so pushes chain.
// Pushing after the callback returned throws std::logic_error.
class ZARN_API OutputBuilder {
 public:
  struct State;  // internal
  explicit OutputBuilder(std::shared_ptr<State> state);

  OutputBuilder& push(int value);
  OutputBuilder& push(double value);
  OutputBuilder& push(const std::vector<double>& values);
  OutputBuilder& push(const std::string& text);
  OutputBuilder& push(char c);  // sent as the unsigned 8-bit code 0..255
  OutputBuilder& push(const RtdeRecipe& recipe);

 private:
  std::shared_ptr<State> d_;
};

class ZARN_API RtdeClient {
 public:
  using SubscribeCallback = std::function<void(InputParser&)>;
  using PublishCallback = std::function<void(OutputBuilder&)>;

  // Starts the receive thread "rtde"; it idles until login.
  RtdeClient();
  // Logs out, disconnects and stops the receive thread, waiting for a callback running on
  // it to return (the callback may use objects its owner destroys right after the client),
  // so a callback that waits for the thread that destroys its client never returns. Called
  // on the receive thread itself (the last owner let go in a callback), it returns at once
  // and the thread ends after that callback.
  ~RtdeClient();
  RtdeClient(const RtdeClient&) = delete;
  RtdeClient& operator=(const RtdeClient&) = delete;

  // Log lines of this client go to `handler` instead of the process-wide handler.
  // An empty handler is ignored. The handler runs on the thread that logs (the caller's,
  // or the receive thread "rtde"), outside every lock of the client: it may call any method
  // of this client except its destructor. An exception it throws is dropped. While it
  // runs, that thread waits (on the receive thread: the stream waits).
  // Lines logged while the destructor runs (it disconnects and logs as disconnect does)
  // reach the handler too, on the destroying thread: a handler must not reach this client
  // through an owner that is being reset or destroyed (a unique_ptr in reset(), a
  // shared_ptr whose last copy goes), which is already empty or half gone then. A handler
  // replaced here is destroyed after the client's lock is released: its destructor may call
  // this client.
  void setLogHandler(LogHandler handler);

  // Connection. connect: 0 connected, 1 already connected, -1 the connection or the
  // connect information failed; it waits at most 5 s for the connection to be made (an
  // address that does not answer: -1, logged as timed out) and then at most 5 s for the
  // connect information. `ip` is an IPv4 literal. A value that names no endpoint throws
  // std::system_error with code std::errc::invalid_argument and a text naming the value,
  // before anything is sent: an address text that is not an IP literal, one with a NUL
  // character inside, a port outside 0..65535 (checked first, even when connected).
  // disconnect from another thread, the destructor and so exit() end a connect in progress
  // at once (it returns -1). A connect to a port of this machine where nothing listens, which
  // the system may give that same port and so connect to itself, is refused as such (-1).
  // Descriptors 0, 1 and 2: the client's descriptors (its socket, and the event set, timer and
  // wake-up of its receive thread) never take one, even when the program closed them. Another
  // thread may close and refill them at any time (close, then open or dup2, as a daemon does)
  // while clients are made, connect, work and are destroyed: no call and no destructor hangs,
  // and connect does not throw for it. What such a program may see: connect failing (-1,
  // logged) should that thread take the slot from each of 1000 sockets in a row, or from each of
  // 1000 sets of the receive thread's descriptors as the client was made; a descriptor that
  // thread opens right after its close numbered above 2, the slot left closed (the client held
  // it for that instant); and, within a few instructions, the file it put there at that instant
  // closed again (or, as the client is made, sent 8 bytes of its wake-up). A dup2 onto 0, 1 or
  // 2 without a close before it leaves no such instant.
  // disconnect: 0, or -1 when cancelling the socket failed.
  int connect(const std::string& ip, int port);
  int disconnect();
  bool hasConnected();
  // Keeps `callback` and returns hasConnected(). The callback is called once with false
  // when an established connection ends (lost, closed by the controller, or disconnected;
  // not when the client is destroyed), outside every lock of the client, on the thread that
  // noticed (the receive thread "rtde" for a lost connection); an exception it throws is
  // logged.
  bool hasConnected1(std::function<void(bool)> callback);

  // Streaming. The stream carries no credentials: login ignores both texts and starts the
  // receive thread (0; -1 when not connected or the thread did not start within 1 s).
  int login(const std::string& user, const std::string& password);
  int logout();
  bool hasLogined();

  // Connect information: protocol version (-1 before connect) and the value names the
  // controller accepts (input) and offers (output), name to id.
  int getProtocolVersion();
  std::map<std::string, int> getInputMaps();
  std::map<std::string, int> getOutputMaps();

  // Topics. setTopic announces the values `names` at `frequency` messages per second (the
  // names are the keys of getOutputMaps() for an output topic, of getInputMaps() for an input
  // topic, such as "R1_actual_q"); to_server true for an input topic (published by the
  // client), false for an output topic (sent by the controller). Returns the channel id (`channel` when it is free, else the
  // next free id, 99 downwards), -1 when not connected or logged in, a name is unknown, the
  // frequency is NaN or infinite, the announcement does not fit one frame (65535 bytes of CBOR) or its
  // write failed, -2 when no channel id is left. A refusal before anything is sent (the
  // frequency, the frame size) keeps no channel id and no recipe; after a failed write the
  // id and the recipe stay registered (removeTopic frees them). removeTopic withdraws a
  // topic: 0, or 1 when not connected or logged in.
  int setTopic(bool to_server, const std::vector<std::string>& names, double frequency, int channel);
  int removeTopic(bool to_server, int channel);
  std::unordered_map<int, RtdeRecipe> getRegisteredInputRecipe();
  std::unordered_map<int, RtdeRecipe> getRegisteredOutputRecipe();

  // Calls `callback` on the receive thread for every message of output channel `channel`
  // (replacing an earlier callback). Returns 0. An empty callback does not stop the topic:
  // its messages go on arriving and each logs an Error; removeTopic stops it.
  int subscribe(int channel, SubscribeCallback callback);
  // Builds one message of input channel `channel` with `callback` (called in this thread)
  // and sends it, waiting at most 100 ms for the write. 0 written; -1 otherwise ("RTDE send
  // TIMEOUT" when the controller does not take the bytes in time: a message already begun
  // is finished in the background, so the stream and the topics stay).
  int publish(int channel, PublishCallback callback);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

using RtdeClientPtr = std::shared_ptr<RtdeClient>;

}  // namespace kivo_sdk
}  // namespace zarn
