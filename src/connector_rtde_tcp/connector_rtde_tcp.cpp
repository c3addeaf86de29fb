#include "connector_rtde_tcp/connector_rtde_tcp.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <sstream>
#include <utility>

#include "rpc/log.h"
#include "rpc/json_convert.h"
#include "rpc/peer_json.h"
#include "rpc/type_json.h"
#include "rtde/payload.h"
#include "rtde/stream_socket.h"
#include "zarn/common_interface/error_stack.h"

namespace zarn {
namespace rtde {

using common_interface::KivoException;
using common_interface::RtdeRecipe;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct ConnectorRtdeTcp::Conn : StreamConn {
  explicit Conn(asio::io_context& io) : StreamConn(io, 10240) {}
  std::unique_ptr<FrameParser> parser;  // used on the receive thread only
  std::string leftover;                 // stream bytes read together with the connect information
};

namespace {

// A member of the connect information; a missing one reads as null.
const json& member(const json& info, const char* key) {
  static const json null;
  if (!info.is_object())
    throw json::type_error::create(302, std::string("type must be object, but is ") + info.type_name(), &info);
  auto it = info.find(key);
  return it == info.end() ? null : *it;
}

std::map<std::string, int> nameMap(const json& v) {
  if (!v.is_object()) throw json::type_error::create(302, std::string("type must be object, but is ") + v.type_name(), &v);
  std::map<std::string, int> out;
  for (auto it = v.begin(); it != v.end(); ++it) out.emplace(it.key(), jsonrpc_client::toInt(it.value()));
  return out;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string eofMessage() { return asio::error_code(asio::error::eof).message(); }

}  // namespace

double expectedMessages(const RtdeRecipe* recipe, double windowSeconds) {
  if (!recipe) return 0.0;
  if (recipe->segments.size() == 1 && endsWith(recipe->segments[0], "_message")) return 0.0;
  return std::ceil(recipe->frequency * windowSeconds * 0.8);
}

// ---- lifecycle ----

ConnectorRtdeTcp::ConnectorRtdeTcp()
    : StreamThread({"rtde", ZARN_FILE_BASENAME, "Start RTDE polling...", "Pause RTDE polling...",
                    "RTDE unknown error: Unkown exception", "RTDE client disconnected.",
                    "RTDE client disconnect FAILED: ", LogError}),
      timings_(streamTimings()),
      heartbeatTimer_(io_),
      rateTimer_(io_) {}

std::shared_ptr<ConnectorRtdeTcp> ConnectorRtdeTcp::create() {
  std::shared_ptr<ConnectorRtdeTcp> self(new ConnectorRtdeTcp());
  self->startThread(self);
  return self;
}

void ConnectorRtdeTcp::shutdown() {
  if (shutDown_.exchange(true)) return;
  logined_ = false;
  disconnect();
  stopThread();
}

bool ConnectorRtdeTcp::hasConnected1(std::function<void(bool)> callback) {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    connectionCallback_ = std::move(callback);
  }
  return connected_;
}

// ---- receive thread ----

void ConnectorRtdeTcp::onThreadStart() {
  armHeartbeat();
  armRateCheck();
}

void ConnectorRtdeTcp::startRead() {
  std::shared_ptr<Conn> conn;
  {
    std::lock_guard<std::mutex> lock(sockMutex_);
    conn = std::static_pointer_cast<Conn>(conn_);
  }
  if (!conn || conn->closed) {
    ZARN_LOG(logHandler(), LogError) << "doRead FAILED: RTDE client has not connected";
    return;
  }
  if (conn->reading) return;
  if (!conn->leftover.empty()) {
    std::string early;
    early.swap(conn->leftover);
    conn->parser->parse(early.data(), early.size());
  }
  std::lock_guard<std::mutex> lock(sockMutex_);
  if (conn->closed) return;
  readLocked(conn);
}

void ConnectorRtdeTcp::onRead(const std::shared_ptr<StreamConn>& conn, const asio::error_code& ec, size_t n) {
  try {
    idleTicks_ = 0;
    const bool current = readDone(*conn);
    if (ec == asio::error::eof) {
      if (!current) return;
      // The controller closed the stream: the connection is lost.
      ZARN_LOG(logHandler(), LogError) << "RTDE client recv package failed: " << ec.message();
      disconnectFrom(conn.get());
      return;
    }
    if (ec) {
      ZARN_LOG(logHandler(), LogError) << "RTDE client recv package failed: " << ec.message();
      if (!current) return;  // the read of a connection that was closed meanwhile
      ZARN_LOG(logHandler(), LogError) << "Data: " << std::string(conn->buffer.data(), std::min(n, conn->buffer.size()));
      if (++readErrors_ >= 4) {
        ZARN_LOG(logHandler(), LogError) << "RTDE client recv retry fail" << std::endl;
        disconnectFrom(conn.get());
        return;
      }
      startRead();
      return;
    }
    if (!current) {
      ZARN_LOG(logHandler(), LogError) << "doRead FAILED: RTDE client has not connected";
      return;
    }
    FrameParser& parser = *static_cast<Conn&>(*conn).parser;
    parser.parse(conn->buffer.data(), n);
    if (const unsigned dropped = parser.takeOversizeCount())
      ZARN_LOG(logHandler(), LogError) << "RTDE frame longer than " << kMaxFramePayload << " bytes dropped (" << dropped
                                       << ")";
    readErrors_ = 0;
    if (connected_) {
      startRead();
    } else {
      ZARN_LOG(logHandler(), LogError) << "doRead FAILED: RTDE client has not connected";
    }
  } catch (const std::exception& e) {
    ZARN_LOG(logHandler(), LogError) << "RTDE unknown error: " << e.what();
  } catch (...) {
    ZARN_LOG(logHandler(), LogError) << "RTDE unknown error: Unkown exception";
  }
}

int ConnectorRtdeTcp::onFrame(const char* data, size_t len) {
  if (!logined_) return 0;
  return handlePayload(data, len);
}

int ConnectorRtdeTcp::handlePayload(const char* data, size_t len) {
  try {
    // Read in place (no document); the state is reused from message to message.
    const auto state = decodeReceived(data, len);
    if (!state->valid) {
      ZARN_LOG(logHandler(), LogError) << "Json str is not array: \"" << logText(messageJson(*state)) << "\"";
      return 0;
    }
    const int channel = messageChannel(*state);
    SubscribeCallback callback;
    {
      // One lock per message: the message is counted as it is handed over, and uncounted
      // below when its callback fails.
      std::lock_guard<std::mutex> lock(stateMutex_);
      auto it = subscriptions_.find(channel);
      if (it != subscriptions_.end() && it->second) {
        callback = it->second;  // a copy: the callback may replace itself
        ++receiveCounts_[channel];
      }
    }
    if (!callback) {
      ZARN_LOG(logHandler(), LogError) << "Cannot find chanel " << channel << ": \"" << logText(messageJson(*state))
                                       << "\"";
      return 0;
    }
    struct EndOfLife {
      InputParser::State& s;
      ~EndOfLife() { s.live.store(false, std::memory_order_release); }
    } end{*state};
    try {
      InputParser parser(state);
      callback(parser);
    } catch (...) {
      std::lock_guard<std::mutex> lock(stateMutex_);
      auto it = receiveCounts_.find(channel);
      if (it != receiveCounts_.end() && it->second > 0) --it->second;
      throw;
    }
    return 0;
  } catch (const PeerJsonError& e) {
    ZARN_LOG(logHandler(), LogError) << "RTDE parse_error: " << e.what();
    ZARN_LOG(logHandler(), LogError) << dumpBytes(data, len);
  } catch (const json::parse_error& e) {
    ZARN_LOG(logHandler(), LogError) << "RTDE parse_error: " << e.what();
    ZARN_LOG(logHandler(), LogError) << dumpBytes(data, len);
  } catch (const json::type_error& e) {
    ZARN_LOG(logHandler(), LogError) << "RTDE type_error: " << e.what();
    ZARN_LOG(logHandler(), LogError) << dumpBytes(data, len);
  } catch (const KivoException& e) {
    ZARN_LOG(logHandler(), LogError) << "RTDE user throw: " << e.what();
    ZARN_LOG(logHandler(), LogError) << dumpBytes(data, len);
  } catch (const std::exception& e) {
    ZARN_LOG(logHandler(), LogError) << "RTDE unknown error: " << e.what();
  } catch (...) {
    ZARN_LOG(logHandler(), LogError) << "RTDE unknown error: Unkown exception";
  }
  return -1;
}

void ConnectorRtdeTcp::armHeartbeat() {
  heartbeatTimer_.expires_after(timings_.heartbeat);
  heartbeatTimer_.async_wait([this](const asio::error_code&) {
    try {
      if (idleTicks_++ >= 2) sendHeartbeat();
    } catch (...) {
      ZARN_LOG(logHandler(), LogError) << "RTDE unknown error: Unkown exception";
    }
    armHeartbeat();
  });
}

void ConnectorRtdeTcp::sendHeartbeat() {
  std::error_code ec;
  std::shared_ptr<StreamConn> conn;
  {
    // A publish that is writing now carries data anyway; the next tick tries again.
    std::unique_lock<WriteGate> write(writeGate_, std::try_to_lock);
    if (!write) return;
    int fd;
    {
      std::lock_guard<std::mutex> lock(sockMutex_);
      if (!conn_ || conn_->closed) return;
      conn = conn_;
      fd = conn_->socket.native_handle();
    }
    size_t written = 0;
    ec = sendAll(fd, kHeartbeat, kHeartbeatSize, Clock::now(), written);
    if (ec == std::errc::timed_out) {
      if (written == 0) return;  // no room at all: try on the next tick
      size_t more = 0;
      ec = sendAll(fd, kHeartbeat + written, kHeartbeatSize - written, Clock::now() + timings_.socketSend, more);
    }
  }
  if (ec) {
    ZARN_LOG(logHandler(), LogError) << "RTDE send failed: " << ec.message();
    disconnectFrom(conn.get());
  }
}

void ConnectorRtdeTcp::armRateCheck() {
  rateTimer_.expires_after(timings_.rateWindow);
  rateTimer_.async_wait([this](const asio::error_code&) {
    try {
      checkReceiveRate();
    } catch (...) {
      ZARN_LOG(logHandler(), LogError) << "RTDE unknown error: Unkown exception";
    }
    armRateCheck();
  });
}

void ConnectorRtdeTcp::checkReceiveRate() {
  const double window = std::chrono::duration<double>(timings_.rateWindow).count();
  std::vector<std::string> warnings;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    for (auto& entry : receiveCounts_) {
      auto it = outputRecipes_.find(entry.first);
      const RtdeRecipe* recipe = it == outputRecipes_.end() ? nullptr : &it->second;
      const double frequency = recipe ? recipe->frequency : 0.0;
      if (entry.second < expectedMessages(recipe, window)) {
        std::ostringstream text;
        text << "The chanel " << entry.first << " of RTDE received " << entry.second << " packages "
             << "less than " << frequency * window << " in " << window << " seconds";
        warnings.push_back(text.str());
      }
      entry.second = 0;
    }
  }
  for (const auto& w : warnings) ZARN_LOG(logHandler(), LogWarning) << w;
}

// ---- connection ----

int ConnectorRtdeTcp::connect(const std::string& ip, int port) {
  std::lock_guard<std::recursive_mutex> conn(connMutex_);
  if (connected_) {
    ZARN_LOG(logHandler(), LogWarning) << "RTDE client already connected";
    return 1;
  }
  {
    std::lock_guard<WriteGate> write(writeGate_);
    std::lock_guard<std::mutex> lock(sockMutex_);
    closeConnLocked();
  }

  auto next = std::make_shared<Conn>(io_);
  next->open();
  next->socket.set_option(asio::socket_base::keep_alive(true));
  const asio::error_code ec = next->connect(ip, port);
  if (ec) {
    ZARN_LOG(logHandler(), LogError) << "RTDE client connect info FAILED: " << ec.message();
    return -1;
  }

  // Connect information: a JSON object followed by "\n\n", read within a time and size bound.
  std::string data;
  size_t end = std::string::npos;
  const auto deadline = Clock::now() + timings_.connectInfo;
  std::array<char, 4096> chunk;
  std::string failure;
  const int fd = next->socket.native_handle();
  while (end == std::string::npos) {
    std::error_code rec;
    const long n = recvSome(fd, chunk.data(), chunk.size(), deadline, rec);
    if (n < 0) {
      failure = rec == std::errc::timed_out ? "no connect information within " +
                                                  std::to_string(timings_.connectInfo.count()) + " ms"
                                            : rec.message();
      break;
    }
    if (n == 0) {
      failure = eofMessage();
      break;
    }
    const size_t from = data.size() >= 2 ? data.size() - 2 : 0;
    data.append(chunk.data(), static_cast<size_t>(n));
    const size_t at = data.find("}\n\n", from);
    if (at != std::string::npos) {
      end = at + 3;
    } else if (data.size() > kMaxConnectInfo) {
      failure = "connect information longer than " + std::to_string(kMaxConnectInfo) + " bytes";
      break;
    }
  }
  if (end == std::string::npos) {
    ZARN_LOG(logHandler(), LogError) << "RTDE client recv connect info FAILED: " << failure;
    return -1;
  }

  const json info = parsePeerJson(data.data(), end);
  const json& protocol = member(info, "protocol");
  if (!protocol.is_string())
    throw json::type_error::create(302, std::string("type must be string, but is ") + protocol.type_name(), &protocol);
  const int version = jsonrpc_client::toInt(member(info, "version"));
  auto input = nameMap(member(info, "input"));
  auto output = nameMap(member(info, "output"));

  next->leftover = data.substr(end);
  next->parser.reset(new FrameParser(
      [this](char* payload, unsigned long n, char) { return onFrame(payload, n); }, kMaxFramePayload));
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    version_ = version;
    inputMap_ = std::move(input);
    outputMap_ = std::move(output);
  }
  {
    std::lock_guard<std::mutex> lock(sockMutex_);
    conn_ = std::move(next);
  }
  readErrors_ = 0;
  connected_ = true;
  return 0;
}

