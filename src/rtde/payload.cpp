#include "rtde/payload.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "rpc/json_convert.h"
#include "rpc/peer_json.h"
#include "rpc/type_json.h"
#include "rtde/cbor_cursor.h"
#include "transport/text.h"
#include "transport/thread_slot.h"

namespace zarn {

using nlohmann::json;

namespace rtde {

namespace {

// Calls `convert` with element i of the message as the JSON library would decode it: a
// scalar read in place, another CBOR item decoded on its own, or the document's element.
template <typename Convert>
auto withElement(const InputParser::State& s, size_t i, Convert convert) {
  if (!s.cbor) return convert(s.document[i]);
  const uint8_t* item = s.bytes.data() + s.starts[i];
  json scalar;
  if (cbor::readScalar(item, scalar)) return convert(scalar);
  return convert(json::from_cbor(item, s.bytes.data() + s.starts[i + 1], /*strict=*/true));
}

}  // namespace

double toDouble(const json& v) { return v.is_number() ? v.get<double>() : std::nan(""); }

namespace {

// A signed integer the JSON library decoded from CBOR as its nearest double: it holds -1 - n for
// the item's argument n, wrapped into 0..2^63-1 when n >= 2^63, so ~value gives n back.
double unwrappedDouble(int64_t value) { return cbor::negativeToDouble(~static_cast<uint64_t>(value)); }

// An element of a document as popDouble gives it: as toDouble, but a signed integer of a
// document decoded from CBOR through its argument (the JSON library wraps those below -2^63),
// as the in-place reading does.
double documentDouble(const InputParser::State& s, const json& v) {
  if (s.cborDocument && v.type() == json::value_t::number_integer) return unwrappedDouble(v.get<int64_t>());
  return toDouble(v);
}

}  // namespace

json decodePayload(const char* data, size_t len, bool* fromCbor) {
  if (fromCbor) *fromCbor = false;
  try {
    json value = parsePeerCbor(reinterpret_cast<const uint8_t*>(data), len);
    if (fromCbor) *fromCbor = true;
    return value;
  } catch (const std::exception&) {
    // Not one complete CBOR item: try the same bytes as JSON text.
  }
  return parsePeerJson(data, len);
}

void decodeInto(InputParser::State& state, const char* data, size_t len) {
  state.pos.store(1, std::memory_order_relaxed);
  state.live.store(true, std::memory_order_relaxed);
  state.bytes.resize(len);
  if (len) std::memcpy(state.bytes.data(), data, len);
  if (cbor::scan(state.bytes.data(), len, state.starts, state.valid)) {
    state.cbor = true;
    state.document = nullptr;
    return;
  }
  state.cbor = false;
  state.valid = false;
  state.document = nullptr;
  state.document = parsePeerJson(data, len);
  state.valid = state.document.is_array();
}

std::shared_ptr<InputParser::State> decodeReceived(const char* data, size_t len) {
  // The thread's state is reused while no parser copy holds it; after the thread's objects
  // are gone (at exit) each message gets a state of its own.
  std::shared_ptr<InputParser::State>* slot = threadSlot<std::shared_ptr<InputParser::State>>();
  std::shared_ptr<InputParser::State> own;
  std::shared_ptr<InputParser::State>& state = slot ? *slot : own;
  if (!state || state.use_count() != 1) {
    state = std::make_shared<InputParser::State>();  // the previous one is still held by a parser copy
  } else {
#ifndef __SANITIZE_THREAD__  // (the thread sanitizer does not model fences)
    // The reads of the last other holder, which dropped its copy, happen before the refill.
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
  }
  decodeInto(*state, data, len);
  return state;
}

int messageChannel(const InputParser::State& state) {
  if (state.size() == 0) return jsonrpc_client::toInt(json());
  if (state.cbor && state.bytes[state.starts[0]] < 0x18) return state.bytes[state.starts[0]];  // 0..23 in its head
  return withElement(state, 0, jsonrpc_client::toInt);
}

json messageJson(const InputParser::State& state) {
  json value = state.cbor ? json::from_cbor(state.bytes.begin(), state.bytes.end(), /*strict=*/true) : state.document;
  if (state.cbor || state.cborDocument) unwrapCborIntegers(value);
  return value;
}

void unwrapCborIntegers(json& value) {
  if (value.type() == json::value_t::number_integer) {
    const int64_t v = value.get<int64_t>();
    if (v >= 0) value = unwrappedDouble(v);
  } else if (value.is_structured()) {
    for (auto& e : value) unwrapCborIntegers(e);
  }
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
    if (c >= 0x20 && c <= 0x7e)
      out.push_back(static_cast<char>(c));
    else
      appendHexEscape(out, c);
  }
  return out;
}

}  // namespace rtde

