/*
 * Serves the simulated controller's RPC channel on one I/O thread that owns the listeners and
 * connections. Each accepted connection reads bytes into its buffer, and the frame parser cuts
 * them into payloads. classify turns each payload into a Request, and answerFor picks its steps
 * under the mutex. expand then turns those steps into writes, waits, closes or resets on that
 * connection's output queue. Scripts, defaults, the responder and the records are shared with
 * callers' threads through the mutex. Public methods that touch connections post their work to the
 * I/O thread.
 */
#include "simulated_controller/simulated_controller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <asio.hpp>

#include "rpc/frame.h"
#include "rpc/login_digest.h"
#include "rpc/peer_json.h"
#include "simulated_controller/method_catalogue.h"
#include "simulated_controller/output_queue.h"

namespace zarn::sim {

namespace {

// A payload that starts with this text is a login message, while the shutdown text must match the
// whole payload.
constexpr char kLogin[] = "__login__";
constexpr char kShutdown[] = "__tp_shutdown__";

// Replies may echo text from tests that is not valid UTF-8; never throw while writing them.
std::string dumpJson(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Compact reply texts with the members in byte order of their keys, as the JSON library
// writes objects; the result or error is written once, up front.
std::string resultText(const json& id, const std::string& resultJson) {
  // The id goes through dumpJson, so a string id stays quoted and an absent id (a null idValue) is
  // written as null.
  return "{\"id\":" + dumpJson(id) + ",\"jsonrpc\":\"2.0\",\"result\":" + resultJson + "}";
}
std::string errorText(const json& id, const std::string& errorJson) {
  return "{\"error\":" + errorJson + ",\"id\":" + dumpJson(id) + ",\"jsonrpc\":\"2.0\"}";
}

// The error object is serialised once, when the step is made; only the request's id is filled in
// per reply.
Step errorStep(json errorObject) {
  std::string err = dumpJson(errorObject);
  return frame([err = std::move(err)](const Request& r) { return errorText(r.idValue, err); });
}

Step resultStep(const std::string& resultJson) {
  return frame([resultJson](const Request& r) { return resultText(r.idValue, resultJson); });
}

// rfind from position 0 can only match at the start, so the string is not scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Sorts a payload into login, shutdown, JSON-RPC request or anything else.
Request classify(std::string payload, int connection, int type) {
  Request req;
  req.raw = std::move(payload);
  req.connection = connection;
  req.type = type;
  // The login and shutdown checks come before parsing because neither message is JSON.
  if (startsWith(req.raw, kLogin)) {
    req.method = kLogin;
    return req;
  }
  if (req.raw == kShutdown) {
    req.method = kShutdown;
    return req;
  }
  try {
    json doc = parsePeerJson(req.raw);
    if (!doc.is_object()) return req;
    auto method = doc.find("method");
    if (method == doc.end() || !method->is_string()) return req;
    // A JSON array or scalar, or an object without a string "method", leaves method empty.
    req.method = method->get<std::string>();
    if (auto id = doc.find("id"); id != doc.end()) {
      req.idValue = *id;
      // For example, the id 7 becomes "7" and an id of "a" stays a.
      req.id = id->is_string() ? id->get<std::string>() : dumpJson(*id);
    }
    if (auto params = doc.find("params"); params != doc.end()) req.params = std::move(*params);
  } catch (...) {
    // Not JSON (or nested too deeply): recorded without a method, never answered.
  }
  return req;
}

// The login message is "__login__\n" user "\n" digest "\n" version "\n".
bool loginAccepted(const std::string& raw, const std::string& user, const std::string& password) {
  std::vector<std::string> fields;
  // Each field ends at a newline. A trailing text without its newline leaves start short of the
  // end, and the login is refused; the version field is not compared.
  size_t start = 0;
  for (size_t nl; (nl = raw.find('\n', start)) != std::string::npos; start = nl + 1)
    fields.push_back(raw.substr(start, nl - start));
  return start == raw.size() && fields.size() == 4 && fields[0] == kLogin && fields[1] == user &&
         fields[2] == loginDigest(password);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Step factories

Step frame(std::function<std::string(const Request&)> payload, int type) {
  // The type is checked when the script is built, so a bad type throws in the test's thread rather
  // than on the I/O thread.
  if (type != 0 && type != 1) throw std::invalid_argument("frame type must be 0 or 1");
  Step s;
  s.kind = Step::Kind::Frame;
  s.payload = std::move(payload);
  s.type = type;
  return s;
}

Step result(json value) { return resultStep(dumpJson(value)); }

Step resultWithId(json id, json value) {
  // The whole reply text is fixed here, so the request's own id is never used.
  std::string text = resultText(id, dumpJson(value));
  return frame([text = std::move(text)](const Request&) { return text; });
}

Step error(int code, std::string message) {
  return errorStep({{"code", code}, {"message", std::move(message)}});
}

Step error(int code, std::string message, json data) {
  return errorStep({{"code", code}, {"message", std::move(message)}, {"data", std::move(data)}});
}

Step text(std::string payload, int type) {
  // This size check covers only fixed texts; payloads made by a producer are framed when the
  // request arrives.
  if (type == 0 && payload.size() > kMaxType0Payload)
    throw std::length_error("payload does not fit a type-0 frame");
  return frame([payload = std::move(payload)](const Request&) { return payload; }, type);
}

Step raw(std::string bytes) {
  Step s;
  s.kind = Step::Kind::Bytes;
  s.payload = [bytes = std::move(bytes)](const Request&) { return bytes; };
  return s;
}

Step split(Step step, std::vector<size_t> cuts, std::chrono::milliseconds gap) {
  if (step.kind != Step::Kind::Frame && step.kind != Step::Kind::Bytes)
    throw std::invalid_argument("only a frame, text or raw step can be split");
  // The cuts are sorted so that expand can walk them forward with a single running offset.
  std::sort(cuts.begin(), cuts.end());
  step.cuts = std::move(cuts);
  step.gap = gap;
  return step;
}

Step delay(std::chrono::milliseconds wait) {
  Step s;
  s.kind = Step::Kind::Delay;
  // For a Delay step, gap holds the whole wait.
  s.gap = wait;
  return s;
}

Step close() {
  Step s;
  s.kind = Step::Kind::Close;
  return s;
}

Step reset() {
  Step s;
  s.kind = Step::Kind::Reset;
  return s;
}

// ---------------------------------------------------------------------------------------
// Controller

using GenericSocket = asio::generic::stream_protocol::socket;

struct SimulatedController::Impl {
  // The output queue runs the steps of the answers in order.
  struct Connection : OutputQueue<GenericSocket> {
    Connection(asio::io_context& io, Impl* owner) : OutputQueue(io), impl(owner) {}
    Impl* impl;
    // Assigned from lastConnection on accept, so numbers count from 1 and are never reused.
    int number = 0;
    bool tcp = false;
    FrameParser parser;
    // Target of every async read; the parser reads from it during the read callback.
    std::array<char, 16384> buffer;

   protected:
    void onQueueEnd(End how) override;
  };
  using ConnectionPtr = std::shared_ptr<Connection>;

  explicit Impl(Options o) : options(std::move(o)), acceptRetry(io) {}

  // State shared with the callers' threads, guarded by `mutex`.
  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  Options options;
  // A FIFO of step lists per method. An entry is erased once it is drained, so unusedScripts sees
  // only the pending scripts.
  std::map<std::string, std::deque<std::vector<Step>>> scripts;
  std::map<std::string, std::string> defaults;  // method -> result as JSON text
  Responder responder;
  std::vector<Request> records;
  // Counts every request, including those not recorded; waitForRequests waits on this count.
  size_t received = 0;

  // Owned by the I/O thread once it runs.
  asio::io_context io;
  std::optional<asio::ip::tcp::acceptor> tcpAcceptor;
  std::optional<asio::local::stream_protocol::acceptor> localAcceptor;
  asio::steady_timer acceptRetry;
  // Holds a shared_ptr to each registered connection, which keeps it alive until forget or
  // closeCleanly erases it.
  std::map<int, ConnectionPtr> connections;
  int lastConnection = 0;
  // Atomic because connectionCount reads it from other threads without taking the mutex.
  std::atomic<size_t> openConnections{0};
  uint16_t port = 0;
  // Set only after the bind succeeds, so the destructor unlinks only a socket file this controller
  // made.
  bool ownsLocalPath = false;
  std::thread thread;

  void listen();
  void run();
  template <typename Acceptor>
  void accept(Acceptor& acceptor, bool tcp);
  void read(const ConnectionPtr& c);
  void onPayload(const ConnectionPtr& c, std::string payload, int type);
  std::vector<Step> answerFor(const Request& req);
  // The answer of a request no script answers: a result as JSON text, else an error.
  struct Standing {
    std::optional<std::string> resultJson;
    int code = -32601;
    std::string message = "Method not found";
  };
  Standing standingAnswer(const Request& req);
  void expand(const ConnectionPtr& c, const Request& req, const std::vector<Step>& steps);
  void forget(const ConnectionPtr& c);
  void closeCleanly(const ConnectionPtr& c);
  void closeAll();
};

void SimulatedController::Impl::listen() {
  using asio::ip::tcp;
  tcpAcceptor.emplace(io);
  // With rpcPort 0 the system picks the port, which is read back from local_endpoint. Asio throws
  // std::system_error if any step fails.
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), options.rpcPort);
  tcpAcceptor->open(endpoint.protocol());
  tcpAcceptor->set_option(tcp::acceptor::reuse_address(true));
  tcpAcceptor->bind(endpoint);
  tcpAcceptor->listen();
  port = tcpAcceptor->local_endpoint().port();
  accept(*tcpAcceptor, true);

  if (!options.localSocketPath.empty()) {
    // A socket file left by an earlier run would block the bind; other files are left alone.
    struct stat st {};
    // lstat does not follow symlinks, so only an actual socket file is removed.
    if (::lstat(options.localSocketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
      ::unlink(options.localSocketPath.c_str());
    localAcceptor.emplace(io);
    const asio::local::stream_protocol::endpoint local(options.localSocketPath);
    localAcceptor->open(local.protocol());
    localAcceptor->bind(local);
    ownsLocalPath = true;
    localAcceptor->listen();
    accept(*localAcceptor, false);
  }
}

void SimulatedController::Impl::run() {
  // Handlers do not throw on purpose; should a test's payload producer or the JSON library
  // still do, the thread reports it and serves on rather than ending the process.
  for (;;) {
    // io.run returns once it is stopped or runs out of work. After an exception the loop calls it
    // again, and the queued handlers go on.
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      std::cerr << "simulated controller: " << e.what() << '\n';
    } catch (...) {
      std::cerr << "simulated controller: unknown exception\n";
    }
  }
}

template <typename Acceptor>
void SimulatedController::Impl::accept(Acceptor& acceptor, bool tcp) {
  // The connection is made before the accept so that its socket receives the client. The lambda's
  // copy of c keeps it alive until then.
  auto c = std::make_shared<Connection>(io, this);
  acceptor.async_accept(c->socket, [this, &acceptor, tcp, c](const asio::error_code& ec) {
    // Closing the acceptor in the destructor aborts the pending accept, which ends this chain.
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors or similar: try again shortly instead of spinning.
      acceptRetry.expires_after(std::chrono::milliseconds(20));
      acceptRetry.async_wait([this, &acceptor, tcp](const asio::error_code& e) {
        if (!e && acceptor.is_open()) accept(acceptor, tcp);
      });
      return;
    }
    c->tcp = tcp;
    if (tcp) {
      asio::error_code ignored;
      c->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    }
    c->number = ++lastConnection;
    connections[c->number] = c;
    ++openConnections;
    read(c);
    // Re-arms the accept for the next client.
    accept(acceptor, tcp);
  });
}

void SimulatedController::Impl::read(const ConnectionPtr& c) {
  c->socket.async_read_some(asio::buffer(c->buffer), [this, c](const asio::error_code& ec, size_t n) {
    // forget or closeCleanly may have closed the connection while this read was pending.
    if (!c->open) return;
    if (ec) {  // end of stream or a failure: the client is gone
      forget(c);
      return;
    }
    // Oversize declared lengths are dropped by the parser, which then resynchronises.
    c->parser.parse(c->buffer.data(), n, [this, &c](char* payload, unsigned long len, char type) {
      onPayload(c, std::string(payload, len), type);
      return 0;
    });
    if (c->open) read(c);
  });
}

void SimulatedController::Impl::onPayload(const ConnectionPtr& c, std::string payload, int type) {
  if (!c->open) return;  // a scripted close ended the connection within this read
  Request req = classify(std::move(payload), c->number, type);
  std::vector<Step> steps;
  {
    std::lock_guard<std::mutex> lock(mutex);
    ++received;
    if (options.recordRequests) records.push_back(req);
    steps = answerFor(req);
  }
  // Notified after unlocking, so a waiting caller can take the mutex at once.
  arrived.notify_all();
  expand(c, req, steps);
  c->run();
}

// Called with `mutex` held: the next script of the method, else the default or built-in answer.
std::vector<Step> SimulatedController::Impl::answerFor(const Request& req) {
  // Scripts come first, ahead of even login and shutdown, which lets tests script those two.
  if (auto it = scripts.find(req.method); it != scripts.end() && !it->second.empty()) {
    std::vector<Step> steps = std::move(it->second.front());
    it->second.pop_front();
    if (it->second.empty()) scripts.erase(it);
    return steps;
  }
  // Unparsable payloads and the shutdown message get no reply unless they are scripted.
  if (req.method.empty() || req.method == kShutdown) return {};
  if (req.method == kLogin) {
    const bool ok = loginAccepted(req.raw, options.user, options.password);
    // The reply is "__login__\nSUCCEED" or "__login__\nFAILED" in a type-1 frame.
    return {text(std::string(kLogin) + (ok ? "\nSUCCEED" : "\nFAILED"))};
  }
  Standing answer = standingAnswer(req);
  if (answer.resultJson) return {resultStep(*answer.resultJson)};
  return {error(answer.code, std::move(answer.message))};
}

// Called with `mutex` held: the persistent default, else a built-in answer, else the
// responder's, else the well-formed default of the method's result type.
SimulatedController::Impl::Standing SimulatedController::Impl::standingAnswer(const Request& req) {
  // A setDefault for a method, such as getRobotNames, wins over the options' directory answers and
  // the responder.
  if (auto it = defaults.find(req.method); it != defaults.end()) return {it->second};
  if (req.method == "SystemInfo.getInterfaceVersionCode") return {dumpJson(options.interfaceVersion)};
  if (req.method == "getRobotNames") return {dumpJson(options.robots)};
  if (req.method == "getAxisNames") return {dumpJson(options.axes)};
  // The responder runs under the mutex. Returning nothing, or throwing anything other than
  // ResponderError, falls through to the type's default.
  if (responder) {
    try {
      if (std::optional<json> answer = responder(req)) return {dumpJson(*answer)};
    } catch (const ResponderError& e) {
      return {std::nullopt, e.code, e.what()};
    } catch (const std::exception& e) {
      std::cerr << "simulated controller: model failed on " << req.method << ": " << e.what() << '\n';
    }
  }
  // defaultAnswer comes from the method catalogue. When it has nothing, the Standing defaults give
  // "Method not found".
  if (std::optional<json> answer = defaultAnswer(req.method, options.robots, options.axes)) return {dumpJson(*answer)};
  return {};
}

void SimulatedController::Impl::expand(const ConnectionPtr& c, const Request& req,
                                       const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    try {
      switch (step.kind) {
        case Step::Kind::Delay:
          c->enqueue(Connection::wait(step.gap));
          break;
        case Step::Kind::Close:
          c->enqueue(Connection::close());
          break;
        case Step::Kind::Reset:
          c->enqueue(Connection::reset());
          break;
        case Step::Kind::Frame:
        case Step::Kind::Bytes: {
          // The producer receives the request, so it can echo the id. A step without a producer
          // writes an empty payload.
          std::string bytes = step.payload ? step.payload(req) : std::string();
          if (step.kind == Step::Kind::Frame) {
            // Framing happens before cutting, so the offsets count from the frame's first byte.
            const std::vector<char> f = writeFrame(bytes, step.type);
            bytes.assign(f.begin(), f.end());
          }
          // For example, 10 bytes with cuts {3,7} write bytes 0–3, wait gap, write bytes 3–7, wait
          // gap, then write bytes 7–10. A cut past the end is clamped to the size.
          size_t from = 0;
          for (size_t cut : step.cuts) {
            cut = std::min(cut, bytes.size());
            if (cut < from) continue;
            c->enqueue(Connection::write(bytes.substr(from, cut - from)));
            c->enqueue(Connection::wait(step.gap));
            from = cut;
          }
          c->enqueue(Connection::write(bytes.substr(from)));
          break;
        }
      }
    } catch (const std::exception& e) {
      std::cerr << "simulated controller: step for " << req.method << " failed: " << e.what() << '\n';
    }
  }
}

void SimulatedController::Impl::Connection::onQueueEnd(End how) {
  auto self = std::static_pointer_cast<Connection>(shared_from_this());
  // A Close end takes the FIN path. A Reset end sets linger to 0 so that closing sends an RST, and
  // any other end just drops the connection.
  if (how == End::Close) {
    impl->closeCleanly(self);
    return;
  }
  if (how == End::Reset) {
    asio::error_code ignored;
    socket.set_option(asio::socket_base::linger(true, 0), ignored);
  }
  impl->forget(self);
}

// Drops the connection: closes the socket (if still open), cancels its work, unregisters it.
void SimulatedController::Impl::forget(const ConnectionPtr& c) {
  // Repeated calls return here, so forget and closeCleanly can both reach the same connection.
  if (!c->open) return;
  c->stopQueue();
  // Unregistered first, so a client that sees the close also sees the count drop.
  if (connections.erase(c->number)) --openConnections;
  asio::error_code ignored;
  c->socket.close(ignored);
}

// FIN rather than RST: send the shutdown, then read away what the client already sent
// (unread input would turn the close into a reset).
void SimulatedController::Impl::closeCleanly(const ConnectionPtr& c) {
  if (!c->open) return;
  if (connections.erase(c->number)) --openConnections;
  asio::error_code ec;
  // The read-side drain is non-blocking and bounded at 64 × 4096 bytes (256 KiB). It stops on end
  // of stream or on any error, including would-block once nothing is left.
  c->socket.shutdown(asio::socket_base::shutdown_send, ec);
  c->socket.non_blocking(true, ec);
  std::array<char, 4096> sink;  // not c->buffer: the parser may be reading it right now
  for (int i = 0; i < 64 && !ec; ++i) {
    if (c->socket.read_some(asio::buffer(sink), ec) == 0) break;
  }
  forget(c);
}

void SimulatedController::Impl::closeAll() {
  const auto open = connections;  // forget() edits the map
  for (const auto& entry : open) closeCleanly(entry.second);
}

// ---------------------------------------------------------------------------------------

SimulatedController::SimulatedController() : SimulatedController(Options()) {}

// listen runs on the caller's thread, so a failed bind throws from the constructor before any
// thread exists.
SimulatedController::SimulatedController(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  impl_->listen();
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

SimulatedController::~SimulatedController() {
  Impl& d = *impl_;
  auto closed = std::make_shared<std::promise<void>>();
  std::future<void> done = closed->get_future();
  // The acceptors and connections are closed on the I/O thread, which owns them. The wait below
  // gives up after 5 s, and then the io_context is stopped regardless.
  asio::post(d.io, [&d, closed] {
    asio::error_code ignored;
    if (d.tcpAcceptor) d.tcpAcceptor->close(ignored);
    if (d.localAcceptor) d.localAcceptor->close(ignored);
    d.acceptRetry.cancel();
    d.closeAll();
    closed->set_value();
  });
  done.wait_for(std::chrono::seconds(5));
  d.io.stop();
  if (d.thread.joinable()) d.thread.join();
  // The connections are released only after the join, when no handler can still use them.
  d.connections.clear();
  if (d.ownsLocalPath) ::unlink(d.options.localSocketPath.c_str());
}

// port is set in listen before the thread starts and never changes, so it is read without the
// lock.
uint16_t SimulatedController::rpcPort() const { return impl_->port; }

void SimulatedController::script(const std::string& method, std::vector<Step> steps) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->scripts[method].push_back(std::move(steps));
}

void SimulatedController::reply(const std::string& method, json value) {
  script(method, {result(std::move(value))});
}

void SimulatedController::replyError(const std::string& method, int code, std::string message) {
  script(method, {error(code, std::move(message))});
}

void SimulatedController::setDefault(const std::string& method, json value) {
  // The value is serialised before taking the lock, to keep the locked section short.
  std::string text = dumpJson(value);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->defaults[method] = std::move(text);
}

std::optional<json> SimulatedController::answer(const std::string& method) {
  Request req;
  // Only the method is set, so a responder sees null params. The mutex is taken here, which is why
  // a responder must not call this.
  req.method = method;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const Impl::Standing answer = impl_->standingAnswer(req);
  if (!answer.resultJson) return std::nullopt;
  return json::parse(*answer.resultJson);
}

void SimulatedController::setInterfaceVersion(int code) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->options.interfaceVersion = code;
}