int ConnectorRtdeTcp::disconnect() { return disconnectFrom(nullptr); }

int ConnectorRtdeTcp::disconnectFrom(const StreamConn* expected) {
  std::lock_guard<std::recursive_mutex> conn(connMutex_);
  if (!connected_) return 0;
  asio::error_code ec;
  {
    std::lock_guard<WriteGate> write(writeGate_);
    if (!closeCurrent(expected, ec)) return 0;  // a newer connection stays
  }
  resetChannels();
  return finishDisconnect(ec);
}

int ConnectorRtdeTcp::login() {
  {
    std::lock_guard<std::recursive_mutex> conn(connMutex_);
    if (!connected_) return -1;
    beginLogin();
  }
  if (!awaitLogin(timings_.login)) return -1;
  ZARN_LOG(logHandler(), LogInfo) << "RTDE client login succeed.";
  return 0;
}

int ConnectorRtdeTcp::logout() {
  logined_ = false;
  wakeThread();
  return 0;
}

// ---- channel state ----

void ConnectorRtdeTcp::resetChannels() {
  // Callbacks are destroyed outside the lock: one may own the last reference to anything.
  std::unordered_map<int, SubscribeCallback> old;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    inputPool_.fill();
    outputPool_.fill();
    inputRecipes_.clear();
    outputRecipes_.clear();
    inputMap_.clear();
    outputMap_.clear();
    old.swap(subscriptions_);
    receiveCounts_.clear();
    version_ = -1;
  }
}

