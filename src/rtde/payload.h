#pragma once
// RTDE messages: a JSON array [channel, values...] sent as CBOR in a type-0 frame;
// received payloads are CBOR or, failing that, JSON text. Also the conversions the pops
// use and the state records behind InputParser and OutputBuilder.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zarn/kivo_sdk/rtde_client.h"

namespace zarn {
namespace kivo_sdk {

struct InputParser::State {
  explicit State(nlohmann::json v) : value(std::move(v)), valid(value.is_array()) {}
  const nlohmann::json value;  // never changed, so a late reader never races a writer
  const bool valid;
  std::atomic<int> pos{1};  // element 0 is the channel id
  std::atomic<bool> live{true};
};

struct OutputBuilder::State {
  explicit State(int channel) : message(nlohmann::json::array({channel})) {}
  std::mutex mutex;
  nlohmann::json message;
  unsigned pos = 1;
  bool live = true;
};

}  // namespace kivo_sdk

namespace rtde {

using kivo_sdk::InputParser;
using kivo_sdk::OutputBuilder;
using kivo_sdk::RtdeClient;

// Recipe announcements travel on this channel; topics use 0..99.
constexpr int kRecipeChannel = 100;
constexpr int kChannelCount = 100;

// The heartbeat: written unframed on the stream.
constexpr char kHeartbeat[] = "__ping__";  // plus its terminating zero: 9 bytes
constexpr size_t kHeartbeatSize = sizeof(kHeartbeat);

// Integer conversions of peer values are the core's (jsonrpc_client::toInt, toInt64).
// Any number as double; anything else NaN.
double toDouble(const nlohmann::json& v);

// Decodes a received payload: strict CBOR, else JSON text (which throws the JSON library's
// parse error on failure). Nesting is depth-limited.
nlohmann::json decodePayload(const char* data, size_t len);

// CBOR encoding of a message.
std::vector<uint8_t> encodeMessage(const nlohmann::json& message);

// Builds [channel, ...] with `callback`; the builder handed to it refuses use after return.
// Exceptions from the callback pass through.
nlohmann::json buildMessage(int channel, const RtdeClient::PublishCallback& callback);

// Compact JSON text for log lines; invalid UTF-8 is replaced instead of throwing.
std::string logText(const nlohmann::json& value);

// "len: N data: ..." with bytes 0..31 written as '-'.
std::string dumpBytes(const char* data, size_t len);

// A parser over `value` and the means to end its life when the callback returns.
inline std::shared_ptr<InputParser::State> makeParserState(nlohmann::json value) {
  return std::make_shared<InputParser::State>(std::move(value));
}

}  // namespace rtde
}  // namespace zarn
