/*
 * Serves the simulated real-time channel over StreamServer. On accept it sends a connect-info
 * text, then counts unframed heartbeats in the raw bytes and parses frames from them. Each message
 * is recorded either as a recipe (channel 100) or as published. An output recipe starts a
 * timer-driven stream that writes [channel, values...] frames until it is replaced or the
 * connection closes. Records and counters share one mutex, and every change notifies a condition
 * variable so that waitUntil wakes. Per-connection state lives in the connection and is used
 * without the mutex.
 */
#include "simulated_controller/rtde_channel.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <set>

#include "rpc/frame.h"
#include "rtde/payload.h"
#include "simulated_controller/realtime_values.h"
#include "simulated_controller/stream_server.h"

namespace zarn::sim {

namespace {

using Clock = std::chrono::steady_clock;

// A message is a recipe when it is an array whose first element is this integer; its second
// element is then the recipe object.
constexpr int kRecipeChannel = 100;
constexpr char kPing[] = "__ping__";  // and its terminating zero
// This is 9: the eight characters plus the zero, so a heartbeat only matches with its terminating
// zero.
constexpr size_t kPingSize = sizeof(kPing);

// Numbers names by position from 0. For a duplicate, emplace keeps the first number while the
// counter still advances, so {"a","b","a"} gives a:0, b:1.
std::map<std::string, int> numbered(const std::vector<std::string>& names) {
  std::map<std::string, int> out;
  int id = 0;
  for (const auto& n : names) out.emplace(n, id++);
  return out;
}

const std::vector<std::string>& defaultOutputNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& v : realtimeValues()) out.push_back(v.name);
    return out;
  }();
  return names;
}

const std::vector<std::string>& defaultInputNames() {
  static const std::vector<std::string> names = {"input_bit_registers0_to_31", "input_int_registers_0",
                                                 "input_int_registers_1", "input_double_registers_0",
                                                 "input_double_registers_1", "R1_speed_slider_fraction"};
  return names;
}

}  // namespace

std::string rawFrame(const std::string& payload, int type) {
  const std::vector<char> f = writeFrame(payload.data(), payload.size(), type);
  return std::string(f.begin(), f.end());
}

std::string rtdeFrame(const json& message, int type) {
  const std::vector<uint8_t> cbor = json::to_cbor(message);
  return rawFrame(std::string(cbor.begin(), cbor.end()), type);
}

struct RtdeChannel::Impl : StreamServer {
  struct Stream {
    explicit Stream(asio::io_context& io) : timer(io) {}
    asio::steady_timer timer;
    int channel = 0;
    std::vector<std::string> segments;
    Clock::duration period{};
    Clock::time_point next;
    // Set to false by stopStream. The timer callback checks it because a wait that already
    // completed still runs its handler after cancel.
    bool active = true;
  };

  struct ConnState {
    std::unique_ptr<FrameParser> parser;
    // Holds at most kPingSize - 1 = 8 bytes. That is too short to contain a whole heartbeat, so
    // one is never counted twice.
    std::string pingTail;  // last bytes, for a heartbeat split across reads
    std::map<int, std::shared_ptr<Stream>> streams;
  };

  // An empty input or output map falls back to the default names, numbered by position. start()
  // runs only after the options are settled.
  explicit Impl(Options o) : StreamServer(o.port), options(std::move(o)), started(Clock::now()) {
    if (options.input.empty()) options.input = numbered(defaultInputNames());
    if (options.output.empty()) options.output = numbered(defaultOutputNames());
    streaming = options.stream;
    start();
  }
  // Stops the server while the members its callbacks use still exist; the base destructor runs
  // only after they are gone.
  ~Impl() override { stop(); }

  Options options;
  const Clock::time_point started;
  // Atomic because setStreaming writes it from any thread while stream timers read it.
  std::atomic<bool> streaming{true};

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  // When set, it is sent verbatim in place of the built text, and an empty string sends nothing.
  // It only affects connections accepted afterwards.
  std::optional<std::string> connectInfoText;
  std::map<std::string, json> values;
  std::function<json(const std::string&, double)> source;
  std::set<std::string> valueless;  // names the source had no value for, logged once each
  std::vector<Received> recipes, published;
  size_t undecodable = 0, heartbeats = 0, accepted = 0;
  uint64_t bytesReceived = 0;
  std::map<int, uint64_t> sent;
  std::map<int, json> outputRecipes;

  void notify() { changed.notify_all(); }

  std::string builtConnectInfo() const {
    json info = {{"protocol", options.protocol},
                 {"version", options.version},
                 {"input", options.input},
                 {"output", options.output}};
    // The JSON object is followed by two newlines, which leaves a blank line after it.
    return info.dump() + "\n\n";
  }