int ConnectorRtdeTcp::getProtocolVersion() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return version_;
}

std::map<std::string, int> ConnectorRtdeTcp::getInputMaps() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return inputMap_;
}

std::map<std::string, int> ConnectorRtdeTcp::getOutputMaps() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return outputMap_;
}

std::unordered_map<int, RtdeRecipe> ConnectorRtdeTcp::getRegisteredInputRecipe() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return inputRecipes_;
}

std::unordered_map<int, RtdeRecipe> ConnectorRtdeTcp::getRegisteredOutputRecipe() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return outputRecipes_;
}

int ConnectorRtdeTcp::setTopic(bool toServer, const std::vector<std::string>& names, double frequency, int channel) {
  if (!connected_) {
    ZARN_LOG(logHandler(), LogError) << "setTopic: RTDE client has not connected";
    return -1;
  }
  if (!logined_) {
    ZARN_LOG(logHandler(), LogError) << "setTopic: RTDE client has not logined";
    return -1;
  }
  std::lock_guard<std::recursive_mutex> conn(connMutex_);
  const std::string* missing = nullptr;
  RtdeRecipe recipe;
  bool exhausted = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    const auto& names2ids = toServer ? inputMap_ : outputMap_;
    for (const auto& name : names) {
      if (!names2ids.count(name)) {
        missing = &name;
        break;
      }
    }
    if (!missing) {
      ChannelPool& pool = toServer ? inputPool_ : outputPool_;
      const int id = pool.take(channel);
      if (id < 0) {
        exhausted = true;
      } else {
        recipe = RtdeRecipe{toServer, id, frequency, 0, names};
        (toServer ? inputRecipes_ : outputRecipes_)[id] = recipe;
      }
    }
  }
  if (missing) {
    ZARN_LOG(logHandler(), LogError) << "Cannot find " << *missing << " in input/output map";
    ZARN_LOG(logHandler(), LogError) << "Check recipe FAILED";
    return -1;
  }
  if (exhausted) {
    ZARN_LOG(logHandler(), LogError) << (toServer ? "setTopic: Run out of input chanels."
                                                  : "setTopic: Run out of Output chanels.");
    return -2;
  }
  const json message = buildMessage(kRecipeChannel, [&recipe](OutputBuilder& b) { b.push(recipe); });
  if (sendMessage(message) != 0) return -1;
  return recipe.chanel;
}

