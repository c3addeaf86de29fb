#pragma once
// The output side of one simulated connection, shared by the RPC server and the stream
// server: items run in order on the I/O thread (write bytes, wait, close cleanly, reset),
// one at a time. Internal to the simulated controller (uses asio).

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include <asio.hpp>

namespace zarn::sim {

template <typename Socket>
class OutputQueue : public std::enable_shared_from_this<OutputQueue<Socket>> {
 public:
  struct Item {
    enum class Kind { Write, Wait, Close, Reset } kind = Kind::Write;
    std::string bytes;
    std::chrono::milliseconds wait{0};
  };
  // How the queue ended the connection: a failed write, a Close item or a Reset item.
  enum class End { Failed, Close, Reset };

  explicit OutputQueue(asio::io_context& io) : socket(io), timer_(io) {}
  virtual ~OutputQueue() = default;

  static Item write(std::string bytes) { return {Item::Kind::Write, std::move(bytes), {}}; }
  static Item wait(std::chrono::milliseconds w) { return {Item::Kind::Wait, {}, w}; }
  static Item close() { return {Item::Kind::Close, {}, {}}; }
  static Item reset() { return {Item::Kind::Reset, {}, {}}; }

  // I/O thread only, like everything below.
  void enqueue(Item item) { queue_.push_back(std::move(item)); }
  // Runs the queued items until one is in progress or none is left.
  void run() {
    while (!busy_ && open && !queue_.empty()) {
      Item item = std::move(queue_.front());
      queue_.pop_front();
      auto self = this->shared_from_this();
      switch (item.kind) {
        case Item::Kind::Write: {
          busy_ = true;
          auto data = std::make_shared<std::string>(std::move(item.bytes));
          asio::async_write(socket, asio::buffer(*data), [self, data](const asio::error_code& ec, size_t) {
            self->busy_ = false;
            if (!self->open) return;
            if (ec) {
              self->onQueueEnd(End::Failed);
              return;
            }
            self->run();
          });
          return;
        }
        case Item::Kind::Wait:
          busy_ = true;
          timer_.expires_after(item.wait);
          timer_.async_wait([self](const asio::error_code&) {
            self->busy_ = false;
            self->run();  // does nothing once the connection is closed
          });
          return;
        case Item::Kind::Close:
          onQueueEnd(End::Close);
          return;
        case Item::Kind::Reset:
          onQueueEnd(End::Reset);
          return;
      }
    }
  }
  size_t queued() const { return queue_.size(); }
  // The connection is closing: drops what is queued and stops a wait.
  void stopQueue() {
    open = false;
    queue_.clear();
    timer_.cancel();
  }

  Socket socket;
  bool open = true;

 protected:
  virtual void onQueueEnd(End how) = 0;

 private:
  asio::steady_timer timer_;
  std::deque<Item> queue_;
  bool busy_ = false;
};

}  // namespace zarn::sim
