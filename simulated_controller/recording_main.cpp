// zarn_recording_controller: the simulated controller's RPC channel (robot "robot1"), driven
// through standard input and output by a test in another process or language.
//
// Once listening it writes "RPC_PORT=<port>" and a line "READY". It then reads commands, one
// per line, and answers each with zero or more lines followed by a line ".":
//   take   the method names of the requests received since the previous take, one per line
//          (a request that is not JSON-RPC shows as an empty line)
//   count  the number of requests received since start
// It exits when standard input ends.

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "simulated_controller/default_robot.h"
#include "simulated_controller/motion_model.h"
#include "simulated_controller/simulated_controller.h"

int main(int argc, char** argv) {
  if (argc != 1) {
    std::cerr << "usage: " << argv[0] << " (commands on standard input: take, count)\n";
    return 2;
  }
  try {
    zarn::sim::SimulatedController rpc;
    zarn::sim::installDefaultRobot(rpc);
    const auto model = zarn::sim::installMotionModel(rpc);
    std::cout << "RPC_PORT=" << rpc.rpcPort() << "\nREADY" << std::endl;

    size_t taken = 0;
    std::string command;
    while (std::getline(std::cin, command)) {
      if (command == "take") {
        const std::vector<zarn::sim::Request> requests = rpc.requests();
        for (; taken < requests.size(); ++taken) std::cout << requests[taken].method << '\n';
      } else if (command == "count") {
        std::cout << rpc.requestCount() << '\n';
      } else {
        std::cerr << argv[0] << ": unknown command " << command << '\n';
      }
      std::cout << '.' << std::endl;
    }
  } catch (const std::exception& e) {
    std::cerr << argv[0] << ": " << e.what() << '\n';
    return 1;
  }
  return 0;
}