int ConnectorRtdeTcp::removeTopic(bool toServer, int channel) {
  if (!connected_) {
    ZARN_LOG(logHandler(), LogError) << "RTDE client has not connected";
    return 1;
  }
  if (!logined_) {
    ZARN_LOG(logHandler(), LogError) << "RTDE client has not logined";
    return 1;
  }
  SubscribeCallback old;  // destroyed outside the lock
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (toServer) {
      inputPool_.give(channel);
      inputRecipes_.erase(channel);
    } else {
      outputPool_.give(channel);
      outputRecipes_.erase(channel);
      auto it = subscriptions_.find(channel);
      if (it != subscriptions_.end()) {
        old = std::move(it->second);
        subscriptions_.erase(it);
      }
      receiveCounts_.erase(channel);
    }
  }
  const RtdeRecipe withdrawn{toServer, channel, 0.0, 0, {}};
  sendMessage(buildMessage(kRecipeChannel, [&withdrawn](OutputBuilder& b) { b.push(withdrawn); }));
  return 0;
}

int ConnectorRtdeTcp::subscribe(int channel, SubscribeCallback callback) {
  SubscribeCallback old;  // destroyed outside the lock
  std::lock_guard<std::mutex> lock(stateMutex_);
  old.swap(subscriptions_[channel]);
  subscriptions_[channel] = std::move(callback);
  receiveCounts_[channel] = 0;
  return 0;
}

