#pragma once
// Loopback TCP server with one I/O thread, shared by the simulated real-time and script
// channels: accepts connections, reads, and writes queued bytes in order per connection
// (optionally in pieces with pauses, through the OutputQueue the RPC server uses too),
// closes cleanly or with a reset. Internal to the
// simulated controller (its header uses asio).

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "simulated_controller/output_queue.h"

namespace zarn::sim {

class StreamServer {
 public:
  struct Connection : OutputQueue<asio::ip::tcp::socket> {
    Connection(asio::io_context& io, StreamServer* owner) : OutputQueue(io), server(owner) {}
    StreamServer* server;
    int number = 0;
    std::array<char, 65536> buffer{};
    std::shared_ptr<void> state;  // the channel's own per-connection state

   protected:
    void onQueueEnd(End how) override;
  };
  using ConnectionPtr = std::shared_ptr<Connection>;

  explicit StreamServer(uint16_t port);
  virtual ~StreamServer();
  StreamServer(const StreamServer&) = delete;
  StreamServer& operator=(const StreamServer&) = delete;

  uint16_t port() const { return port_; }
  size_t connectionCount() const;

 protected:
  // Starts accepting; call once the derived object is complete.
  void start();
  // Stops the I/O thread; call first thing in the derived destructor.
  void stop();

  // Run on the I/O thread.
  virtual void onAccept(const ConnectionPtr& c) {}
  virtual void onData(const ConnectionPtr& c, const char* data, size_t n) = 0;
  virtual void onClosed(const ConnectionPtr& c) {}

  // From any thread. Bytes are written in order; `cuts` splits them (offsets ascending)
  // with `gap` between pieces.
  void write(const ConnectionPtr& c, std::string bytes);
  void writeSplit(const ConnectionPtr& c, std::string bytes, const std::vector<size_t>& cuts,
                  std::chrono::milliseconds gap);
  // Every open connection (a snapshot).
  std::vector<ConnectionPtr> connections() const;
  // Closes every open connection (FIN, or RST when `reset`); returns once done.
  void closeAll(bool reset);

  asio::io_context& io() { return io_; }

 private:
  void accept();
  void read(const ConnectionPtr& c);
  void close(const ConnectionPtr& c, bool reset);

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;  // guards connections_
  std::vector<ConnectionPtr> connections_;
  int accepted_ = 0;  // I/O thread only
};

}  // namespace zarn::sim
