// Real-time data: subscribe to the joint positions and the robot mode at 50 Hz, and publish
// two input registers.
//
//   realtime_data [host=127.0.0.1] [rtde_port=30010]

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "example_cli.h"
#include "zarn/kivo_sdk/rtde_client.h"

int main(int argc, char** argv) {
  if (helpAsked(argc, argv, "realtime_data [host=127.0.0.1] [rtde_port=30010]")) return 0;
  const std::string host = argc > 1 ? argv[1] : "127.0.0.1";
  const int port = portArg(argc, argv, 2, 30010);

  std::atomic<int> received{0};  // declared before the client: its callback uses it
  zarn::kivo_sdk::RtdeClient rtde;
  if (connectTo(rtde, host, port) != 0 || rtde.login("", "") != 0) {
    std::fprintf(stderr, "cannot connect to the real-time channel\n");
    return 1;
  }

  // Output topic: the controller sends these values 50 times a second on the returned channel.
  // The names are the controller's: rtde.getOutputMaps() lists every one it offers.
  const int output = rtde.setTopic(false, {"R1_actual_q", "R1_robot_mode"}, 50.0, 0);
  if (output < 0) return 1;
  // The callback runs on the client's receive thread; pop the values in topic order.
  rtde.subscribe(output, [&received](zarn::kivo_sdk::InputParser& message) {
    const std::vector<double> q = message.popVectorDouble();
    const auto mode = message.popRobotModeType();
    if (++received == 1)
      std::printf("first message: q[0] = %.4f, robot mode %d\n", q.empty() ? 0.0 : q[0], static_cast<int>(mode));
  });

  // Input topic: the program sends these values to the controller.
  const int input = rtde.setTopic(true, {"input_int_registers_0", "input_double_registers_0"}, 0.0, 1);
  if (input < 0) return 1;
  const int published = rtde.publish(input, [](zarn::kivo_sdk::OutputBuilder& message) {
    message.push(42).push(3.5);
  });
  std::printf("published: %d\n", published);

  // Wait (bounded) for a few messages.
  for (int i = 0; i < 200 && received < 10; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::printf("received %d messages\n", received.load());

  rtde.removeTopic(false, output);
  rtde.logout();
  rtde.disconnect();
  return received >= 10 && published == 0 ? 0 : 1;
}
