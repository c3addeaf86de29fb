#pragma once
// One complete safety configuration of a robot, sent whole to the controller by
// RobotConfig::calcSafetyParametersCheckSum and RobotConfig::confirmSafetyParameters.
// The client checks no value and no vector length: what is stored is sent.

#include <cstdint>
#include <vector>

namespace zarn {
namespace common_interface {

struct RobotSafetyParameterRange {
  // One set of motion and force limits.
  struct ParamType {
    float power = 0;
    float momentum = 0;
    float stop_time = 0;
    float stop_distance = 0;
    float reduced_entry_time = 0;      // not sent to the controller
    float reduced_entry_distance = 0;  // not sent to the controller
    float tcp_speed = 0;
    float elbow_speed = 0;
    float tcp_force = 0;
    float elbow_force = 0;
    std::vector<float> qmin;
    std::vector<float> qmax;
    std::vector<float> qdmax;
    std::vector<float> joint_torque;
    float tool_orientation[3] = {};
    float tool_deviation = 0;
    float planes[8][4] = {};
    int32_t restrict_elbow[8] = {};  // one per plane
  };

  struct TriggerPlane {
    float plane[4] = {};
    int32_t restrict_elbow = 0;
  };

  struct SafetyCubic {
    float orig[6] = {};
    float size[3] = {};
    int32_t restrict_elbow = 0;
  };

  uint32_t crc32 = 0;  // carried as given; the client never computes it
  ParamType params[2];
  TriggerPlane trigger_planes[8];
  SafetyCubic cubic[10];
  float tools[3][4] = {};
  float tool_inclination = 0;
  float tool_azimuth = 0;
  std::vector<float> safety_home;

  // One word per safety input function.
  uint32_t safety_input_emergency_stop = 0;
  uint32_t safety_input_safeguard_stop = 0;
  uint32_t safety_input_safeguard_reset = 0;
  uint32_t safety_input_auto_safeguard_stop = 0;
  uint32_t safety_input_auto_safeguard_reset = 0;
  uint32_t safety_input_three_position_switch = 0;
  uint32_t safety_input_operational_mode = 0;
  uint32_t safety_input_reduced_mode = 0;
  uint32_t safety_input_handguide = 0;

  // One word per safety output function.
  uint32_t safety_output_emergency_stop = 0;
  uint32_t safety_output_not_emergency_stop = 0;
  uint32_t safety_output_robot_moving = 0;
  uint32_t safety_output_robot_steady = 0;
  uint32_t safety_output_reduced_mode = 0;
  uint32_t safety_output_not_reduced_mode = 0;
  uint32_t safety_output_safe_home = 0;
  uint32_t safety_output_robot_not_stopping = 0;
  uint32_t safety_output_safetyguard_stop = 0;

  int32_t tp_3pe_for_handguide = 1;
  int32_t allow_manual_high_speed = 0;
};

}  // namespace common_interface
}  // namespace zarn