  void onAccept(const ConnectionPtr& c) override {
    auto state = std::make_shared<ConnState>();
    std::weak_ptr<Connection> weak = c;
    state->parser = std::make_unique<FrameParser>(
        [this, weak](char* p, unsigned long n, char) {
          if (auto conn = weak.lock()) onMessage(conn, p, n);
          return 0;
        },
        1u << 20);
    c->state = state;
    std::string info;
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++accepted;
      info = connectInfoText ? *connectInfoText : builtConnectInfo();
    }
    notify();
    if (!info.empty()) write(c, std::move(info));
  }

  void onData(const ConnectionPtr& c, const char* data, size_t n) override {
    auto& state = *std::static_pointer_cast<ConnState>(c->state);
    // Heartbeats travel unframed between frames; count them in the raw stream.
    std::string window = state.pingTail + std::string(data, n);
    size_t pings = 0;
    // Searching resumes after each match, so overlapping matches are not counted.
    for (size_t at = window.find(kPing, 0, kPingSize); at != std::string::npos;
         at = window.find(kPing, at + kPingSize, kPingSize))
      ++pings;
    state.pingTail = window.size() > kPingSize - 1 ? window.substr(window.size() - (kPingSize - 1)) : window;
    {
      std::lock_guard<std::mutex> lock(mutex);
      heartbeats += pings;
      bytesReceived += n;
    }
    notify();
    state.parser->parse(data, n);
  }

  void onClosed(const ConnectionPtr& c) override {
    // The cast yields null when the connection never got its state.
    if (auto state = std::static_pointer_cast<ConnState>(c->state)) {
      // The pending timer callback keeps its Stream alive and sees active false.
      for (auto& s : state->streams) stopStream(*s.second);
      state->streams.clear();
    }
    notify();
  }

  void onMessage(const ConnectionPtr& c, const char* p, size_t n) {
    json message;
    try {
      bool fromCbor;
      // Any decoding exception counts the message as undecodable and drops it; nothing is
      // recorded.
      message = rtde::decodePayload(p, n, &fromCbor);
      if (fromCbor) rtde::unwrapCborIntegers(message);  // the values sent, also integers below -2^63
    } catch (const std::exception&) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++undecodable;
      }
      notify();
      return;
    }
    const bool isRecipe = message.is_array() && message.size() >= 2 && message[0].is_number_integer() &&
                          message[0].get<int64_t>() == kRecipeChannel;
    {
      std::lock_guard<std::mutex> lock(mutex);
      (isRecipe ? recipes : published).push_back(Received{c->number, message});
    }
    // Applied outside the mutex: it touches per-connection state and takes the mutex itself.
    if (isRecipe) applyRecipe(c, message[1]);
    notify();
  }

  void applyRecipe(const ConnectionPtr& c, const json& recipe) {
    // Only a recipe with "to_server" false (it defaults to true) starts output; any other recipe
    // is only recorded.
    if (!recipe.is_object() || recipe.value("to_server", true)) return;
    // The channel number is read from the key "chanel"; if that key is missing or not an integer,
    // the recipe changes nothing.
    const auto channel = recipe.find("chanel");
    if (channel == recipe.end() || !channel->is_number_integer()) return;
    const int id = channel->get<int>();
    const double frequency = recipe.value("frequency", 0.0);
    std::vector<std::string> segments;
    if (auto s = recipe.find("segments"); s != recipe.end() && s->is_array())
      for (const auto& name : *s)
        if (name.is_string()) segments.push_back(name.get<std::string>());
    auto& state = *std::static_pointer_cast<ConnState>(c->state);
    // A new recipe for a channel replaces its stream even when the new one is not live, so a
    // frequency of 0 stops that channel.
    if (auto old = state.streams.find(id); old != state.streams.end()) {
      stopStream(*old->second);
      state.streams.erase(old);
    }
    // Live needs a positive, finite frequency and at least one string segment; non-string names
    // were dropped above.
    const bool live = frequency > 0 && std::isfinite(frequency) && !segments.empty();
    {
      std::lock_guard<std::mutex> lock(mutex);
      outputRecipes[id] = live ? recipe : json();
    }
    if (!live) return;
    auto stream = std::make_shared<Stream>(io());
    stream->channel = id;
    stream->segments = std::move(segments);
    // The period is 1/frequency seconds, truncated to clock ticks: 500 Hz gives 2 ms.
    stream->period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / frequency));
    // A huge frequency truncates to 0 ticks, and a zero period would fire continuously, so it
    // becomes 1 µs.
    if (stream->period.count() <= 0) stream->period = std::chrono::microseconds(1);
    // The first message is due one period after the recipe arrives.
    stream->next = Clock::now() + stream->period;
    state.streams[id] = stream;
    schedule(c, stream);
  }

  static void stopStream(Stream& s) {
    s.active = false;
    s.timer.cancel();
  }

  void schedule(const ConnectionPtr& c, const std::shared_ptr<Stream>& s) {
    std::weak_ptr<Connection> weak = c;
    // An absolute deadline advanced by the period, so time spent sending does not accumulate as
    // drift.
    s->timer.expires_at(s->next);
    s->timer.async_wait([this, weak, s](const asio::error_code& ec) {
      // A cancelled wait or a stopped stream ends the chain without rescheduling.
      if (ec || !s->active) return;
      auto conn = weak.lock();
      if (!conn || !conn->open) return;
      // While streaming is off, ticks continue but nothing is sent or counted.
      if (streaming) sendStreamMessage(conn, *s);
      s->next += s->period;
      const auto now = Clock::now();
      // When more than a second behind, it fires once now instead of bursting all the missed
      // ticks.
      if (s->next + std::chrono::seconds(1) < now) s->next = now;  // far behind: do not burst
      schedule(conn, s);
    });
  }

  json valueOf(const std::string& name) {
    std::function<json(const std::string&, double)> fn;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // A value fixed with setValue takes precedence over the source.
      if (auto v = values.find(name); v != values.end()) return v->second;
      fn = source;
    }
    // Without a source, every value that is not fixed streams as 0.0.
    if (!fn) return 0.0;
    // Called outside the mutex, so the source may reach into the controller freely. The time
    // passed is in seconds since construction.
    json value = fn(name, std::chrono::duration<double>(Clock::now() - started).count());
    if (value.is_null()) {
      bool first;
      {
        std::lock_guard<std::mutex> lock(mutex);
        first = valueless.insert(name).second;
      }
      // Logged once per name for the channel's lifetime.
      if (first) std::cerr << "simulated real-time channel: no value for output \"" << name << "\"; streaming null\n";
    }
    return value;
  }

  void sendStreamMessage(const ConnectionPtr& c, const Stream& s) {
    json message = json::array({s.channel});
    for (const auto& name : s.segments) message.push_back(valueOf(name));
    // With jsonText the message is sent as JSON text in a raw frame; otherwise it is sent as CBOR.
    // The frame type comes from the options.
    write(c, options.jsonText ? rawFrame(message.dump(), options.frameType) : rtdeFrame(message, options.frameType));
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Counts frames handed to write, not frames delivered.
      ++sent[s.channel];
    }
  }

  void pushAll(std::string bytes, const std::vector<size_t>& cuts, std::chrono::milliseconds gap) {
    // Goes to each connection open at this moment; sendRaw passes no cuts and no gap.
    for (const auto& c : connections()) writeSplit(c, bytes, cuts, gap);
  }

  using StreamServer::closeAll;
  using StreamServer::connectionCount;
};