namespace kivo_sdk {

// ---- InputParser ----

InputParser::State::State(json v, bool fromCbor)
    : valid(v.is_array()), document(std::move(v)), cborDocument(fromCbor) {}

namespace {

// Takes the element at the read position and advances, or returns `end` at the end of
// the message (also once the parser's callback has returned).
template <typename T, typename Take>
T pop(InputParser::State* s, T end, Take take) {
  if (!s || !s->valid || !s->live.load(std::memory_order_acquire)) return end;
  const int i = s->pos.load(std::memory_order_relaxed);
  if (i < 0 || static_cast<size_t>(i) >= s->size()) return end;
  s->pos.store(i + 1, std::memory_order_relaxed);
  return take(*s, static_cast<size_t>(i));
}

template <typename T, typename Convert>
T popConverted(InputParser::State* s, T end, Convert convert) {
  return pop<T>(s, end, [&](const InputParser::State& st, size_t i) { return rtde::withElement(st, i, convert); });
}

}  // namespace

InputParser::InputParser() = default;
InputParser::InputParser(std::shared_ptr<State> state) : d_(std::move(state)) {}

int InputParser::popInt32() { return popConverted<int>(d_.get(), 0, jsonrpc_client::toInt); }

int64_t InputParser::popInt64() { return popConverted<int64_t>(d_.get(), 0, jsonrpc_client::toInt64); }

double InputParser::popDouble() {
  State* s = d_.get();
  if (s && s->cbor) {  // the real-time path, pop as above written out: a received frame read in place
    if (!s->valid || !s->live.load(std::memory_order_acquire)) return 0.0;
    const int i = s->pos.load(std::memory_order_relaxed);
    if (i < 0 || static_cast<size_t>(i) + 1 >= s->starts.size()) return 0.0;
    s->pos.store(i + 1, std::memory_order_relaxed);
    double d;  // as toDouble: a number as double, anything else NaN
    return rtde::cbor::readNumber(s->bytes.data() + s->starts[static_cast<size_t>(i)], d) ? d : std::nan("");
  }
  return pop<double>(s, 0.0, [](const State& st, size_t i) { return rtde::documentDouble(st, st.document[i]); });
}

char InputParser::popChar() {
  return popConverted<char>(d_.get(), 0, [](const json& v) { return static_cast<char>(jsonrpc_client::toInt(v)); });
}

std::vector<double> InputParser::popVectorDouble() {
  return pop<std::vector<double>>(d_.get(), {}, [](const State& s, size_t i) {
    std::vector<double> out;
    if (!s.cbor) {
      const json& v = s.document[i];
      if (!v.is_array()) return out;
      out.reserve(v.size());
      for (const auto& e : v) out.push_back(rtde::documentDouble(s, e));
      return out;
    }
    const uint8_t* p = s.bytes.data();
    rtde::cbor::forEachElement(p, s.starts[i], [&](size_t at) {
      double d;
      out.push_back(rtde::cbor::readNumber(p + at, d) ? d : std::nan(""));
    });
    return out;
  });
}

std::vector<JointStateType> InputParser::popVectorJointStateType() {
  return popConverted<std::vector<JointStateType>>(d_.get(), {}, [](const json& v) {
    if (!v.is_array()) throw json::type_error::create(302, std::string("type must be array, but is ") + v.type_name(), &v);
    std::vector<JointStateType> out;
    out.reserve(v.size());
    for (const auto& e : v) out.push_back(e.get<JointStateType>());
    return out;
  });
}

RobotModeType InputParser::popRobotModeType() {
  return popConverted<RobotModeType>(d_.get(), RobotModeType::Disconnected,
                                     [](const json& v) { return v.get<RobotModeType>(); });
}

SafetyModeType InputParser::popSafetyModeType() {
  return popConverted<SafetyModeType>(d_.get(), SafetyModeType::Undefined,
                                      [](const json& v) { return v.get<SafetyModeType>(); });
}

RuntimeState InputParser::popRuntimeState() {
  return popConverted<RuntimeState>(d_.get(), RuntimeState::Running, [](const json& v) { return v.get<RuntimeState>(); });
}

std::vector<RobotMsg> InputParser::popRobotMsgVector() {
  return popConverted<std::vector<RobotMsg>>(d_.get(), {}, [](const json& v) {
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
