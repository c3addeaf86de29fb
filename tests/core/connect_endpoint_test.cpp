// The connect of the RPC, real-time and script clients refuses a value that names no endpoint
// with std::system_error (invalid_argument) before it opens a socket: a port outside 0..65535
// (which the system would take modulo 65536) and an address with a NUL inside (which the
// system would cut there) never reach the listener they would otherwise name.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "simulated_controller/rtde_channel.h"
#include "simulated_controller/script_channel.h"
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
      {"newline and escape sequence", "evil\n\x1b[2J\x1b]0;x\x07", 0, true, R"(address "evil\x0A\x1B[2J\x1B]0;x\x07")"},
      {"invalid UTF-8", "h\xff\xc3", 0, true, R"(address "h\xFF\xC3")"},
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
      const std::string text = refusal([&] { return client.connect(c.ip, port); });
      EXPECT_NE(text.find(c.named), std::string::npos) << text;
      // Given bytes reach a terminal escaped, never raw.
      EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char ch) {
        return static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7f;
      })) << text;
      EXPECT_FALSE(listener.reached());
    }
  }
}

// The ends of the port range are ports: connect tries them (nothing listens on port 0 of
// this machine), it does not refuse them as values.
TEST(ConnectEndpoint, PortsZeroAndMaxAreAccepted) {
  auto rpc = std::make_shared<kivo_sdk::RpcClient>();
  kivo_sdk::RtdeClient rtde;
  kivo_sdk::ScriptClient script;
  const auto quiet = [](int, const char*, int, const std::string&) {};
  rpc->setLogHandler(quiet);
  rtde.setLogHandler(quiet);
  script.setLogHandler(quiet);
  const Client clients[] = {
      {"RpcClient", [&](const std::string& ip, int port) { return rpc->connect(ip, port); }},
      {"RtdeClient", [&](const std::string& ip, int port) { return rtde.connect(ip, port); }},
      {"ScriptClient", [&](const std::string& ip, int port) { return script.connect(ip, port); }},
  };
  for (const auto& client : clients) {
    for (const int port : {0, 65535}) {
      SCOPED_TRACE(std::string(client.name) + ": port " + std::to_string(port));
      try {
        client.connect("127.0.0.1", port);
      } catch (const std::system_error& e) {
        ADD_FAILURE() << "refused: " << e.what();
      }
    }
  }
}

// Checked first: a connected client refuses a bad value as an unconnected one does, instead
// of answering "already connected", and stays connected.
TEST(ConnectEndpoint, ConnectedClientsStillRefuseBadValues) {
  sim::SimulatedController sim;
  sim::RtdeChannel rtdeSim;
  sim::ScriptChannel scriptSim;
  auto rpc = connectAndLogin(sim);
  kivo_sdk::RtdeClient rtde;
  kivo_sdk::ScriptClient script;
  rtde.setLogHandler([](int, const char*, int, const std::string&) {});
  script.setLogHandler([](int, const char*, int, const std::string&) {});
  ASSERT_EQ(rtde.connect("127.0.0.1", rtdeSim.port()), 0);
  ASSERT_EQ(script.connect("127.0.0.1", scriptSim.port()), 0);
  struct Connected {
    Client client;
    int port;
    std::function<bool()> connected;
  };
  const Connected clients[] = {
      {{"RpcClient", [&](const std::string& ip, int port) { return rpc->connect(ip, port); }}, sim.rpcPort(),
       [&] { return rpc->hasConnected(); }},
      {{"RtdeClient", [&](const std::string& ip, int port) { return rtde.connect(ip, port); }}, rtdeSim.port(),
       [&] { return rtde.hasConnected(); }},
      {{"ScriptClient", [&](const std::string& ip, int port) { return script.connect(ip, port); }}, scriptSim.port(),
       [&] { return script.hasConnected(); }},
  };
  struct Case {
    const char* name;
    std::string ip;
    long long port;  // added to the client's port when `relative`
    bool relative;
    const char* named;
  };
  const Case cases[] = {
      {"host name", "localhost", 0, true, "localhost"},
      {"text with a blank", "no such host", 1, false, "no such host"},
      {"empty", "", 0, true, "address \"\""},
      {"port + 65536", "127.0.0.1", 65536, true, "is outside 0..65535"},
      {"-1", "127.0.0.1", -1, false, "port -1 is outside 0..65535"},
      {"NUL inside", "127.0.0.1\0x"s, 0, true, "contains a NUL character"},
  };
  for (const auto& c : clients) {
    for (const auto& bad : cases) {
      SCOPED_TRACE(std::string(c.client.name) + ": " + bad.name);
      const int port = static_cast<int>(bad.relative ? c.port + bad.port : bad.port);
      EXPECT_NE(refusal([&] { return c.client.connect(bad.ip, port); }).find(bad.named), std::string::npos);
      EXPECT_TRUE(c.connected());
    }
  }
}

// A local socket's path too long for the system is refused with its text escaped too.
TEST(ConnectEndpoint, TooLongLocalPathIsQuotedEscaped) {
  auto rpc = std::make_shared<kivo_sdk::RpcClient>();
  const std::string path = "/tmp/" + std::string(200, 'p') + "\n\x1b[2J";
  try {
    rpc->connect(path, 0);
    ADD_FAILURE() << "a path longer than a socket address was taken";
  } catch (const std::system_error& e) {
    const std::string text = e.what();
    EXPECT_EQ(e.code(), std::errc::filename_too_long) << text;
    EXPECT_NE(text.find(R"(pp\x0A\x1B[2J")"), std::string::npos) << text;
    EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char ch) {
      return static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7f;
    })) << text;
  }
}

}  // namespace
}  // namespace zarn::test