RtdeChannel::RtdeChannel() : RtdeChannel(Options{}) {}
RtdeChannel::RtdeChannel(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}
RtdeChannel::~RtdeChannel() = default;

uint16_t RtdeChannel::port() const { return impl_->port(); }
const RtdeChannel::Options& RtdeChannel::options() const { return impl_->options; }

// nullopt goes back to the built connect info.
void RtdeChannel::setConnectInfoText(std::optional<std::string> bytes) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->connectInfoText = std::move(bytes);
}

void RtdeChannel::setValue(const std::string& name, json value) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->values[name] = std::move(value);
}

void RtdeChannel::setValueSource(std::function<json(const std::string&, double)> source) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->source = std::move(source);
}

void RtdeChannel::setStreaming(bool on) { impl_->streaming = on; }

void RtdeChannel::sendRaw(std::string bytes) { impl_->pushAll(std::move(bytes), {}, {}); }

void RtdeChannel::sendRawSplit(std::string bytes, std::vector<size_t> cuts, std::chrono::milliseconds gap) {
  impl_->pushAll(std::move(bytes), cuts, gap);
}

void RtdeChannel::closeConnections() { impl_->closeAll(false); }
void RtdeChannel::resetConnections() { impl_->closeAll(true); }

std::vector<RtdeChannel::Received> RtdeChannel::recipes() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->recipes;
}

std::vector<RtdeChannel::Received> RtdeChannel::published() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->published;
}

size_t RtdeChannel::undecodable() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->undecodable;
}

size_t RtdeChannel::heartbeats() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->heartbeats;
}

uint64_t RtdeChannel::bytesReceived() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->bytesReceived;
}

size_t RtdeChannel::connectionCount() const { return impl_->connectionCount(); }

size_t RtdeChannel::acceptedCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->accepted;
}

uint64_t RtdeChannel::framesSent(int channel) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->sent.find(channel);
  return it == impl_->sent.end() ? 0 : it->second;
}

json RtdeChannel::outputRecipe(int channel) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->outputRecipes.find(channel);
  // Null for a channel that has had no recipe, or whose last recipe was not live.
  return it == impl_->outputRecipes.end() ? json() : it->second;
}

bool RtdeChannel::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) const {
  const auto deadline = Clock::now() + bound;
  for (;;) {
    // The condition is evaluated without the mutex held, so it may call this channel's locking
    // getters.
    if (condition()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    // Woken by every record; re-checked at least every 10 ms for state outside the records.
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // Waits at most 10 ms and never past the deadline; a spurious wakeup just re-checks.
    impl_->changed.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(10)));
  }
}

}  // namespace zarn::sim
