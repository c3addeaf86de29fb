#pragma once
// Simulated controller for the RPC channel: the peer that tests, the demo and the
// benchmarks talk to over real sockets.
//
// It listens on a loopback TCP port (and optionally a local stream socket), reads SOF
// frames, answers the login message, the interface-version query, the robot and axis
// directory and any JSON-RPC request, and records every request it receives. Tests queue
// scripted answers per method: results, error objects, raw text, junk bytes, split writes,
// delays, clean closes and resets.
//
// A request is answered by, in this order: the method's next script, its persistent
// default, the built-in directory answers, the responder (a model of the robot, when one
// is set), and else the well-formed default of the method's result type (every method of
// the interfaces has one); "Method not found" only for names that are no method.
//
// All connections are served by one I/O thread owned by the controller. Every public
// method may be called from any thread while it runs.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarn::sim {

using json = nlohmann::json;

// Thrown by a Responder to answer the request with a JSON-RPC error.
struct ResponderError : std::runtime_error {
  ResponderError(int c, const std::string& message) : std::runtime_error(message), code(c) {}
  int code;
};

// One request payload as it arrived.
struct Request {
  std::string raw;     // the payload bytes exactly as received
  std::string method;  // JSON-RPC method, "__login__", "__tp_shutdown__", or "" for anything else
  std::string id;      // a string id as is, another id kind as its JSON text, "" when absent
  json idValue;        // the id as sent (null when absent); replies echo this value
  json params;         // "params" of a JSON-RPC request, null when absent
  int connection = 0;  // number of the connection it came on, counting from 1
  int type = 1;        // type of the frame it came in
};

// ---------------------------------------------------------------------------------------
// Steps of a scripted answer. Make them with the factories below; the steps of one answer
// run in order on the connection the request came on. Payload producers run on the I/O
// thread when the request arrives: they must not block, and may call the controller.

struct Step {
  enum class Kind { Frame, Bytes, Delay, Close, Reset };
  Kind kind = Kind::Frame;
  // Frame: the payload to frame; Bytes: the bytes to write as they are.
  std::function<std::string(const Request&)> payload;
  int type = 1;                      // frame type (0 or 1)
  std::vector<size_t> cuts;          // write in pieces, cut at these byte offsets
  std::chrono::milliseconds gap{0};  // pause between pieces; for Delay the whole wait
};

// One SOF frame whose payload the producer makes from the request (to echo its id).
Step frame(std::function<std::string(const Request&)> payload, int type = 1);
// {"id":<request id>,"jsonrpc":"2.0","result":result}
Step result(json result);
// The same with another id (wrong-id and late-reply tests).
Step resultWithId(json id, json result);
// {"error":{"code":code,"message":message},"id":<request id>,"jsonrpc":"2.0"}
Step error(int code, std::string message);
// The same with a "data" member in the error object.
Step error(int code, std::string message, json data);
// A frame carrying this payload text as given (non-JSON text, error strings, control texts).
Step text(std::string payload, int type = 1);
// Bytes written as they are, without framing (junk, partial or hand-made frames).
Step raw(std::string bytes);
// Writes the bytes of a frame, text or raw step in pieces cut at the given byte offsets
// (counted from the first byte of the frame), pausing `gap` between pieces.
Step split(Step step, std::vector<size_t> cuts, std::chrono::milliseconds gap);
// Waits before the next step; later requests on the connection wait their turn.
Step delay(std::chrono::milliseconds wait);
// Closes the connection cleanly (FIN).
Step close();
// Aborts the connection (RST).
Step reset();

// ---------------------------------------------------------------------------------------

class SimulatedController {
 public:
  struct Options {
    std::string user = "zarn";  // credentials the login message is checked against
    std::string password = "zarn";
    int interfaceVersion = 26000;  // answer to SystemInfo.getInterfaceVersionCode
    std::vector<std::string> robots{"robot1"};  // answer to getRobotNames
    std::vector<std::string> axes{};            // answer to getAxisNames
    uint16_t rpcPort = 0;                       // 0 = ephemeral
    std::string localSocketPath;  // also listen on this local stream socket when set
    bool recordRequests = true;   // off for long-running servers: only the count is kept
  };

  // Binds and starts serving; throws std::system_error when a listener cannot be set up.
  SimulatedController();
  explicit SimulatedController(Options options);
  // Stops the I/O thread and closes every connection and listener.
  ~SimulatedController();
  SimulatedController(const SimulatedController&) = delete;
  SimulatedController& operator=(const SimulatedController&) = delete;

  // Loopback TCP port actually listened on.
  uint16_t rpcPort() const;

  // Scripts, queued per full method name ("robot1.RobotState.getTcpPose", "__login__",
  // "__tp_shutdown__", "getRobotNames", ...). Each script answers exactly one request of
  // that method, in FIFO order; an empty step list answers nothing. Once a method's scripts
  // are used up, the persistent defaults and built-in answers apply again.
  void script(const std::string& method, std::vector<Step> steps);
  void reply(const std::string& method, json result);                          // {result(...)}
  void replyError(const std::string& method, int code, std::string message);  // {error(...)}

  // Persistent answer to every unscripted request of the method; wins over the built-ins.
  void setDefault(const std::string& method, json result);
  // The result an unscripted request of the method without parameters gets now (scripts
  // are neither used nor consumed, nothing is recorded): what the real-time stream reads.
  // Nothing when the request would get an error. Must not be called from a responder.
  std::optional<json> answer(const std::string& method);
  void setInterfaceVersion(int code);
  void setRobots(std::vector<std::string> robots);
  void setAxes(std::vector<std::string> axes);

  // Answer of a model to a request, or nothing to fall through to the type's default. Runs
  // on the I/O thread with the controller's lock held: it must not block nor call the
  // controller. A ResponderError it throws is answered as that JSON-RPC error.
  using Responder = std::function<std::optional<json>(const Request&)>;
  void setResponder(Responder responder);

  // Copy of the recorded requests in arrival order (empty unless recordRequests is set).
  std::vector<Request> requests() const;
  // Number of requests received since start (recorded or not).
  size_t requestCount() const;
  // Waits until at least n requests have arrived, at most `bound`; false on time-out.
  bool waitForRequests(size_t n, std::chrono::milliseconds bound) const;
  // One entry per queued script that no request has used yet: its method name.
  std::vector<std::string> unusedScripts() const;

  // Open connections.
  size_t connectionCount() const;
  // Closes every open connection now; returns once they are closed.
  void dropAllConnections();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zarn::sim
