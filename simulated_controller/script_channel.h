#pragma once
// Simulated script channel: the peer of ScriptClient.
//
// It reads script texts, each ended by "\r\n\r\n", records them (without the terminator),
// and sends events back: JSON objects ended by "\r\n\r\n" ("updateVariable" and "error"),
// whole, several in one write, or split across writes. A handler can answer each script
// with events. One I/O thread serves every connection; every public method may be called
// from any thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarn::sim {

using json = nlohmann::json;

class ScriptChannel {
 public:
  struct Options {
    uint16_t port = 0;  // 0 = ephemeral, on 127.0.0.1
  };

  ScriptChannel();
  explicit ScriptChannel(Options options);
  ~ScriptChannel();
  ScriptChannel(const ScriptChannel&) = delete;
  ScriptChannel& operator=(const ScriptChannel&) = delete;

  uint16_t port() const;

  // Events answering each received script, sent on its connection (called on the I/O thread).
  void setScriptHandler(std::function<std::vector<json>(const std::string& script)> handler);

  // Bytes pushed to every open connection: one event (its text and the terminator), or any
  // bytes as they are, optionally split at `cuts` with `gap` between the pieces.
  void sendEvent(const json& event);
  void sendRaw(std::string bytes);
  void sendRawSplit(std::string bytes, std::vector<size_t> cuts, std::chrono::milliseconds gap);
  // Ends every open connection: cleanly (FIN) or with a reset (RST).
  void closeConnections();
  void resetConnections();

  // Scripts received, without their terminators, in arrival order.
  std::vector<std::string> scripts() const;
  // Every byte received, in order (to check exact bytes).
  std::string received() const;
  size_t connectionCount() const;
  size_t acceptedCount() const;
  bool waitForScripts(size_t n, std::chrono::milliseconds bound) const;
  bool waitForConnections(size_t accepted, std::chrono::milliseconds bound) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The text of an event as the controller writes it: compact JSON and "\r\n\r\n".
std::string scriptEvent(const json& event);

}  // namespace zarn::sim
