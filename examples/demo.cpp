// A first look at the client library: connect to a controller, log in, check the interface
// version, list the robots and read the first robot's state; then, given the ports, follow
// a few real-time topics for a second and send a small script.
//
//   demo [host=127.0.0.1] [rpc_port=30004] [rtde_port=0] [script_port=0] [user=zarn] [password=zarn]
//
// With the simulated controller started by scripts/demo.sh, every value printed comes from it.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "streaming_part.h"
#include "zarn/kivo_sdk/rpc_client.h"

using zarn::common_interface::KivoException;
using zarn::common_interface::RobotModeType;

namespace {

void printVector(const char* label, const std::vector<double>& values) {
  std::printf("  %-22s", label);
  for (double v : values) std::printf(" %9.4f", v);
  std::printf("\n");
}

const char* modeName(RobotModeType mode) {
  static const char* const kNames[] = {"NoController", "Disconnected", "ConfirmSafety", "Booting", "PowerOff",
                                       "PowerOn",      "Idle",         "BrakeReleasing", "BackDrive", "Running",
                                       "Maintaince",   "Error",        "PowerOffing"};
  const int index = static_cast<int>(mode) + 1;
  return index >= 0 && index < 13 ? kNames[index] : "?";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string host = argc > 1 ? argv[1] : "127.0.0.1";
  const int rpcPort = argc > 2 ? std::atoi(argv[2]) : 30004;
  const int rtdePort = argc > 3 ? std::atoi(argv[3]) : 0;
  const int scriptPort = argc > 4 ? std::atoi(argv[4]) : 0;
  const std::string user = argc > 5 ? argv[5] : "zarn";
  const std::string password = argc > 6 ? argv[6] : "zarn";

  auto rpc = std::make_shared<zarn::kivo_sdk::RpcClient>();
  rpc->setLogHandler([](int level, const char* file, int line, const std::string& text) {
    if (level <= zarn::LogWarning) std::fprintf(stderr, "[%s:%d] %s\n", file, line, text.c_str());
  });
  rpc->setRequestTimeout(1000);

  std::printf("Connecting to %s:%d ...\n", host.c_str(), rpcPort);
  const int connected = rpc->connect(host, rpcPort);
  if (connected != 0) {
    std::fprintf(stderr, "connect failed: %d (%s)\n", connected, zarn::common_interface::returnValue2Str(connected));
    return 1;
  }
  const int loggedIn = rpc->login(user, password);
  if (loggedIn != 0) {
    std::fprintf(stderr, "login failed: %d (%s)\n", loggedIn, zarn::common_interface::returnValue2Str(loggedIn));
    return 1;
  }

  try {
    const int version = rpc->getSystemInfo()->getInterfaceVersionCode();
    std::printf("Controller interface version %d.%d.%d\n", version / 1000000, version % 1000000 / 1000,
                version % 1000);

    const auto robots = rpc->getRobotNames();
    std::printf("Robots:");
    for (const auto& name : robots) std::printf(" %s", name.c_str());
    std::printf("\n");
    if (robots.empty()) return 0;

    auto robot = rpc->getRobotInterface(robots.front());
    auto state = robot->getRobotState();
    std::printf("\n%s\n", robots.front().c_str());
    std::printf("  %-22s %s\n", "model", robot->getRobotConfig()->getRobotType().c_str());
    std::printf("  %-22s %s\n", "mode", modeName(state->getRobotModeType()));
    printVector("TCP pose [m, rad]", state->getTcpPose());
    printVector("joint positions [rad]", state->getJointPositions());
    printVector("joint temperatures", state->getJointTemperatures());
  } catch (const KivoException& e) {
    std::fprintf(stderr, "remote call failed (%d): %s\n", e.code(), e.what());
    return 1;
  }

  if (rtdePort > 0 || scriptPort > 0) runStreamingPart(host, rtdePort, scriptPort);

  rpc->logout();
  rpc->disconnect();
  std::printf("\nDone.\n");
  return 0;
}
