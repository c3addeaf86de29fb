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

// One received message. A CBOR payload is kept as its bytes and read in place as values are
// popped; a JSON-text payload (and a parser made over a document) is kept as a document.
// A state is refilled for the next message only while nobody else holds it, so a reader
// that kept a parser copy never sees its message change.
struct ZARN_NO_EXPORT InputParser::State {
  State() = default;
  State(nlohmann::json v, bool fromCbor);

  // Number of top-level elements (0 when the message is not an array).
  size_t size() const { return cbor ? (starts.empty() ? 0 : starts.size() - 1) : valid ? document.size() : 0; }

  bool cbor = false;
  bool valid = false;                 // the message is an array
  std::vector<uint8_t> bytes;         // CBOR form: the payload
  std::vector<size_t> starts;         // element i spans bytes [starts[i], starts[i + 1])
  nlohmann::json document;            // document form
  // The document was decoded from CBOR: each signed integer in it is -1 - n for the item's
  // argument n, which the JSON library wraps into 0..2^63-1 when n >= 2^63; popDouble takes
  // it back through n (the integer pops cut the wrapped value, which has the same low bits).
  bool cborDocument = false;
  std::atomic<int> pos{1};            // element 0 is the channel id
  std::atomic<bool> live{true};
};

struct ZARN_NO_EXPORT OutputBuilder::State {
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
// parse error on failure). Nesting is depth-limited. `fromCbor`, when given, is set to
// whether the payload was read as CBOR.
nlohmann::json decodePayload(const char* data, size_t len, bool* fromCbor = nullptr);

// Reads a received payload into `state` for popping, with the acceptance rules of
// decodePayload: a payload that decodePayload reads as CBOR is kept as bytes and read in
// place (no document is built); any other is parsed as JSON text (throws PeerJsonError).
// Resets the read position to 1 and makes the state live; buffers keep their capacity.
void decodeInto(InputParser::State& state, const char* data, size_t len);

// The receive side's message state for `data`: the calling thread's state of the previous
// message, refilled, unless a parser copy still holds it (then a new one). The caller ends
// its life (live = false) when the subscription callback returns.
std::shared_ptr<InputParser::State> decodeReceived(const char* data, size_t len);

// Element 0 of a message that is an array, converted to int as a channel id (a message
// without elements converts null, which throws the JSON library's type error).
int messageChannel(const InputParser::State& state);

// The message as a document of its values (for log lines): as the JSON library decodes it,
// with unwrapCborIntegers applied when it came from CBOR.
nlohmann::json messageJson(const InputParser::State& state);

// In a document the JSON library decoded from CBOR, replaces each signed integer it wrapped
// (one below -2^63, held as 0..2^63-1) by the integer's nearest double, so that the document
// shows the values sent. Recurses once per nesting level (peer documents are depth-limited).
void unwrapCborIntegers(nlohmann::json& value);

// CBOR encoding of a message.
std::vector<uint8_t> encodeMessage(const nlohmann::json& message);

// Builds [channel, ...] with `callback`; the builder handed to it refuses use after return.
// Exceptions from the callback pass through.
nlohmann::json buildMessage(int channel, const RtdeClient::PublishCallback& callback);

// Compact JSON text for log lines; invalid UTF-8 is replaced instead of throwing.
std::string logText(const nlohmann::json& value);

// "len: N data: ..." with every byte outside 0x20..0x7e written as \xHH.
std::string dumpBytes(const char* data, size_t len);

// A parser over `value` and the means to end its life when the callback returns;
// `fromCbor` when decodePayload read `value` from CBOR.
inline std::shared_ptr<InputParser::State> makeParserState(nlohmann::json value, bool fromCbor = false) {
  return std::make_shared<InputParser::State>(std::move(value), fromCbor);
}

}  // namespace rtde
}  // namespace zarn
