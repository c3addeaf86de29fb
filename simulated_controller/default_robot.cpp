/*
 * Fills the simulated controller with fixed answers for robot1 and wires up the models and stream
 * that serve the robot. installDefaultRobot registers each method name with its value through
 * setDefault. serveDefaultRobot runs that first, then installs the motion model, then the service
 * model, which is given that motion model. The real-time stream is set up last, reading from the
 * same controller.
 */
#include "simulated_controller/default_robot.h"

#include <utility>
#include <vector>

#include "simulated_controller/motion_model.h"
#include "simulated_controller/realtime_values.h"
#include "simulated_controller/service_model.h"

namespace zarn::sim {

void installDefaultRobot(SimulatedController& controller) {
  // One zero array serves every six-joint quantity that stays at rest.
  const json zeros6 = json::array({0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
  // The drives' measured currents (A) a little off the commanded ones, on every joint.
  const json currents = json::array({0.021, 1.338, 0.716, 0.048, 0.019, 0.012});
  const json targetCurrents = json::array({0.02, 1.35, 0.71, 0.05, 0.02, 0.01});
  // Fixed values of a powered six-axis arm; what moves comes from the motion model. The
  // real-time stream reads the same answers (realtime_values.cpp).
  const std::vector<std::pair<const char*, json>> answers = {
      // Robot state
      {"robot1.RobotState.getTcpForce", zeros6},
      {"robot1.RobotState.getTcpForceSensors", zeros6},
      {"robot1.RobotState.getJointAccelerations", zeros6},
      {"robot1.RobotState.getJointTorqueSensors", {0.0, -12.5, 6.1, 0.4, 0.1, 0.0}},
      {"robot1.RobotState.getJointCurrents", currents},
      {"robot1.RobotState.getJointTargetCurrents", targetCurrents},
      {"robot1.RobotState.getJointVoltages", {48.0, 48.1, 47.9, 48.0, 48.2, 48.0}},
      {"robot1.RobotState.getJointTemperatures", {32.5, 34.0, 33.2, 31.8, 30.9, 30.4}},
      {"robot1.RobotState.getMainVoltage", 48.1},
      {"robot1.RobotState.getRobotVoltage", 47.9},
      {"robot1.RobotState.getControlBoxTemperature", 35.5},
      // Robot configuration
      {"robot1.RobotConfig.getName", "robot1"},
      {"robot1.RobotConfig.getRobotType", "sim6"},
      {"robot1.RobotConfig.getRobotSubType", "A"},
      {"robot1.RobotConfig.getCycletime", 0.005},
      {"robot1.RobotConfig.getGravity", {0.0, 0.0, -9.81}},
      {"robot1.RobotConfig.getHomePosition", zeros6},
      // Controller-wide services
      {"SystemInfo.getControlSoftwareVersionCode", 26000},
      {"SystemInfo.getControlSoftwareFullVersion", "0.26.0-sim"},
      {"SystemInfo.getControlSoftwareBuildDate", "2024-01-01"},
      {"SystemInfo.getControlSoftwareVersionHash", "0000000"},
  };
  // Each entry becomes the controller's standing answer for that method name.
  for (const auto& [method, value] : answers) controller.setDefault(method, value);
}

std::shared_ptr<MotionModel> serveDefaultRobot(SimulatedController& controller, RtdeChannel& channel) {
  // Answers, then the motion model, then the service model that needs it. The stream starts only
  // after all of them are installed.
  installDefaultRobot(controller);
  auto model = installMotionModel(controller);
  installServiceModel(controller, model);
  streamRealtimeValues(channel, controller);
  // The caller receives the same motion model that the service model was given.
  return model;
}

}  // namespace zarn::sim
