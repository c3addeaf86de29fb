// Move the arm: a joint move and a linear move, each followed until it is done.
// A queued move gets an execution id; getExecId reports it while the move runs and -1
// once the queue is empty. A move relative to where the arm is starts from the commanded
// (target) readings: the measured ones stand a small servo error off them, and moves based
// on them would drift by that error.
//
//   move_and_wait [host=127.0.0.1] [rpc_port=30004] [user=zarn] [password=zarn]

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "example_cli.h"
#include "zarn/kivo_sdk/rpc_client.h"

using zarn::common_interface::MotionControl;

// Polls until no move runs any more, at most `limit`. False on time-out.
bool waitUntilDone(MotionControl& motion, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (motion.getExecId() != -1) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int main(int argc, char** argv) {
  if (helpAsked(argc, argv, "move_and_wait [host=127.0.0.1] [rpc_port=30004] [user=zarn] [password=zarn]")) return 0;
  const std::string host = argc > 1 ? argv[1] : "127.0.0.1";
  const int port = portArg(argc, argv, 2, 30004);
  auto rpc = std::make_shared<zarn::kivo_sdk::RpcClient>();
  if (connectTo(*rpc, host, port) != 0 || rpc->login(argc > 3 ? argv[3] : "zarn", argc > 4 ? argv[4] : "zarn") != 0) {
    std::fprintf(stderr, "cannot connect or log in\n");
    return 1;
  }
  auto robot = rpc->getRobotInterface(rpc->getRobotNames().at(0));
  auto motion = robot->getMotionControl();
  auto state = robot->getRobotState();

  // Joint move: target joints [rad], acceleration [rad/s^2], speed [rad/s], blend radius, duration.
  const std::vector<double> target = {0.2, -0.1, 1.5, 0.3, 1.57, 0.0};
  int rc = motion->moveJoint(target, 2.0, 1.5, 0.0, 0.0);
  if (rc != 0) {
    std::fprintf(stderr, "moveJoint refused: %d\n", rc);
    return 1;
  }
  std::printf("joint move running as id %d\n", motion->getExecId());
  if (!waitUntilDone(*motion, std::chrono::seconds(10))) return 1;
  const std::vector<double> q = state->getJointPositions();
  std::printf("arrived: q[0] = %.4f, steady %s\n", q[0], state->isSteady() ? "yes" : "no");
  if (std::fabs(q[0] - target[0]) > 1e-3) return 1;

  // Linear move: 5 cm up from where the tool is commanded to be, at 0.2 m/s.
  std::vector<double> pose = state->getTargetTcpPose();
  pose[2] += 0.05;
  rc = motion->moveLine(pose, 1.0, 0.2, 0.0, 0.0);
  if (rc != 0) {
    std::fprintf(stderr, "moveLine refused: %d\n", rc);
    return 1;
  }
  if (!waitUntilDone(*motion, std::chrono::seconds(10))) return 1;
  const double z = state->getTargetTcpPose()[2];
  std::printf("tool commanded to z = %.6f m (asked %.6f), measured at %.6f\n", z, pose[2], state->getTcpPose()[2]);
  if (std::fabs(z - pose[2]) > 1e-6) return 1;

  rpc->disconnect();
  return 0;
}
