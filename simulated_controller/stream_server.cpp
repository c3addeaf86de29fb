#include "simulated_controller/stream_server.h"

#include <algorithm>
#include <future>
#include <iostream>

namespace zarn::sim {

namespace {
// Output a client does not read is dropped beyond this many queued items.
constexpr size_t kMaxQueued = 200000;
}  // namespace

StreamServer::StreamServer(uint16_t port) : acceptor_(io_) {
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
  // With port 0 the system picks a free port, and this reads back the real one.
  port_ = acceptor_.local_endpoint().port();
}

StreamServer::~StreamServer() { stop(); }

void StreamServer::start() {
  accept();
  thread_ = std::thread([this] {
    // An exception escaping a handler is logged and run resumes. The thread ends only when run
    // returns normally.
    for (;;) {
      try {
        io_.run();
        return;
      } catch (const std::exception& e) {
        std::cerr << "simulated stream channel: " << e.what() << '\n';
      }
    }
  });
}

void StreamServer::stop() {
  if (!thread_.joinable()) return;
  // Closing is posted so it runs on the I/O thread and never races a pending handler. io_.stop
  // then makes run return so the join below completes.
  asio::post(io_, [this] {
    asio::error_code ignored;
    acceptor_.close(ignored);
    for (const auto& c : connections()) close(c, false);
    io_.stop();
  });
  thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.clear();
}

size_t StreamServer::connectionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size();
}

std::vector<StreamServer::ConnectionPtr> StreamServer::connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

void StreamServer::accept() {
  acceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    if (ec) {
      // operation_aborted comes from closing the acceptor, so accepting ends. Any other error just
      // retries.
      if (ec != asio::error::operation_aborted) accept();
      return;
    }
    auto c = std::make_shared<Connection>(io_, this);
    c->socket = std::move(socket);
    asio::error_code ignored;
    c->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    // Numbers start at 1 and increase by one for each accepted connection.
    c->number = ++accepted_;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      connections_.push_back(c);
    }
    onAccept(c);
    read(c);
    accept();
  });
}

void StreamServer::read(const ConnectionPtr& c) {
  c->socket.async_read_some(asio::buffer(c->buffer), [this, c](const asio::error_code& ec, size_t n) {
    // A read completing after close (for example from onData) must not restart the read loop.
    if (!c->open) return;
    if (ec) {
      close(c, false);
      return;
    }
    onData(c, c->buffer.data(), n);
    if (c->open) read(c);
  });
}

void StreamServer::write(const ConnectionPtr& c, std::string bytes) { writeSplit(c, std::move(bytes), {}, {}); }

void StreamServer::writeSplit(const ConnectionPtr& c, std::string bytes, const std::vector<size_t>& cuts,
                              std::chrono::milliseconds gap) {
  std::vector<Connection::Item> items;
  size_t from = 0;
  for (size_t cut : cuts) {
    // Out-of-order or out-of-range cuts are skipped. Example: "abcdef" with cuts {2,2,9} gives
    // "ab", a wait, then "cdef".
    if (cut <= from || cut >= bytes.size()) continue;
    items.push_back(Connection::write(bytes.substr(from, cut - from)));
    items.push_back(Connection::wait(gap));
    from = cut;
  }
  items.push_back(Connection::write(bytes.substr(from)));
  asio::post(io_, [c, items = std::move(items)]() mutable {
    if (!c->open) return;
    // A batch that would pass kMaxQueued is dropped whole, never in part.
    if (c->queued() + items.size() > kMaxQueued) return;
    for (auto& item : items) c->enqueue(std::move(item));
    c->run();
  });
}

void StreamServer::Connection::onQueueEnd(End how) {
  server->close(std::static_pointer_cast<Connection>(shared_from_this()), how == End::Reset);
}

void StreamServer::close(const ConnectionPtr& c, bool reset) {
  if (!c->open) return;
  c->stopQueue();
  asio::error_code ignored;
  if (reset) {
    // Linger on with a zero timeout makes close send RST instead of FIN.
    c->socket.set_option(asio::socket_base::linger(true, 0), ignored);
  } else {
    c->socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  }
  c->socket.close(ignored);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.erase(std::remove(connections_.begin(), connections_.end(), c), connections_.end());
  }
  onClosed(c);
}

void StreamServer::closeAll(bool reset) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  asio::post(io_, [this, reset, done] {
    for (const auto& c : connections()) close(c, reset);
    done->set_value();
  });
  // Returns after at most 5 s even if the posted closes have not run. The promise is shared so it
  // outlives this wait.
  finished.wait_for(std::chrono::seconds(5));
}

}  // namespace zarn::sim
