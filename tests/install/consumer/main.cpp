// Uses each part of the installed library once against a running controller: remote calls,
// the exception type thrown across the library boundary, logging, robot math and the
// real-time client.
//
//   consumer host rpc_port rtde_port

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zarn/kivo_sdk/rpc_client.h>
#include <zarn/kivo_sdk/rtde_client.h>
#include <zarn/kivo_sdk/script_client.h>
#include <zarn/log.h>
#include <zarn/robot_math.h>

#define CHECK(condition)                                              \
  do {                                                                \
    if (!(condition)) {                                               \
      std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      return 1;                                                       \
    }                                                                 \
  } while (0)

int main(int argc, char** argv) {
  CHECK(argc == 4);
  const std::string host = argv[1];
  int logLines = 0;
  zarn::setGlobalLogHandler([&logLines](int, const char*, int, const std::string&) { ++logLines; });

  auto rpc = std::make_shared<zarn::kivo_sdk::RpcClient>();
  CHECK(rpc->connect(host, std::atoi(argv[2])) == 0);
  CHECK(rpc->login("zarn", "zarn") == 0);
  auto robot = rpc->getRobotInterface("robot1");
  CHECK(robot != nullptr);
  CHECK(robot->getRobotState()->getTcpPose().size() == 6);

  // The exception's type information must be shared with the library to be caught here.
  bool caught = false;
  try {
    rpc->getRobotInterface("no such robot");
  } catch (const zarn::common_interface::KivoException& e) {
    caught = e.code() < 0;
  }
  CHECK(caught);

  // Forward kinematics from the controller's own parameters matches its TCP pose.
  const auto params = robot->getRobotConfig()->getKinematicsParam(false);
  const zarn::robot_math::VectorList dh = {params.at("alpha"), params.at("a"), params.at("d"), params.at("theta")};
  std::vector<double> pose;
  CHECK(zarn::robot_math::forwardKinematics(pose, robot->getRobotState()->getJointPositions(),
                                            std::vector<double>(6, 0.0), dh, {}, -1) == 0);
  CHECK(zarn::robot_math::pose_equal(pose, robot->getRobotState()->getTcpPose(), 1e-9));
  CHECK(zarn::robot_math::to_matrix(pose).translation().norm() > 0.0);

  zarn::kivo_sdk::RtdeClient rtde;
  CHECK(rtde.connect(host, std::atoi(argv[3])) == 0);
  CHECK(!rtde.getOutputMaps().empty());
  rtde.disconnect();

  rpc->disconnect();
  std::printf("consumer: ok (%d log lines)\n", logLines);
  return 0;
}