int ConnectorRtdeTcp::publish(int channel, const PublishCallback& callback) {
  if (!connected_) {
    ZARN_LOG(logHandler(), LogError) << "publish: RTDE client has not connected";
    return -1;
  }
  if (!logined_) {
    ZARN_LOG(logHandler(), LogError) << "publish: RTDE client has not logined";
    return -1;
  }
  if (!callback) return -1;
  return sendMessage(buildMessage(channel, callback));
}

int ConnectorRtdeTcp::sendMessage(const json& message) {
  ZARN_LOG(logHandler(), LogInfo) << "publish " << logText(message);
  const std::vector<uint8_t> payload = encodeMessage(message);
  if (payload.size() > kMaxType0Payload) {
    ZARN_LOG(logHandler(), LogError) << "RTDE send failed: message of " << payload.size()
                                     << " bytes exceeds the frame limit of " << kMaxType0Payload << " bytes";
    return -1;
  }
  if (!logined_) {
    ZARN_LOG(logHandler(), LogError) << "RTDE send failed because client has not logined yet";
    return -1;
  }
  std::lock_guard<std::recursive_mutex> conn(connMutex_);
  const std::vector<char> frame = writeFrame(reinterpret_cast<const char*>(payload.data()), payload.size(), 0);
  const auto deadline = Clock::now() + timings_.publish;
  std::error_code ec;
  bool timedOut = false;
  {
    std::unique_lock<WriteGate> write(writeGate_, std::defer_lock);
    if (!write.try_lock_until(deadline)) {
      timedOut = true;
    } else {
      const int fd = openFd();
      if (fd < 0) {
        ec = asio::error::not_connected;
      } else {
        size_t written = 0;
        ec = sendAll(fd, frame.data(), frame.size(), deadline, written);
        if (ec == std::errc::timed_out) {
          timedOut = true;
          ec.clear();
          // A frame once started is finished, or the stream would be out of step.
          if (written > 0) {
            size_t more = 0;
            ec = sendAll(fd, frame.data() + written, frame.size() - written, Clock::now() + timings_.socketSend, more);
          }
        }
      }
    }
  }
  if (ec) {
    ZARN_LOG(logHandler(), LogError) << "RTDE send failed: " << ec.message();
    disconnect();
    return -1;
  }
  if (timedOut) {
    ZARN_LOG(logHandler(), LogError) << "RTDE send TIMEOUT";
    return -1;
  }
  return 0;
}

}  // namespace rtde
}  // namespace zarn
