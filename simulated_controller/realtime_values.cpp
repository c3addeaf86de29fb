/*
 * Builds the table of streamed real-time values once, on first use, and points a channel's value
 * source at the controller. Each time the channel needs a value it passes the output name, and the
 * source answers by calling the remote method the table names for it. The source captures the
 * controller by reference and keeps no state of its own.
 */
#include "simulated_controller/realtime_values.h"

#include "simulated_controller/rtde_channel.h"
#include "simulated_controller/simulated_controller.h"

namespace zarn::sim {

const std::vector<RealtimeValue>& realtimeValues() {
  static const std::vector<RealtimeValue> values = {
      {"R1_actual_q", "robot1.RobotState.getJointPositions", nullptr},
      {"R1_actual_qd", "robot1.RobotState.getJointSpeeds", nullptr},
      {"R1_actual_current", "robot1.RobotState.getJointCurrents", nullptr},
      {"R1_target_q", "robot1.RobotState.getJointTargetPositions", nullptr},
      {"R1_target_qd", "robot1.RobotState.getJointTargetSpeeds", nullptr},
      {"R1_target_current", "robot1.RobotState.getJointTargetCurrents", nullptr},
      {"R1_joint_temperatures", "robot1.RobotState.getJointTemperatures", nullptr},
      {"R1_actual_joint_voltage", "robot1.RobotState.getJointVoltages", nullptr},
      {"R1_actual_TCP_pose", "robot1.RobotState.getTcpPose", nullptr},
      {"R1_actual_TCP_speed", "robot1.RobotState.getTcpSpeed", nullptr},
      {"R1_robot_mode", "robot1.RobotState.getRobotModeType", nullptr},
      {"R1_safety_mode", "robot1.RobotState.getSafetyModeType", nullptr},
      {"R1_runtime_state", "RuntimeMachine.getRuntimeState", nullptr},
      {"R1_joint_state", "robot1.RobotState.getJointState", nullptr},
      {"R1_message", nullptr, json::array()},  // the stream's messages: none while nothing happens
      {"R1_standard_digital_input_bits", "robot1.IoControl.getStandardDigitalInputs", nullptr},
      {"R1_standard_digital_output_bits", "robot1.IoControl.getStandardDigitalOutputs", nullptr},
  };
  return values;
}

void streamRealtimeValues(RtdeChannel& channel, SimulatedController& controller) {
  // The time argument is ignored. Each call scans the table in order and the first entry with that
  // name wins, so a name costs up to 17 comparisons.
  channel.setValueSource([&controller](const std::string& name, double) -> json {
    for (const auto& v : realtimeValues()) {
      if (name != v.name) continue;
      // An entry without a method, such as R1_message, always streams its constant: an empty
      // array.
      if (!v.method) return v.constant;
      // An absent answer (nullopt) becomes null, and so does a name the table lacks. The channel
      // logs such a name once and streams null in its place.
      return controller.answer(v.method).value_or(nullptr);
    }
    return nullptr;
  });
}

}  // namespace zarn::sim
