#include "rtde/payload.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "rpc/json_convert.h"
#include "rpc/peer_json.h"
#include "rpc/type_json.h"

namespace zarn {

using nlohmann::json;

namespace rtde {

double toDouble(const json& v) { return v.is_number() ? v.get<double>() : std::nan(""); }

json decodePayload(const char* data, size_t len) {
  try {
    return parsePeerCbor(reinterpret_cast<const uint8_t*>(data), len);
  } catch (const std::exception&) {
    // Not one complete CBOR item: try the same bytes as JSON text.
  }
  return parsePeerJson(data, len);
}

std::vector<uint8_t> encodeMessage(const json& message) { return json::to_cbor(message); }

json buildMessage(int channel, const RtdeClient::PublishCallback& callback) {
  auto state = std::make_shared<OutputBuilder::State>(channel);
  struct EndOfLife {
    OutputBuilder::State& s;
    ~EndOfLife() {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.live = false;
    }
  };
  {
    EndOfLife end{*state};
    OutputBuilder builder(state);
    callback(builder);
  }
  return std::move(state->message);
}

std::string logText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string dumpBytes(const char* data, size_t len) {
  std::string out = "len: " + std::to_string(len) + " data: ";
  out.reserve(out.size() + len);
  for (size_t i = 0; i < len; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    out.push_back(c < 32 ? '-' : static_cast<char>(c));
  }
  return out;
}

}  // namespace rtde

namespace kivo_sdk {

// ---- InputParser ----

namespace {

// Takes the element at the read position and advances, or returns `end` at the end of
// the message (also once the parser's callback has returned).
template <typename T, typename Convert>
T pop(InputParser::State* s, T end, Convert convert) {
  if (!s || !s->valid || !s->live.load(std::memory_order_acquire)) return end;
  const int i = s->pos.load(std::memory_order_relaxed);
  if (i < 0 || static_cast<size_t>(i) >= s->value.size()) return end;
  s->pos.store(i + 1, std::memory_order_relaxed);
  return convert(s->value[static_cast<size_t>(i)]);
}

}  // namespace

InputParser::InputParser() = default;
InputParser::InputParser(std::shared_ptr<State> state) : d_(std::move(state)) {}

int InputParser::popInt32() { return pop<int>(d_.get(), 0, jsonrpc_client::toInt); }

int64_t InputParser::popInt64() { return pop<int64_t>(d_.get(), 0, jsonrpc_client::toInt64); }

double InputParser::popDouble() { return pop<double>(d_.get(), 0.0, rtde::toDouble); }

char InputParser::popChar() {
  return pop<char>(d_.get(), 0, [](const json& v) { return static_cast<char>(jsonrpc_client::toInt(v)); });
}

std::vector<double> InputParser::popVectorDouble() {
  return pop<std::vector<double>>(d_.get(), {}, [](const json& v) {
    std::vector<double> out;
    if (!v.is_array()) return out;
    out.reserve(v.size());
    for (const auto& e : v) out.push_back(rtde::toDouble(e));
    return out;
  });
}

std::vector<JointStateType> InputParser::popVectorJointStateType() {
  return pop<std::vector<JointStateType>>(d_.get(), {}, [](const json& v) {
    if (!v.is_array()) throw json::type_error::create(302, std::string("type must be array, but is ") + v.type_name(), &v);
    std::vector<JointStateType> out;
    out.reserve(v.size());
    for (const auto& e : v) out.push_back(e.get<JointStateType>());
    return out;
  });
}

RobotModeType InputParser::popRobotModeType() {
  return pop<RobotModeType>(d_.get(), RobotModeType::Disconnected, [](const json& v) { return v.get<RobotModeType>(); });
}

SafetyModeType InputParser::popSafetyModeType() {
  return pop<SafetyModeType>(d_.get(), SafetyModeType::Undefined, [](const json& v) { return v.get<SafetyModeType>(); });
}

RuntimeState InputParser::popRuntimeState() {
  return pop<RuntimeState>(d_.get(), RuntimeState::Running, [](const json& v) { return v.get<RuntimeState>(); });
}

std::vector<RobotMsg> InputParser::popRobotMsgVector() {
  return pop<std::vector<RobotMsg>>(d_.get(), {}, [](const json& v) {
    std::vector<RobotMsg> out;
    common_interface::from_json(v, out);
    return out;
  });
}

// ---- OutputBuilder ----

namespace {

template <typename T>
void store(OutputBuilder::State& s, T&& value) {
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.live) throw std::logic_error("OutputBuilder used after its publish callback returned");
  s.message[s.pos] = std::forward<T>(value);  // grows the array, filling any gap with null
  ++s.pos;
}

}  // namespace

OutputBuilder::OutputBuilder(std::shared_ptr<State> state) : d_(std::move(state)) {
  if (!d_) throw std::invalid_argument("OutputBuilder needs a message");
}

OutputBuilder& OutputBuilder::push(int value) {
  store(*d_, json(value));
  return *this;
}

OutputBuilder& OutputBuilder::push(double value) {
  store(*d_, json(value));
  return *this;
}

OutputBuilder& OutputBuilder::push(const std::vector<double>& values) {
  store(*d_, json(values));
  return *this;
}

OutputBuilder& OutputBuilder::push(const std::string& text) {
  store(*d_, json(text));
  return *this;
}

OutputBuilder& OutputBuilder::push(char c) {
  store(*d_, json(static_cast<unsigned>(static_cast<unsigned char>(c))));
  return *this;
}

OutputBuilder& OutputBuilder::push(const RtdeRecipe& recipe) {
  json j;
  common_interface::to_json(j, recipe);
  store(*d_, std::move(j));
  return *this;
}

}  // namespace kivo_sdk
}  // namespace zarn