void SimulatedController::setRobots(std::vector<std::string> robots) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->options.robots = std::move(robots);
}

void SimulatedController::setAxes(std::vector<std::string> axes) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->options.axes = std::move(axes);
}

void SimulatedController::setResponder(Responder responder) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->responder = std::move(responder);
}

std::vector<Request> SimulatedController::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->records;
}

size_t SimulatedController::requestCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->received;
}

bool SimulatedController::waitForRequests(size_t n, std::chrono::milliseconds bound) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  // The predicate covers spurious wakeups and counts that were already reached before the call;
  // onPayload does the notifying.
  return impl_->arrived.wait_for(lock, bound, [&] { return impl_->received >= n; });
}

std::vector<std::string> SimulatedController::unusedScripts() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<std::string> unused;
  // A method with three pending scripts appears three times.
  for (const auto& [method, queue] : impl_->scripts) unused.insert(unused.end(), queue.size(), method);
  return unused;
}

size_t SimulatedController::connectionCount() const { return impl_->openConnections.load(); }

void SimulatedController::dropAllConnections() {
  Impl& d = *impl_;
  // On the I/O thread, for example from a payload producer, the posted handler could not run while
  // this call waited, so the connections are closed directly.
  if (d.io.get_executor().running_in_this_thread()) {
    d.closeAll();
    return;
  }
  auto closed = std::make_shared<std::promise<void>>();
  std::future<void> done = closed->get_future();
  asio::post(d.io, [&d, closed] {
    d.closeAll();
    closed->set_value();
  });
  // Returns after at most 5 s, even if the closes have not finished.
  done.wait_for(std::chrono::seconds(5));
}

}  // namespace zarn::sim
