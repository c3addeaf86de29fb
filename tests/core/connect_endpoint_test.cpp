// The connect of the RPC, real-time and script clients refuses a value that names no endpoint
// with std::system_error (invalid_argument) before it opens a socket: a port outside 0..65535
// (which the system would take modulo 65536) and an address with a NUL inside (which the
// system would cut there) never reach the listener they would otherwise name.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/client_fixture.h"
#include "zarn/kivo_sdk/rpc_client.h"
#include "zarn/kivo_sdk/rtde_client.h"
#include "zarn/kivo_sdk/script_client.h"

namespace zarn::test {
namespace {

using namespace std::string_literals;

// A loopback TCP listener that never accepts: a connect that reached it waits in its queue.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::system_error(errno, std::system_category(), "listener");
    port_ = ntohs(addr.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }
  // True when a connection waits to be accepted (a client's connect completes the handshake
  // before it returns, so nothing arrives later).
  bool reached() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

struct Client {
  const char* name;
  std::function<int(const std::string&, int)> connect;
};

// Calls `connect`, which must throw std::system_error with code invalid_argument; returns its
// text (empty, with a failure recorded, otherwise).
std::string refusal(const std::function<int()>& connect) {
  try {
    const int rc = connect();
    ADD_FAILURE() << "connect returned " << rc;
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::invalid_argument) << e.what();
    return e.what();
  }
  return {};
}

TEST(ConnectEndpoint, BadPortsAndAddressesAreRefusedBeforeAnySocket) {
  struct Case {
    const char* name;
    std::string ip;
    int port;           // added to the listener's port when `relative`
    bool relative;
    const char* named;  // what the refusal's text names
  };
  const Case cases[] = {
      {"port + 65536", "127.0.0.1", 65536, true, "is outside 0..65535"},
      {"port - 65536", "127.0.0.1", -65536, true, "is outside 0..65535"},
      {"-1", "127.0.0.1", -1, false, "port -1 is outside 0..65535"},
      {"65536", "127.0.0.1", 65536, false, "port 65536 is outside 0..65535"},
      {"INT_MAX", "127.0.0.1", INT_MAX, false, "is outside 0..65535"},
      {"INT_MIN", "127.0.0.1", INT_MIN, false, "is outside 0..65535"},
      {"NUL then garbage", "127.0.0.1\0garbage"s, 0, true, R"(address "127.0.0.1\x00garbage" contains a NUL)"},
      {"NUL at the end", "127.0.0.1\0"s, 0, true, "contains a NUL character"},
      {"NUL alone", "\0"s, 0, true, "contains a NUL character"},
      {"host name", "localhost", 0, true, "localhost"},
  };
  auto rpc = std::make_shared<kivo_sdk::RpcClient>();
  kivo_sdk::RtdeClient rtde;
  kivo_sdk::ScriptClient script;
  const Client clients[] = {
      {"RpcClient", [&](const std::string& ip, int port) { return rpc->connect(ip, port); }},
      {"RtdeClient", [&](const std::string& ip, int port) { return rtde.connect(ip, port); }},
      {"ScriptClient", [&](const std::string& ip, int port) { return script.connect(ip, port); }},
  };
  Listener listener;
  for (const auto& client : clients) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(client.name) + ": " + c.name);
      const int port = c.relative ? listener.port() + c.port : c.port;
      EXPECT_NE(refusal([&] { return client.connect(c.ip, port); }).find(c.named), std::string::npos);
      EXPECT_FALSE(listener.reached());
    }
  }
}

// Checked first: a connected client does not answer a bad port with "already connected".
TEST(ConnectEndpoint, ConnectedRpcClientStillRefusesABadPort) {
  sim::SimulatedController sim;
  auto rpc = connectAndLogin(sim);
  refusal([&] { return rpc->connect("127.0.0.1", sim.rpcPort() + 65536); });
  EXPECT_TRUE(rpc->hasConnected());
}

}  // namespace
}  // namespace zarn::test
