// Notice a lost connection and connect again. The program watches its connection; when the
// controller goes away (restart, cable, network), it retries every half second until the
// controller answers again, logs in and carries on.
//
//   reconnect [host=127.0.0.1] [rpc_port=30004] [user=zarn] [password=zarn] [seconds=30]
//
// With the simulated controller, `kill -USR1 <pid>` drops every connection to try it.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "example_cli.h"
#include "zarn/common_interface/error_stack.h"
#include "zarn/kivo_sdk/rpc_client.h"

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  if (helpAsked(argc, argv, "reconnect [host=127.0.0.1] [rpc_port=30004] [user=zarn] [password=zarn] [seconds=30]"))
    return 0;
  const std::string host = argc > 1 ? argv[1] : "127.0.0.1";
  const int port = portArg(argc, argv, 2, 30004);
  const std::string user = argc > 3 ? argv[3] : "zarn";
  const std::string password = argc > 4 ? argv[4] : "zarn";
  const int seconds = argc > 5 ? std::atoi(argv[5]) : 30;
  const auto limit = std::chrono::seconds(seconds);

  auto rpc = std::make_shared<zarn::kivo_sdk::RpcClient>();
  // A controller that drops while login fetches its robot list makes login throw: one more try.
  auto connectAndLogin = [&] {
    try {
      return connectTo(*rpc, host, port) == 0 && rpc->login(user, password) == 0;
    } catch (const zarn::common_interface::KivoException& e) {
      std::fprintf(stderr, "login failed: %s\n", e.what());
      return false;
    }
  };
  if (!connectAndLogin()) {
    std::fprintf(stderr, "cannot connect to or log in at %s:%d\n", host.c_str(), port);
    return 1;
  }
  std::printf("connected\n");
  std::fflush(stdout);

  // Watch the connection: hasConnected() notices one the controller has closed.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (rpc->hasConnected()) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "the connection was not lost within %d s, so there was nothing to reconnect\n", seconds);
      return 1;
    }
    std::this_thread::sleep_for(100ms);
  }
  std::printf("connection lost\n");

  int attempts = 1;
  while (!connectAndLogin()) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "the controller did not answer again within %d s (%d attempts)\n", seconds, attempts);
      return 1;
    }
    rpc->disconnect();
    std::this_thread::sleep_for(500ms);
    ++attempts;
  }
  auto robot = rpc->getRobotInterface(rpc->getRobotNames().at(0));
  std::printf("reconnected after %d attempt(s); joint 1 at %.4f rad\n", attempts,
              robot->getRobotState()->getJointPositions().at(0));
  rpc->disconnect();
  return 0;
}
