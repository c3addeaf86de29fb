// Connect to the controller, log in and read the state of the first robot.
//
//   connect_and_read_state [host=127.0.0.1] [rpc_port=30004] [user=zarn] [password=zarn]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "example_cli.h"
#include "zarn/kivo_sdk/rpc_client.h"

void print(const char* label, const std::vector<double>& values) {
  std::printf("%-18s", label);
  for (double v : values) std::printf(" %8.4f", v);
  std::printf("\n");
}

int main(int argc, char** argv) {
  if (helpAsked(argc, argv, "connect_and_read_state [host=127.0.0.1] [rpc_port=30004] [user=zarn] [password=zarn]"))
    return 0;
  const std::string host = argc > 1 ? argv[1] : "127.0.0.1";  // an IP address, not a host name
  const int port = portArg(argc, argv, 2, 30004);
  const std::string user = argc > 3 ? argv[3] : "zarn";
  const std::string password = argc > 4 ? argv[4] : "zarn";

  auto rpc = std::make_shared<zarn::kivo_sdk::RpcClient>();
  // connect and login return the client's own codes (the README's table).
  if (int rc = connectTo(*rpc, host, port); rc != 0) {
    if (rc != -1)  // -1: connectTo told why
      std::fprintf(stderr, "connect to %s:%d: %d (-8 nothing answers there, -15 incompatible controller)\n",
                   host.c_str(), port, rc);
    return 1;
  }
  if (int rc = rpc->login(user, password); rc != 0) {
    std::fprintf(stderr, "login: %d (-7 user or password refused)\n", rc);
    return 1;
  }

  // The robots the controller drives; each has its own interfaces.
  const std::vector<std::string> robots = rpc->getRobotNames();
  if (robots.empty()) return 1;
  auto robot = rpc->getRobotInterface(robots.front());
  auto state = robot->getRobotState();

  std::printf("robot %s, %d joints, powered %s, steady %s\n", robots.front().c_str(),
              robot->getRobotConfig()->getDof(), state->isPowerOn() ? "yes" : "no",
              state->isSteady() ? "yes" : "no");
  print("joints [rad]", state->getJointPositions());
  print("TCP pose [m, rad]", state->getTcpPose());
  print("TCP offset", robot->getRobotConfig()->getTcpOffset());

  rpc->logout();
  rpc->disconnect();
  return 0;
}
