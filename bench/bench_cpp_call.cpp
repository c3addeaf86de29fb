// One typed remote call (RobotState::getTcpPose) timed in C++ against a running controller: the
// C++ side of bench_python_call.py, which times the same call from Python.
//
//   bench_cpp_call host rpc_port [iterations=5000]
// Prints the mean time per call in microseconds.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "zarn/kivo_sdk/rpc_client.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s host rpc_port [iterations]\n", argv[0]);
    return 2;
  }
  const int iterations = argc > 3 ? std::atoi(argv[3]) : 5000;
  auto rpc = std::make_shared<zarn::kivo_sdk::RpcClient>();
  rpc->setLogHandler([](int, const char*, int, const std::string&) {});
  if (rpc->connect(argv[1], std::atoi(argv[2])) != 0 || rpc->login("zarn", "zarn") != 0) return 1;
  auto state = rpc->getRobotInterface("robot1")->getRobotState();
  for (int i = 0; i < 200; ++i) state->getTcpPose();  // warm-up
  const auto start = std::chrono::steady_clock::now();
  double sink = 0;
  for (int i = 0; i < iterations; ++i) sink += state->getTcpPose()[0];
  const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f\n", us / iterations + sink * 0);
  rpc->disconnect();
  return 0;
}
