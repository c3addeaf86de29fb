#pragma once
// Simulated real-time data exchange (RTDE) channel: the peer of RtdeClient.
//
// On every connection it first sends the connect information (a JSON object, then "\n\n")
// with its input and output name maps. It records what the client sends: recipe
// announcements on channel 100 (remembering each channel's segments and frequency),
// published input messages and heartbeats. For every announced output recipe it streams
// [channel, values...] at the recipe's frequency, the values taken from setValue or the
// value source. Tests can also push any bytes (JSON-text payloads, type-1 frames, split or
// merged frames, junk, oversize lengths), stay silent, close or reset, and replace the
// connect information.
//
// All connections are served by one I/O thread owned by the channel; every public method
// may be called from any thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarn::sim {

using json = nlohmann::json;

class RtdeChannel {
 public:
  struct Options {
    uint16_t port = 0;  // 0 = ephemeral, on 127.0.0.1
    std::string protocol = "rtde";
    int version = 1;
    std::map<std::string, int> input;   // empty: the default robot's names
    std::map<std::string, int> output;  // empty: the default robot's names (realtime_values.h)
    bool stream = true;                 // stream announced output recipes
    bool jsonText = false;              // stream JSON text payloads instead of CBOR
    int frameType = 0;                  // frame type of streamed messages
  };

  // A message the client sent on a channel other than 100, or a recipe it announced.
  struct Received {
    int connection = 0;  // counting from 1
    json message;        // the whole array, channel first
  };

  RtdeChannel();
  explicit RtdeChannel(Options options);
  ~RtdeChannel();
  RtdeChannel(const RtdeChannel&) = delete;
  RtdeChannel& operator=(const RtdeChannel&) = delete;

  uint16_t port() const;
  const Options& options() const;

  // Connect information sent at the next connections: these bytes exactly instead of the
  // built text (an empty text sends nothing); nullopt restores the built text.
  void setConnectInfoText(std::optional<std::string> bytes);

  // Values streamed for output names: a fixed value per name, else the source (called on the
  // I/O thread with the name and the seconds since start), else, with no source, 0.0. A
  // source answers null for a name it has no value for: null is streamed and the name logged
  // to standard error once.
  void setValue(const std::string& name, json value);
  void setValueSource(std::function<json(const std::string& name, double seconds)> source);
  // Turns streaming of announced recipes on or off (already running streams stop or resume).
  void setStreaming(bool on);

  // Bytes pushed to every open connection, as they are or split at `cuts` with `gap`.
  void sendRaw(std::string bytes);
  void sendRawSplit(std::string bytes, std::vector<size_t> cuts, std::chrono::milliseconds gap);
  // Ends every open connection: cleanly (FIN) or with a reset (RST).
  void closeConnections();
  void resetConnections();

  // Records.
  std::vector<Received> recipes() const;    // recipe messages [100, recipe] in arrival order
  std::vector<Received> published() const;  // other messages in arrival order
  size_t undecodable() const;               // frames that were neither CBOR nor JSON text
  size_t heartbeats() const;                // "__ping__\0" sequences received
  uint64_t bytesReceived() const;           // every byte clients sent, all connections
  size_t connectionCount() const;           // open connections
  size_t acceptedCount() const;             // connections accepted since start
  uint64_t framesSent(int channel) const;   // messages streamed on a channel, all connections
  // The output recipe announced last for a channel on any connection (null when withdrawn).
  json outputRecipe(int channel) const;

  // Waits until `condition` holds, re-evaluating it whenever something is recorded, at most
  // `bound`. The condition may call the record accessors.
  bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A frame as the controller writes it: [channel, values...] as CBOR (or `payload` as given).
std::string rtdeFrame(const json& message, int type = 0);
std::string rawFrame(const std::string& payload, int type = 0);

}  // namespace zarn::sim
