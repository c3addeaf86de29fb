// Connect to the controller, log in and read the state of the first robot.
//
//   connect_and_read_state [host=127.0.0.1] [rpc_port=30004] [user=zarn] [password=zarn]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zarn/kivo_sdk/rpc_client.h"

void print(const char* label, const std::vector<double>& values) {
  std::printf("%-18s", label);
  for (double v : values) std::printf(" %8.4f", v);
  std::printf("\n");
}

int main(int argc, char** argv) {
  const std::string host = argc > 1 ? argv[1] : "127.0.0.1";  // an IP address, not a host name
  const int port = argc > 2 ? std::atoi(argv[2]) : 30004;
  const std::string user = argc > 3 ? argv[3] : "zarn";
  const std::string password = argc > 4 ? argv[4] : "zarn";

  auto rpc = std::make_shared<zarn::kivo_sdk::RpcClient>();
  if (int rc = rpc->connect(host, port); rc != 0) {
    std::fprintf(stderr, "connect: %d %s\n", rc, zarn::common_interface::returnValue2Str(rc));
    return 1;
  }
  if (int rc = rpc->login(user, password); rc != 0) {
    std::fprintf(stderr, "login: %d %s\n", rc, zarn::common_interface::returnValue2Str(rc));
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
