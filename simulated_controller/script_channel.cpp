/*
 * Splits each connection's incoming bytes into scripts at "\r\n\r\n", records them and every raw
 * byte, and answers each script with the handler's events on the same connection. Impl is the
 * StreamServer whose I/O callbacks do this work. The callbacks and the public methods share the
 * recorded state under one mutex, and every change is signalled on one condition variable that the
 * waits re-check. The handler is copied under the lock and called after it is released. Pushes and
 * closes go to whichever connections are open at the call.
 */
#include "simulated_controller/script_channel.h"

#include <condition_variable>
#include <mutex>

#include "simulated_controller/stream_server.h"

namespace zarn::sim {

namespace {
constexpr char kTerminator[] = "\r\n\r\n";
constexpr size_t kTerminatorSize = 4;
// 16 << 20 is 16,777,216 bytes; when this much is held without a terminator, the held text is
// dropped.
constexpr size_t kMaxPending = 16u << 20;
}  // namespace

std::string scriptEvent(const json& event) {
  // Compact output; invalid UTF-8 in strings is replaced rather than throwing.
  return event.dump(-1, ' ', false, json::error_handler_t::replace) + kTerminator;
}

struct ScriptChannel::Impl : StreamServer {
  struct ConnState {
    std::string pending;
  };

  // stop() runs in ~Impl's body, so the I/O thread ends while the mutex, handler and records still
  // exist; base-class teardown comes only after the members are destroyed.
  explicit Impl(const Options& o) : StreamServer(o.port) { start(); }
  ~Impl() override { stop(); }

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::function<std::vector<json>(const std::string&)> handler;
  std::vector<std::string> scripts;
  std::string received;
  size_t accepted = 0;

  void onAccept(const ConnectionPtr& c) override {
    c->state = std::make_shared<ConnState>();
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++accepted;
    }
    changed.notify_all();
  }

  void onData(const ConnectionPtr& c, const char* data, size_t n) override {
    auto& state = *std::static_pointer_cast<ConnState>(c->state);
    // The search restarts up to three bytes before the old end, so a terminator split across reads
    // is still found: with pending "abc\r\n\r" (6 bytes) from is 3, and appending "\n" finds the
    // terminator at 3.
    const size_t from = state.pending.size() >= kTerminatorSize - 1 ? state.pending.size() - (kTerminatorSize - 1) : 0;
    state.pending.append(data, n);
    std::vector<std::string> complete;
    size_t start = 0;
    // Each match yields the text between the previous terminator's end and this one; the next
    // search starts past it.
    for (size_t at = state.pending.find(kTerminator, from); at != std::string::npos;
         at = state.pending.find(kTerminator, start)) {
      complete.push_back(state.pending.substr(start, at - start));
      start = at + kTerminatorSize;
    }
    // Only the unterminated tail stays pending for the next read.
    state.pending.erase(0, start);
    if (state.pending.size() > kMaxPending) state.pending.clear();
    std::function<std::vector<json>(const std::string&)> answer;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // The raw bytes, terminators included, are kept in arrival order across all connections.
      received.append(data, n);
      for (const auto& s : complete) scripts.push_back(s);
      // Copying the handler lets it run without the lock held, so a handler that calls a locking
      // method of the channel does not deadlock on the non-recursive mutex.
      answer = handler;
    }
    changed.notify_all();
    if (!answer) return;
    // Events go out in script order, each as its own write.
    for (const auto& s : complete)
      for (const auto& event : answer(s)) write(c, scriptEvent(event));
  }

  // Wakes waiters so conditions on connection counts are re-checked.
  void onClosed(const ConnectionPtr&) override { changed.notify_all(); }

  void pushAll(const std::string& bytes, const std::vector<size_t>& cuts, std::chrono::milliseconds gap) {
    for (const auto& c : connections()) writeSplit(c, bytes, cuts, gap);
  }

  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound) const {
    std::unique_lock<std::mutex> lock(mutex);
    // The condition is evaluated with the mutex held, so it may read the records directly; the
    // result is the condition's value when the wait ends.
    return changed.wait_for(lock, bound, condition);
  }

  using StreamServer::closeAll;
  using StreamServer::connectionCount;
};

ScriptChannel::ScriptChannel() : ScriptChannel(Options{}) {}
ScriptChannel::ScriptChannel(Options options) : impl_(std::make_unique<Impl>(options)) {}
ScriptChannel::~ScriptChannel() = default;

uint16_t ScriptChannel::port() const { return impl_->port(); }

void ScriptChannel::setScriptHandler(std::function<std::vector<json>(const std::string&)> handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->handler = std::move(handler);
}

void ScriptChannel::sendEvent(const json& event) { impl_->pushAll(scriptEvent(event), {}, {}); }
void ScriptChannel::sendRaw(std::string bytes) { impl_->pushAll(bytes, {}, {}); }
void ScriptChannel::sendRawSplit(std::string bytes, std::vector<size_t> cuts, std::chrono::milliseconds gap) {
  impl_->pushAll(bytes, cuts, gap);
}
// false closes cleanly (FIN), true resets (RST).
void ScriptChannel::closeConnections() { impl_->closeAll(false); }
void ScriptChannel::resetConnections() { impl_->closeAll(true); }

std::vector<std::string> ScriptChannel::scripts() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->scripts;
}

std::string ScriptChannel::received() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->received;
}

size_t ScriptChannel::connectionCount() const { return impl_->connectionCount(); }

size_t ScriptChannel::acceptedCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->accepted;
}

bool ScriptChannel::waitForScripts(size_t n, std::chrono::milliseconds bound) const {
  return impl_->waitFor([this, n] { return impl_->scripts.size() >= n; }, bound);
}

bool ScriptChannel::waitForConnections(size_t accepted, std::chrono::milliseconds bound) const {
  return impl_->waitFor([this, accepted] { return impl_->accepted >= accepted; }, bound);
}

}  // namespace zarn::sim
