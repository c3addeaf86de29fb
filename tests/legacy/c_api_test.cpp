// The exported C functions: unknown ids, the context registry, the limits of the C layer,
// results passed through, concurrent destruction and a C program against the simulated
// controller.

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "c_api_program.h"
#include "c_api_support.h"
#include "legacy/c_registry.h"
#include "legacy_fixture.h"
#include "support/client_fixture.h"
#include "zarn/legacy/rs_api.h"

namespace zarn::test::c_api_test {
namespace {

using c_api::registry;

// Method names the simulated controller is scripted with or queried for below; a
// forward-kinematics reply is built as {kPose, status}, with kPose as its pose part.
constexpr const char* kFk = "robot1.RobotAlgorithm.forwardKinematics";
constexpr const char* kServoJoint = "robot1.MotionControl.servoJoint";
constexpr const char* kJointPositions = "robot1.RobotState.getJointPositions";
const json kPose = {0.4, 0.0, 0.5, 0.0, 0.0, 0.0};

// Every record a C function may be handed, zeroed.
struct Buffers {
  // Holds 24 doubles so that a row passing a count of 4 with b.q finds 4 × 6 = 24 joint values:
  // rs_append_offline_track_waypoint reads six values per waypoint, as
  // OfflineWaypointsCarryTheCallersJointAngles shows.
  double q[24] = {};
  // A unit z axis rather than zeros, for the calls that take a rotation axis.
  double axis[3] = {0, 0, 1};
  double out3[3] = {}, out9[9] = {};
  Pos pos{};
  Pos pos2{};
  // {1, 0, 0, 0} has norm 1 whatever the field order, so the orientation inputs are unit
  // quaternions rather than all zeros.
  Ori ori{1, 0, 0, 0};
  Ori ori2{1, 0, 0, 0};
  Rpy rpy{};
  ToolInEndDesc tool{};
  // wps holds four entries to match the capacity of 4 that rs_parse_file_as_roadpoint_collection
  // is given in the tables.
  wayPoint_S wp{}, wp2{}, wps[4]{};
  CoordCalibrateByJointAngleAndTool frame{};
  MoveRelative relative{};
  MoveProfile_t profile{};
  JointVelcAccParam jv{};
  double d = 0, d2 = 0;
  float f = 0;
  bool flag = false;
  // results holds four entries to match the capacity of 4 passed to rs_get_dynidentify_results.
  int i = 0, count = 0, results[4] = {};
  RobotJointsParameter joints{};
  RegulateSpeedModeParamConfig_t regulate{};
  RobotBaseParameters base{};
  RobotRecongnitionParam recognition{};
  OrpeSafetyStatus safetyStatus{};
  RobotSafetyConfig safety{};
  RobotGravityComponent gravity{};
  RobotDiagnosis diagnosis{};
  // Six entries, one for each joint of the six-value joint arrays used throughout, for
  // rs_get_joint_status.
  JointStatus status[6]{};
  RobotDevInfo device{};
  ToolDynamicsParam dynamics{};
  // Four entries to match the capacity of 4 passed to rs_get_board_io_config.
  RobotIoDesc ios[4]{};
  RsIkSolutions ik{};
  RsToolCalibrationPoints calibration{};
};

// One table entry. call is the stringified call text, used only in SCOPED_TRACE. expected is the
// exact return code. run performs the call against a fresh Buffers.
struct Row {
  const char* call;
  int expected;
  // The id is an int, not an int16_t, so that ids outside the 16-bit range, such as 65536 or
  // INT_MIN, reach the C functions unchanged instead of being narrowed on the test side.
  std::function<int(int, Buffers&)> run;
};

// These callbacks do nothing. They give each rs_setcallback_ row a non-null function of the right
// signature.
void onStep(int, void*) {}
void onLog(int, const char*, void*) {}
void onEvent(const RsRobotEventInfo*, void*) {}
void onSpeed(double, void*) {}
void onJoints(const JointStatus*, int, void*) {}
void onWaypoint(const wayPoint_S*, void*) {}

// #call turns the whole call into the trace text. The lambda captures nothing and names its
// parameters id and b, so the call text can use them. For example, ROW(1, rs_project_stop(id))
// becomes Row{"rs_project_stop(id)", 1, ...}.
#define ROW(expected, call) Row{#call, expected, [](int id, Buffers& b) { return call; }}
// The expectation for any id that names no live context.
#define UNKNOWN(call) ROW(RS_UNKNOWN_CONTEXT, call)

// Every exported function that takes a context id, with valid arguments.
std::vector<Row> everyCall() {
  // Every row passes valid arguments, so only the id can make a call fail. Five rows expect 1
  // instead of RS_UNKNOWN_CONTEXT for an unknown id: rs_get_dynidentify_results, both reduce-mode
  // calls, rs_project_stop and rs_project_startup.
  return {
      UNKNOWN(rs_destory_context(id)),
      UNKNOWN(rs_set_user_coord(id, &b.frame)),
      UNKNOWN(rs_set_base_coord(id)),
      UNKNOWN(rs_login(id, "127.0.0.1", 1)),
      UNKNOWN(rs_logout(id)),
      UNKNOWN(rs_get_login_status(id, &b.flag)),
      UNKNOWN(rs_enable_push_realtime_end_speed(id, true)),
      UNKNOWN(rs_enable_push_realtime_joint_status(id, true)),
      UNKNOWN(rs_enable_push_realtime_roadpoint(id, true)),
      UNKNOWN(rs_setcallback_movep_step_num(id, onStep, nullptr)),
      UNKNOWN(rs_setcallback_robot_loginfo(id, onLog, nullptr)),
      UNKNOWN(rs_setcallback_robot_event(id, onEvent, nullptr)),
      UNKNOWN(rs_setcallback_realtime_end_speed(id, onSpeed, nullptr)),
      UNKNOWN(rs_setcallback_realtime_joint_status(id, onJoints, nullptr)),
      UNKNOWN(rs_setcallback_realtime_roadpoint(id, onWaypoint, nullptr)),
      UNKNOWN(rs_move_joint(id, b.q, true)),
      UNKNOWN(rs_move_line(id, b.q, true)),
      UNKNOWN(rs_move_joint_ex(id, &b.profile, b.q, true)),
      UNKNOWN(rs_move_line_ex(id, &b.profile, b.q, true)),
      UNKNOWN(rs_follow_mode_move_joint(id, b.q)),
      UNKNOWN(rs_move_joint_to(id, &b.pos, &b.tool, true)),
      UNKNOWN(rs_move_line_to(id, &b.pos, &b.tool, true)),
      UNKNOWN(rs_move_rotate(id, &b.frame, b.axis, 0.1, true)),
      UNKNOWN(rs_move_rotate_to_waypoint(id, &b.wp, true)),
      UNKNOWN(rs_move_track(id, 3, true)),
      UNKNOWN(rs_move_cached_track(id)),
      UNKNOWN(rs_move_continue(id)),
      UNKNOWN(rs_move_pause(id)),
      UNKNOWN(rs_move_stop(id)),
      UNKNOWN(rs_move_fast_stop(id)),
      UNKNOWN(rs_init_global_move_profile(id)),
      UNKNOWN(rs_set_global_joint_maxacc(id, &b.jv)),
      UNKNOWN(rs_set_global_joint_maxvelc(id, &b.jv)),
      UNKNOWN(rs_get_global_joint_maxacc(id, &b.jv)),
      UNKNOWN(rs_get_global_joint_maxvelc(id, &b.jv)),
      UNKNOWN(rs_set_global_end_max_line_acc(id, 1.0)),
      UNKNOWN(rs_set_global_end_max_line_velc(id, 1.0)),
      UNKNOWN(rs_set_global_end_max_angle_acc(id, 1.0)),
      UNKNOWN(rs_set_global_end_max_angle_velc(id, 1.0)),
      UNKNOWN(rs_get_global_end_max_line_acc(id, &b.d)),
      UNKNOWN(rs_get_global_end_max_line_velc(id, &b.d)),
      UNKNOWN(rs_get_global_end_max_angle_acc(id, &b.d)),
      UNKNOWN(rs_get_global_end_max_angle_velc(id, &b.d)),
      UNKNOWN(rs_set_blend_radius(id, 0.01)),
      UNKNOWN(rs_set_circular_loop_times(id, 1)),
      UNKNOWN(rs_add_waypoint(id, b.q)),
      UNKNOWN(rs_remove_all_waypoint(id)),
      UNKNOWN(rs_set_arrival_ahead_blend(id, 0.1)),
      UNKNOWN(rs_set_arrival_ahead_time(id, 0.1)),
      UNKNOWN(rs_set_arrival_ahead_distance(id, 0.1)),
      UNKNOWN(rs_set_no_arrival_ahead(id)),
      UNKNOWN(rs_set_relative_offset_on_user(id, &b.relative, &b.frame)),
      UNKNOWN(rs_set_relative_offset_on_base(id, &b.relative)),
      UNKNOWN(rs_set_track_playback_cycle(id, 0.1)),
      UNKNOWN(rs_set_robot_joint_motion_range(id, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, true)),
      UNKNOWN(rs_get_robot_joints_parameter(id, &b.joints)),
      UNKNOWN(rs_set_robot_joints_parameter(id, &b.joints)),
      UNKNOWN(rs_get_regulate_speed_param(id, &b.regulate)),
      UNKNOWN(rs_set_regulate_speed_param(id, &b.regulate)),
      UNKNOWN(rs_get_robot_base_parameters(id, &b.base)),
      UNKNOWN(rs_set_robot_base_parameters(id, &b.base)),
      UNKNOWN(rs_get_robot_recognition_param(id, 0, &b.recognition)),
      UNKNOWN(rs_set_robot_recognition_param(id, &b.recognition)),
      UNKNOWN(rs_get_tool_kinematics_param(id, &b.tool)),
      UNKNOWN(rs_get_socket_status(id, &b.flag)),
      UNKNOWN(rs_get_robot_refresh_robot_arm_paramter(id)),
      UNKNOWN(rs_get_robot_safety_status(id, &b.safetyStatus)),
      UNKNOWN(rs_get_robot_safety_config(id, &b.safety)),
      UNKNOWN(rs_get_gravity_component(id, &b.gravity)),
      UNKNOWN(rs_enable_force_control_mode(id, true)),
      UNKNOWN(rs_set_force_control_mode_explore_force_param(id, 1.0, 1.0)),
      UNKNOWN(rs_get_force_control_mode_explore_force_param(id, &b.d, &b.d2)),
      UNKNOWN(rs_parse_roadpoint_file_and_cache_result(id, "f", b.q, &b.tool, &b.wp)),
      UNKNOWN(rs_parse_file_as_roadpoint_collection(id, "f", 0, b.q, &b.tool, b.wps, 4, &b.count)),
      ROW(1, rs_get_dynidentify_results(id, b.results, 4, &b.count)),
      UNKNOWN(rs_startup_excit_traj_track(id, "f", 0, 1)),
      ROW(1, rs_exit_reduce_mode(id)),
      ROW(1, rs_enter_reduce_mode(id)),
      UNKNOWN(rs_set_reduce_para(id, 1.0, b.q, 6)),
      UNKNOWN(rs_append_offline_track_file(id, "f")),
      UNKNOWN(rs_append_offline_track_waypoint(id, b.q, 4)),
      UNKNOWN(rs_clear_offline_track(id)),
      UNKNOWN(rs_startup_offline_track(id)),
      UNKNOWN(rs_stop_offline_track(id)),
      UNKNOWN(rs_teach_move_start(id, 1, true)),
      UNKNOWN(rs_teach_move_stop(id)),
      UNKNOWN(rs_set_teach_coord(id, &b.frame)),
      UNKNOWN(rs_enter_tcp2canbus_mode(id)),
      UNKNOWN(rs_leave_tcp2canbus_mode(id)),
      UNKNOWN(rs_set_waypoint_to_canbus(id, b.q)),
      UNKNOWN(rs_set_waypoints_to_canbus(id, b.q, 4)),
      UNKNOWN(rs_forward_kin(id, b.q, &b.wp)),
      UNKNOWN(rs_inverse_kin(id, b.q, &b.pos, &b.ori, &b.wp)),
      UNKNOWN(rs_inverse_kin_closed_form(id, &b.pos, &b.ori, &b.ik)),
      UNKNOWN(rs_get_target_waypoint_by_position(id, &b.wp, &b.frame, &b.pos, &b.tool, &b.wp2)),
      UNKNOWN(rs_base_to_base_additional_tool(id, &b.pos, &b.ori, &b.tool, &b.pos2, &b.ori2)),
      UNKNOWN(rs_user_to_base(id, &b.pos, &b.ori, &b.frame, &b.tool, &b.pos2, &b.ori2)),
      UNKNOWN(rs_base_to_user(id, &b.pos, &b.ori, &b.frame, &b.tool, &b.pos2, &b.ori2)),
      UNKNOWN(rs_user_coord_calibrate(id, &b.frame, b.out3, b.out9, b.axis)),
      UNKNOWN(rs_check_user_coord(id, &b.frame)),
      UNKNOWN(rs_tool_calibration(id, &b.calibration, &b.tool)),
      UNKNOWN(rs_quaternion_to_rpy(id, &b.ori, &b.rpy)),
      UNKNOWN(rs_rpy_to_quaternion(id, &b.rpy, &b.ori)),
      UNKNOWN(rs_get_rotate_target_waypiont(id, &b.wp, b.axis, 0.1, &b.wp2)),
      UNKNOWN(rs_get_rotateaxis_user_to_Base(id, &b.ori, b.axis, b.out3)),
      UNKNOWN(rs_get_current_waypoint(id, &b.wp)),
      UNKNOWN(rs_get_joint_status(id, b.status)),
      UNKNOWN(rs_get_diagnosis_info(id, &b.diagnosis)),
      UNKNOWN(rs_get_robot_end_speed(id, &b.f)),
      UNKNOWN(rs_get_realtime_force_data(id, b.q)),
      UNKNOWN(rs_is_have_real_robot(id, &b.flag)),
      UNKNOWN(rs_get_device_info(id, &b.device)),
      UNKNOWN(rs_get_robot_state(id, &b.i)),
      UNKNOWN(rs_get_work_mode(id, &b.i)),
      UNKNOWN(rs_get_collision_class(id, &b.i)),
      UNKNOWN(rs_robot_control(id, 0)),
      UNKNOWN(rs_robot_startup(id, &b.dynamics, 6, true, true, 1000, &b.i)),
      UNKNOWN(rs_robot_shutdown(id)),
      UNKNOWN(rs_set_robot_orpe_stop(id, 1)),
      UNKNOWN(rs_set_client_status_run(id)),
      UNKNOWN(rs_set_client_status_stop(id)),
      UNKNOWN(rs_set_client_status_pause(id)),
      UNKNOWN(rs_set_client_status_continue(id)),
      ROW(1, rs_project_stop(id)),
      ROW(1, rs_project_startup(id)),
      UNKNOWN(rs_collision_recover(id)),
      UNKNOWN(rs_set_collision_class(id, 6)),
      UNKNOWN(rs_set_collision_class2(id, 3, 1)),
      UNKNOWN(rs_set_work_mode(id, 0)),
      UNKNOWN(rs_enable_regulate_speed_mode(id, true)),
      UNKNOWN(rs_set_robot_safety_config(id, &b.safety)),
      UNKNOWN(rs_set_tool_kinematics_param(id, &b.tool)),
      UNKNOWN(rs_set_tool_end_param(id, &b.tool)),
      UNKNOWN(rs_set_none_tool_kinematics_param(id)),
      UNKNOWN(rs_get_tool_dynamics_param(id, &b.dynamics)),
      UNKNOWN(rs_set_tool_dynamics_param(id, &b.dynamics)),
      UNKNOWN(rs_set_none_tool_dynamics_param(id)),
      UNKNOWN(rs_get_board_io_status_by_addr(id, 4, 0, &b.d)),
      UNKNOWN(rs_get_board_io_status_by_name(id, 4, "U_DI_00", &b.d)),
      UNKNOWN(rs_set_board_io_status_by_addr(id, 5, 0, 1.0)),
      UNKNOWN(rs_set_board_io_status_by_name(id, 5, "U_DO_00", 1.0)),
      UNKNOWN(rs_get_board_io_config(id, 4, b.ios, 4, &b.count)),
      UNKNOWN(rs_is_online_mode(id, &b.flag)),
      UNKNOWN(rs_is_online_master_mode(id, &b.flag)),
      UNKNOWN(rs_set_tool_do_status(id, "T_DI/O_00", 0)),
      UNKNOWN(rs_get_tool_io_status(id, "T_DI/O_00", &b.d)),
      UNKNOWN(rs_set_tool_io_type(id, 0, 1)),
      UNKNOWN(rs_get_tool_power_voltage(id, &b.d)),
      UNKNOWN(rs_get_tool_power_type(id, &b.i)),
      UNKNOWN(rs_set_tool_power_type(id, 1)),
  };
}

// Every pointer argument of every function, null in turn, on a logged-in context: 1002 where
// the C layer needs the record; -1 where the pointer goes to the legacy method as it is (its
// own answer for a missing pointer); 30000 for calls the service does not offer; the rest as
// the header says.
#define NULLREF(call) ROW(RS_UNKNOWN_CONTEXT, call)
// The existing comment's -1 case.
#define PASSED_ON(call) ROW(-1, call)
// The existing comment's 30000 case.
#define UNSUPPORTED(call) ROW(30000, call)
// Each row sets exactly one pointer argument to nullptr and keeps everyCall's other arguments. The
// id is live, so a row expecting RS_UNKNOWN_CONTEXT expects it because of that one pointer.
std::vector<Row> nullPointerCalls() {
  return {
      NULLREF(rs_set_user_coord(id, nullptr)),
      NULLREF(rs_login(id, nullptr, 1)),
      NULLREF(rs_get_login_status(id, nullptr)),
      PASSED_ON(rs_move_joint(id, nullptr, true)),
      PASSED_ON(rs_move_line(id, nullptr, true)),
      NULLREF(rs_move_joint_ex(id, nullptr, b.q, true)),
      PASSED_ON(rs_move_joint_ex(id, &b.profile, nullptr, true)),
      NULLREF(rs_move_line_ex(id, nullptr, b.q, true)),
      PASSED_ON(rs_move_line_ex(id, &b.profile, nullptr, true)),
      PASSED_ON(rs_follow_mode_move_joint(id, nullptr)),
      NULLREF(rs_move_joint_to(id, nullptr, &b.tool, true)),
      NULLREF(rs_move_joint_to(id, &b.pos, nullptr, true)),
      NULLREF(rs_move_line_to(id, nullptr, &b.tool, true)),
      NULLREF(rs_move_line_to(id, &b.pos, nullptr, true)),
      NULLREF(rs_move_rotate(id, nullptr, b.axis, 0.1, true)),
      PASSED_ON(rs_move_rotate(id, &b.frame, nullptr, 0.1, true)),
      NULLREF(rs_move_rotate_to_waypoint(id, nullptr, true)),
      NULLREF(rs_set_global_joint_maxacc(id, nullptr)),
      NULLREF(rs_set_global_joint_maxvelc(id, nullptr)),
      NULLREF(rs_get_global_joint_maxacc(id, nullptr)),
      NULLREF(rs_get_global_joint_maxvelc(id, nullptr)),
      NULLREF(rs_get_global_end_max_line_acc(id, nullptr)),
      NULLREF(rs_get_global_end_max_line_velc(id, nullptr)),
      NULLREF(rs_get_global_end_max_angle_acc(id, nullptr)),
      NULLREF(rs_get_global_end_max_angle_velc(id, nullptr)),
      PASSED_ON(rs_add_waypoint(id, nullptr)),
      NULLREF(rs_set_relative_offset_on_user(id, nullptr, &b.frame)),
      NULLREF(rs_set_relative_offset_on_user(id, &b.relative, nullptr)),
      NULLREF(rs_set_relative_offset_on_base(id, nullptr)),
      NULLREF(rs_get_robot_joints_parameter(id, nullptr)),
      NULLREF(rs_set_robot_joints_parameter(id, nullptr)),
      NULLREF(rs_get_regulate_speed_param(id, nullptr)),
      NULLREF(rs_set_regulate_speed_param(id, nullptr)),
      NULLREF(rs_get_robot_base_parameters(id, nullptr)),
      NULLREF(rs_set_robot_base_parameters(id, nullptr)),
      NULLREF(rs_get_robot_recognition_param(id, 0, nullptr)),
      NULLREF(rs_set_robot_recognition_param(id, nullptr)),
      NULLREF(rs_get_tool_kinematics_param(id, nullptr)),
      NULLREF(rs_get_socket_status(id, nullptr)),
      NULLREF(rs_get_robot_safety_status(id, nullptr)),
      NULLREF(rs_get_robot_safety_config(id, nullptr)),
      NULLREF(rs_get_gravity_component(id, nullptr)),
      NULLREF(rs_get_force_control_mode_explore_force_param(id, nullptr, &b.d2)),
      NULLREF(rs_get_force_control_mode_explore_force_param(id, &b.d, nullptr)),
      UNSUPPORTED(rs_parse_roadpoint_file_and_cache_result(id, nullptr, b.q, &b.tool, &b.wp)),
      UNSUPPORTED(rs_parse_roadpoint_file_and_cache_result(id, "f", nullptr, &b.tool, &b.wp)),
      NULLREF(rs_parse_roadpoint_file_and_cache_result(id, "f", b.q, nullptr, &b.wp)),
      NULLREF(rs_parse_roadpoint_file_and_cache_result(id, "f", b.q, &b.tool, nullptr)),
      UNSUPPORTED(rs_parse_file_as_roadpoint_collection(id, nullptr, 0, b.q, &b.tool, b.wps, 4, &b.count)),
      UNSUPPORTED(rs_parse_file_as_roadpoint_collection(id, "f", 0, nullptr, &b.tool, b.wps, 4, &b.count)),
      NULLREF(rs_parse_file_as_roadpoint_collection(id, "f", 0, b.q, nullptr, b.wps, 4, &b.count)),
      UNSUPPORTED(rs_parse_file_as_roadpoint_collection(id, "f", 0, b.q, &b.tool, nullptr, 4, &b.count)),
      UNSUPPORTED(rs_parse_file_as_roadpoint_collection(id, "f", 0, b.q, &b.tool, b.wps, 4, nullptr)),
      UNSUPPORTED(rs_startup_excit_traj_track(id, nullptr, 0, 1)),
      ROW(0, rs_set_reduce_para(id, 1.0, nullptr, 6)),  // the values are not read
      ROW(10002, rs_append_offline_track_file(id, nullptr)),  // the method's parameter error
      NULLREF(rs_append_offline_track_waypoint(id, nullptr, 4)),
      NULLREF(rs_set_teach_coord(id, nullptr)),
      PASSED_ON(rs_set_waypoint_to_canbus(id, nullptr)),
      NULLREF(rs_set_waypoints_to_canbus(id, nullptr, 4)),
      PASSED_ON(rs_forward_kin(id, nullptr, &b.wp)),
      NULLREF(rs_forward_kin(id, b.q, nullptr)),
      PASSED_ON(rs_inverse_kin(id, nullptr, &b.pos, &b.ori, &b.wp)),
      NULLREF(rs_inverse_kin(id, b.q, nullptr, &b.ori, &b.wp)),
      NULLREF(rs_inverse_kin(id, b.q, &b.pos, nullptr, &b.wp)),
      NULLREF(rs_inverse_kin(id, b.q, &b.pos, &b.ori, nullptr)),
      NULLREF(rs_inverse_kin_closed_form(id, nullptr, &b.ori, &b.ik)),
      NULLREF(rs_inverse_kin_closed_form(id, &b.pos, nullptr, &b.ik)),
      NULLREF(rs_inverse_kin_closed_form(id, &b.pos, &b.ori, nullptr)),
      NULLREF(rs_get_target_waypoint_by_position(id, nullptr, &b.frame, &b.pos, &b.tool, &b.wp2)),
      NULLREF(rs_get_target_waypoint_by_position(id, &b.wp, nullptr, &b.pos, &b.tool, &b.wp2)),
      NULLREF(rs_get_target_waypoint_by_position(id, &b.wp, &b.frame, nullptr, &b.tool, &b.wp2)),
      NULLREF(rs_get_target_waypoint_by_position(id, &b.wp, &b.frame, &b.pos, nullptr, &b.wp2)),
      NULLREF(rs_get_target_waypoint_by_position(id, &b.wp, &b.frame, &b.pos, &b.tool, nullptr)),
      NULLREF(rs_base_to_base_additional_tool(id, nullptr, &b.ori, &b.tool, &b.pos2, &b.ori2)),
      NULLREF(rs_base_to_base_additional_tool(id, &b.pos, nullptr, &b.tool, &b.pos2, &b.ori2)),
      NULLREF(rs_base_to_base_additional_tool(id, &b.pos, &b.ori, nullptr, &b.pos2, &b.ori2)),
      NULLREF(rs_base_to_base_additional_tool(id, &b.pos, &b.ori, &b.tool, nullptr, &b.ori2)),
      NULLREF(rs_base_to_base_additional_tool(id, &b.pos, &b.ori, &b.tool, &b.pos2, nullptr)),
      NULLREF(rs_user_to_base(id, nullptr, &b.ori, &b.frame, &b.tool, &b.pos2, &b.ori2)),
      NULLREF(rs_user_to_base(id, &b.pos, nullptr, &b.frame, &b.tool, &b.pos2, &b.ori2)),
      NULLREF(rs_user_to_base(id, &b.pos, &b.ori, nullptr, &b.tool, &b.pos2, &b.ori2)),
      NULLREF(rs_user_to_base(id, &b.pos, &b.ori, &b.frame, nullptr, &b.pos2, &b.ori2)),
      NULLREF(rs_user_to_base(id, &b.pos, &b.ori, &b.frame, &b.tool, nullptr, &b.ori2)),
      NULLREF(rs_user_to_base(id, &b.pos, &b.ori, &b.frame, &b.tool, &b.pos2, nullptr)),
      NULLREF(rs_base_to_user(id, nullptr, &b.ori, &b.frame, &b.tool, &b.pos2, &b.ori2)),
      NULLREF(rs_base_to_user(id, &b.pos, nullptr, &b.frame, &b.tool, &b.pos2, &b.ori2)),
      NULLREF(rs_base_to_user(id, &b.pos, &b.ori, nullptr, &b.tool, &b.pos2, &b.ori2)),
      NULLREF(rs_base_to_user(id, &b.pos, &b.ori, &b.frame, nullptr, &b.pos2, &b.ori2)),
      NULLREF(rs_base_to_user(id, &b.pos, &b.ori, &b.frame, &b.tool, nullptr, &b.ori2)),
      NULLREF(rs_base_to_user(id, &b.pos, &b.ori, &b.frame, &b.tool, &b.pos2, nullptr)),
      NULLREF(rs_user_coord_calibrate(id, nullptr, b.out3, b.out9, b.axis)),
      PASSED_ON(rs_user_coord_calibrate(id, &b.frame, nullptr, b.out9, b.axis)),
      PASSED_ON(rs_user_coord_calibrate(id, &b.frame, b.out3, nullptr, b.axis)),
      PASSED_ON(rs_user_coord_calibrate(id, &b.frame, b.out3, b.out9, nullptr)),
      NULLREF(rs_check_user_coord(id, nullptr)),
      NULLREF(rs_tool_calibration(id, nullptr, &b.tool)),
      NULLREF(rs_tool_calibration(id, &b.calibration, nullptr)),
      NULLREF(rs_quaternion_to_rpy(id, nullptr, &b.rpy)),
      NULLREF(rs_quaternion_to_rpy(id, &b.ori, nullptr)),
      NULLREF(rs_rpy_to_quaternion(id, nullptr, &b.ori)),
      NULLREF(rs_rpy_to_quaternion(id, &b.rpy, nullptr)),
      NULLREF(rs_get_rotate_target_waypiont(id, nullptr, b.axis, 0.1, &b.wp2)),
      PASSED_ON(rs_get_rotate_target_waypiont(id, &b.wp, nullptr, 0.1, &b.wp2)),
      NULLREF(rs_get_rotate_target_waypiont(id, &b.wp, b.axis, 0.1, nullptr)),
      NULLREF(rs_get_rotateaxis_user_to_Base(id, nullptr, b.axis, b.out3)),
      PASSED_ON(rs_get_rotateaxis_user_to_Base(id, &b.ori, nullptr, b.out3)),
      PASSED_ON(rs_get_rotateaxis_user_to_Base(id, &b.ori, b.axis, nullptr)),
      NULLREF(rs_get_current_waypoint(id, nullptr)),
      PASSED_ON(rs_get_joint_status(id, nullptr)),
      NULLREF(rs_get_diagnosis_info(id, nullptr)),
      NULLREF(rs_get_robot_end_speed(id, nullptr)),
      PASSED_ON(rs_get_realtime_force_data(id, nullptr)),
      NULLREF(rs_is_have_real_robot(id, nullptr)),
      NULLREF(rs_get_device_info(id, nullptr)),
      NULLREF(rs_get_robot_state(id, nullptr)),
      NULLREF(rs_get_work_mode(id, nullptr)),
      NULLREF(rs_get_collision_class(id, nullptr)),
      NULLREF(rs_robot_startup(id, nullptr, 6, true, true, 1000, &b.i)),
      NULLREF(rs_robot_startup(id, &b.dynamics, 6, true, true, 1000, nullptr)),
      NULLREF(rs_set_robot_safety_config(id, nullptr)),
      NULLREF(rs_set_tool_kinematics_param(id, nullptr)),
      NULLREF(rs_set_tool_end_param(id, nullptr)),
      NULLREF(rs_get_tool_dynamics_param(id, nullptr)),
      NULLREF(rs_set_tool_dynamics_param(id, nullptr)),
      NULLREF(rs_get_board_io_status_by_addr(id, 4, 0, nullptr)),
      NULLREF(rs_get_board_io_status_by_name(id, 4, nullptr, &b.d)),
      NULLREF(rs_get_board_io_status_by_name(id, 4, "U_DI_00", nullptr)),
      NULLREF(rs_set_board_io_status_by_name(id, 5, nullptr, 1.0)),
      ROW(0, rs_get_board_io_config(id, 4, nullptr, 4, &b.count)),  // no IO of the kind: nothing to copy
      NULLREF(rs_get_board_io_config(id, 4, b.ios, 4, nullptr)),
      NULLREF(rs_is_online_mode(id, nullptr)),
      NULLREF(rs_is_online_master_mode(id, nullptr)),
      NULLREF(rs_set_tool_do_status(id, nullptr, 0)),
      NULLREF(rs_get_tool_io_status(id, nullptr, &b.d)),
      NULLREF(rs_get_tool_io_status(id, "T_DI/O_00", nullptr)),
      NULLREF(rs_get_tool_power_voltage(id, nullptr)),
      NULLREF(rs_get_tool_power_type(id, nullptr)),
  };
}
#undef ROW
#undef UNKNOWN
#undef NULLREF
#undef PASSED_ON
#undef UNSUPPORTED

// Starts and ends with an empty registry.
class CApi : public ::testing::Test {
 protected:
  // rs_uninitialize empties the registry but leaves its id counter alone;
  // DestroyTwiceAndCounterNeverReset depends on this.
  void SetUp() override { rs_uninitialize(); }
  void TearDown() override { rs_uninitialize(); }

  // EXPECT rather than ASSERT, because ASSERT_* cannot be used in a function that returns a value.
  // If creation fails, the test goes on with id 0.
  int16_t create() {
    int16_t id = 0;
    EXPECT_EQ(rs_create_context(&id), 0);
    return id;
  }
  // Looks the id up in the registry and reaches the service's implementation through
  // ServiceAccess, so tests can read and preset its fields. The result of find is dereferenced, so
  // the id must name a live context.
  static ServiceInterface::Impl& implOf(int16_t id) { return ServiceAccess::of(registry().find(id)->service); }
};

TEST_F(CApi, UnknownIdsReachNoContext) {
  // The next created context gets id 0. That is what 65536, 196608 and INT_MIN become when
  // narrowed to 16 bits, so a call that narrowed its id would reach this live context.
  registry().setNextId(0);
  const int16_t live = create();  // context 0: the truncated form of 65536
  ASSERT_EQ(live, 0);
  // Created and then destroyed, so it is an id that was once valid.
  const int16_t gone = create();
  ASSERT_EQ(rs_destory_context(gone), 0);

  // One row for each exported function that takes an id, each expected to refuse an id the
  // registry does not hold.
  const auto rows = everyCall();
  // 154 rs_ functions: these, the error text below and the registry's own three.
  EXPECT_EQ(rows.size() + 1u + 3u, 154u);
  // Narrowed to 16 bits, 32768 becomes -32768, each multiple of 65536 and INT_MIN become 0, -32769
  // becomes 32767, and INT_MAX becomes -1. None of them may reach a context under those values.
  for (const int id : {static_cast<int>(gone), 32768, 65536, 65536 * 3, -32769, INT_MAX, INT_MIN}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.call) + " with id " + std::to_string(id));
      // A fresh zeroed Buffers for each call, so no call sees what an earlier call wrote.
      Buffers b;
      EXPECT_EQ(row.run(id, b), row.expected);
    }
    // The error text for 10003 comes back whatever the id, even one that names no context.
    EXPECT_STREQ(rs_get_error_information_by_errcode(id, 10003), "Socket connect failed.");
  }
  // The live context was never reached: nothing stored in its profile.
  EXPECT_EQ(implOf(live).circularLoopTimes, 0);
  EXPECT_EQ(implOf(live).globalBlendRadius, 0.0f);
}

// Covers known codes with their texts, and codes with no text (10025, 30000, 1002). EXPECT_STREQ
// tells a null pointer apart from "", so codes with no text must return a real empty string.
TEST_F(CApi, ErrorTextsStayValid) {
  const std::pair<int, const char*> cases[] = {
      {0, "Success."}, {10018, "Motion-related variable error."}, {11025, "call slowStop return error."},
      {10025, ""},     {30000, ""},                                {1002, ""}};
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE(code);
    const char* first = rs_get_error_information_by_errcode(0, code);
    EXPECT_STREQ(first, text);
    // EXPECT_EQ on two const char* compares addresses, not contents. The registry is empty, so id
    // 7 names no context, and the same address still comes back.
    EXPECT_EQ(rs_get_error_information_by_errcode(7, code), first);  // the same lasting text
  }
}

// Fills the registry with 32 contexts, then checks the refusal, how ids are handed out and that a
// freed slot can be used again.
TEST_F(CApi, AtMostThirtyTwoContexts) {
  std::vector<int16_t> ids;
  for (int i = 0; i < 32; ++i) ids.push_back(create());
  int16_t id = 99;
  // The 33rd context is refused.
  EXPECT_EQ(rs_create_context(&id), RS_TOO_MANY_CONTEXTS);
  // 99 is a sentinel. A refused creation leaves the caller's output untouched.
  EXPECT_EQ(id, 99);
  EXPECT_EQ(std::set<int16_t>(ids.begin(), ids.end()).size(), 32u);
  // Ids come from a counter that goes up by one per creation.
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i], ids[i - 1] + 1);

  // Destroying one context frees a slot.
  ASSERT_EQ(rs_destory_context(ids[5]), 0);
  // The new id continues the counter at ids.back() + 1 instead of reusing the freed ids[5].
  EXPECT_EQ(create(), ids.back() + 1);
  // A null output pointer gets RS_UNKNOWN_CONTEXT rather than creating a context.
  EXPECT_EQ(rs_create_context(nullptr), RS_UNKNOWN_CONTEXT);
}

TEST_F(CApi, DestroyTwiceAndCounterNeverReset) {
  const int16_t id = create();
  EXPECT_EQ(rs_destory_context(id), 0);
  // A second destroy of the same id finds nothing.
  EXPECT_EQ(rs_destory_context(id), RS_UNKNOWN_CONTEXT);
  // This context gets id + 1.
  create();
  // Destroys the context with id + 1.
  EXPECT_EQ(rs_uninitialize(), 0);
  // Id + 1 no longer names a context after rs_uninitialize.
  EXPECT_EQ(rs_set_base_coord(id + 1), RS_UNKNOWN_CONTEXT);
  // The counter was not reset: the next id is id + 2, not 0 or id.
  EXPECT_EQ(create(), id + 2);
}

TEST_F(CApi, CounterWrapsAndSkipsLiveIds) {
  registry().setNextId(0);
  const int16_t zero = create();
  // After 32767, the next creation wraps to -32768, the int16_t minimum.
  registry().setNextId(32767);
  EXPECT_EQ(create(), 32767);
  EXPECT_EQ(create(), -32768);
  // After -1, the counter reaches 0. Context 0 is still live, so the counter moves on to 1.
  registry().setNextId(-1);
  EXPECT_EQ(create(), -1);
  EXPECT_EQ(create(), 1);  // 0 is still in use
  EXPECT_EQ(zero, 0);
  CoordCalibrateByJointAngleAndTool frame{};
  frame.frameKind = 2;
  // Every id handed out above, including the wrapped ones, names a live context that accepts a
  // call.
  for (const int id : {0, 32767, -32768, -1, 1}) EXPECT_EQ(rs_set_user_coord(id, &frame), 0) << id;
}

// Checks range rules on one context without logging in, reading the stored values straight from
// the implementation.
TEST_F(CApi, LimitsOfTheCFunctions) {
  const int16_t id = create();
  auto& impl = implOf(id);

  // The blend radius: the C range, then the service's own (10018 below 0.001 stores nothing).
  const std::pair<double, int> radii[] = {{0.0, 1003},  {-0.01, 1003}, {0.0005, 10018}, {0.001, 0},
                                          {0.05, 0},    {0.0500001, 1003}, {std::nan(""), 1003}};
  for (const auto& [radius, code] : radii) {
    SCOPED_TRACE(radius);
    // 0.02 is a sentinel. A refused call must leave it, so each case is judged on its own.
    impl.globalBlendRadius = 0.02f;
    EXPECT_EQ(rs_set_blend_radius(id, radius), code);
    // Stored as a float, so 0.001 is compared with static_cast<float>(0.001).
    EXPECT_EQ(impl.globalBlendRadius, code == 0 ? static_cast<float>(radius) : 0.02f);
  }

  // Counts from 1 to 1000 are stored. 0, 1001 and negative counts get 1003.
  const std::pair<int, int> loops[] = {{0, 1003}, {1, 0}, {1000, 0}, {1001, 1003}, {-5, 1003}};
  for (const auto& [times, code] : loops) {
    SCOPED_TRACE(times);
    // 7 is a sentinel that a refused count must leave in place.
    impl.circularLoopTimes = 7;
    EXPECT_EQ(rs_set_circular_loop_times(id, times), code);
    EXPECT_EQ(impl.circularLoopTimes, code == 0 ? times : 7);
  }

  // Counts that would read past the caller's arrays.
  std::vector<double> q(3001 * 6, 0.25);
  // The buffer really holds 3001 × 6 = 18006 doubles, so it is the count of 3001 itself that is
  // refused, not a short buffer.
  EXPECT_EQ(rs_append_offline_track_waypoint(id, q.data(), 3001), 1003);
  EXPECT_EQ(rs_append_offline_track_waypoint(id, q.data(), -1), 1003);
  // Neither refused call appended anything.
  EXPECT_TRUE(impl.offlineTrack.empty());
  EXPECT_EQ(rs_set_waypoints_to_canbus(id, q.data(), -1), 1003);
  ToolInEndDesc tool{};
  // ToolCalibrationTakesTheRecordsFullInput shows that 4 positions with 3 orientations are
  // accepted. One more of either kind, or any negative count, gets 1003.
  const std::pair<int, int> counts[] = {{5, 3}, {4, 4}, {-1, 0}, {0, -1}};
  for (const auto& [positions, orientations] : counts) {
    RsToolCalibrationPoints points{};
    points.positionPointCount = positions;
    points.orientationPointCount = orientations;
    EXPECT_EQ(rs_tool_calibration(id, &points, &tool), 1003) << positions << " " << orientations;
  }

  // Null pointers the C layer would have to follow.
  double value = 0;
  EXPECT_EQ(rs_tool_calibration(id, nullptr, &tool), RS_UNKNOWN_CONTEXT);
  EXPECT_EQ(rs_login(id, nullptr, 30000), RS_UNKNOWN_CONTEXT);
  EXPECT_EQ(rs_get_tool_io_status(id, nullptr, &value), RS_UNKNOWN_CONTEXT);
  EXPECT_EQ(rs_set_board_io_status_by_name(id, 5, nullptr, 1.0), RS_UNKNOWN_CONTEXT);
  EXPECT_EQ(rs_set_user_coord(id, nullptr), RS_UNKNOWN_CONTEXT);
  EXPECT_EQ(rs_get_global_end_max_line_acc(id, nullptr), RS_UNKNOWN_CONTEXT);
  EXPECT_EQ(rs_append_offline_track_waypoint(id, nullptr, 2), RS_UNKNOWN_CONTEXT);
  // Pointers the methods take as pointers keep the methods' own answers.
  EXPECT_EQ(rs_add_waypoint(id, nullptr), -1);
  wayPoint_S waypoint{};
  // The file name and the joint array are both null, and the result is 30000, as with either one
  // alone in nullPointerCalls.
  EXPECT_EQ(rs_parse_roadpoint_file_and_cache_result(id, nullptr, nullptr, &tool, &waypoint), 30000);
  // Adding a null waypoint output turns the result into RS_UNKNOWN_CONTEXT, so the check on that
  // record comes before the 30000 answer.
  EXPECT_EQ(rs_parse_roadpoint_file_and_cache_result(id, nullptr, nullptr, &tool, nullptr), RS_UNKNOWN_CONTEXT);
}

// Appending offline waypoints needs no login.
TEST_F(CApi, OfflineWaypointsCarryTheCallersJointAngles) {
  const int16_t id = create();  // not logged in: forward kinematics has no tables and fails
  // Two waypoints of six joints each, stored one row after the other.
  const double q[12] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, -1, -2, -3, -4, -5, -6};
  ASSERT_EQ(rs_append_offline_track_waypoint(id, q, 2), 0);
  const auto& track = implOf(id).offlineTrack;
  ASSERT_EQ(track.size(), 2u);
  for (size_t w = 0; w < 2; ++w)
    for (size_t j = 0; j < 6; ++j) EXPECT_EQ(track[w].jointAngles[j], q[w * 6 + j]);
  // A count of 0 succeeds and appends nothing.
  EXPECT_EQ(rs_append_offline_track_waypoint(id, q, 0), 0);
  EXPECT_EQ(track.size(), 2u);
}

TEST_F(CApi, UserFrameOfTheContext) {
  const int16_t id = create();
  CoordCalibrateByJointAngleAndTool frame{};
  frame.frameKind = 2;
  frame.calibrationMethod = 3;
  // Distinct nonzero fields let the checks below see which parts rs_set_base_coord zeros and which
  // it keeps.
  frame.calibrationJoints[1][2] = 0.5;
  frame.tool.position.z = 0.1;
  ASSERT_EQ(rs_set_user_coord(id, &frame), 0);
  CoordCalibrateByJointAngleAndTool seen{};
  // Runs the lambda on the context's stored state. The frame is copied out so it can be checked
  // after the call.
  registry().withUserFrame(id, [&](c_api::ContextState& c) {
    EXPECT_TRUE(c.userFrame.frameSet);
    seen = c.userFrame.frame;
  });
  EXPECT_EQ(seen.calibrationJoints[1][2], 0.5);
  // Switching back to the base frame clears frameSet, zeros the frame kind and the calibration
  // joints, and keeps the other fields, as the checks below show.
  ASSERT_EQ(rs_set_base_coord(id), 0);
  registry().withUserFrame(id, [&](c_api::ContextState& c) {
    EXPECT_FALSE(c.userFrame.frameSet);
    seen = c.userFrame.frame;
  });
  EXPECT_EQ(seen.frameKind, 0);
  EXPECT_EQ(seen.calibrationJoints[1][2], 0.0);
  EXPECT_EQ(seen.calibrationMethod, 3);  // method and tool stay
  EXPECT_EQ(seen.tool.position.z, 0.1);
}

// A context logged in through rs_login to the simulated controller.
class CApiLoggedIn : public CApi {
 protected:
  // Each test starts with an empty registry, then has one context logged in to this fixture's
  // controller.
  void SetUp() override {
    CApi::SetUp();
    id = create();
    ASSERT_EQ(rs_login(id, "127.0.0.1", ctl.base), 0);
  }
  void TearDown() override {
    CApi::TearDown();  // destroys the context before the controller goes
    // Checked after the context is gone: every reply a test scripted on the controller must have
    // been used.
    expectAllScriptsUsed(*ctl.rpc);
  }
  // The params of each request the controller received for the method, in the order they arrived.
  std::vector<json> paramsOf(const std::string& method) const {
    std::vector<json> out;
    for (const auto& r : ctl.requestsOf(method)) out.push_back(r.params);
    return out;
  }

  // Members are built before SetUp runs, so the controller's port is known at login, and cLogin
  // supplies the credentials rs_login uses.
  LegacyController ctl{cLogin()};
  int16_t id = -1;
};

TEST_F(CApiLoggedIn, NullPointersReturnWhatTheHeaderSays) {
  const auto rows = nullPointerCalls();
  // 138 rows, one for each pointer argument set to null.
  EXPECT_EQ(rows.size(), 138u);  // every pointer argument of the table of all calls
  // Output is captured only to keep it out of the test log. It is read back and dropped below.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    Buffers b;
    EXPECT_EQ(row.run(id, b), row.expected);
  }
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
}

// The forward-kinematics reply decides the result of rs_add_waypoint.
TEST_F(CApiLoggedIn, AddWaypointReturnsTheMethodsResult) {
  // Status 1 in the reply makes rs_add_waypoint return 10001 and store no waypoint.
  ctl.rpc->reply(kFk, {kPose, 1});
  const double q[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  EXPECT_EQ(rs_add_waypoint(id, q), 10001);
  EXPECT_TRUE(implOf(id).globalWayPoints.empty());
  // With status 0, the waypoint is kept.
  ctl.rpc->reply(kFk, {kPose, 0});
  EXPECT_EQ(rs_add_waypoint(id, q), 0);
  EXPECT_EQ(implOf(id).globalWayPoints.size(), 1u);
}

// Two waypoints in one call become two servoJoint requests, each carrying its own six values in
// order.
TEST_F(CApiLoggedIn, ServoWaypointsCarryTheCallersJointAngles) {
  ctl.rpc->setDefault(kServoJoint, 0);
  const double q[12] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, -1, -2, -3, -4, -5, -6};
  EXPECT_EQ(rs_set_waypoints_to_canbus(id, q, 2), 0);
  const auto sent = paramsOf(kServoJoint);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["q"], json({0.1, 0.2, 0.3, 0.4, 0.5, 0.6}));
  EXPECT_EQ(sent[1]["q"], json({-1.0, -2.0, -3.0, -4.0, -5.0, -6.0}));
}

// Thrown errors come back as return codes.
TEST_F(CApiLoggedIn, ExceptionsBecomeCodes) {
  double value = 0;
  // An empty IO name gives 10002.
  EXPECT_EQ(rs_get_board_io_status_by_name(id, 4, "", &value), 10002);
  // A separate context, so the failed login leaves the fixture's logged-in context as it was.
  const int16_t fresh = create();
  // An address that cannot be parsed gives 10003, the code whose text is "Socket connect failed.".
  EXPECT_EQ(rs_login(fresh, "not an address", ctl.base), 10003);
}

// Checks that all position and orientation points reach the controller in one list, positions
// first.
TEST_F(CApiLoggedIn, ToolCalibrationTakesTheRecordsFullInput) {
  ctl.rpc->setDefault("Math.quaternionToRpy", {0.0, 0.0, 0.0});
  ctl.rpc->setDefault("Math.rpyToQuaternion", {1.0, 0.0, 0.0, 0.0});
  ctl.rpc->reply("Math.tcpOffsetIdentify", {{0.0, 0.0, 0.1, 0.0, 0.0, 0.0}, 0});
  RsToolCalibrationPoints points{};
  points.positionPointCount = 4;
  points.orientationPointCount = 3;
  for (int k = 0; k < 4; ++k) points.positionPoints[k].position = {0.1 * k, 0.0, 0.5};
  for (int k = 0; k < 3; ++k) points.orientationPoints[k].position = {0.0, 0.1 * k, 0.6};
  ToolInEndDesc tool{};
  ASSERT_EQ(rs_tool_calibration(id, &points, &tool), 0);
  const auto rows = paramsOf("Math.tcpOffsetIdentify").at(0)["poses"];
  // 4 position points plus 3 orientation points make 7 poses.
  ASSERT_EQ(rows.size(), 7u);
  // Pose 3 is position point 3. Its x is 0.1 * 3, which is 0.30000000000000004 in double
  // arithmetic.
  EXPECT_EQ(rows[3][0], 0.30000000000000004);
  // Pose 6 is orientation point 2, after the four positions. Its y is 0.1 * 2 = 0.2.
  EXPECT_EQ(rows[6][1], 0.2);
  // The z offset comes from the third value of the scripted reply.
  EXPECT_EQ(tool.position.z, 0.1);
}

TEST_F(CApiLoggedIn, CollisionClassWithStopType) {
  ctl.rpc->setDefault("robot1.RobotConfig.setCollisionLevel", 0);
  // With class 3 and stop type 1, the value sent is 3 | (1 << 5) = 3 + 32 = 35.
  EXPECT_EQ(rs_set_collision_class2(id, 3, 1), 0);  // class | stop type << 5
  const auto sent = paramsOf("robot1.RobotConfig.setCollisionLevel");
  ASSERT_EQ(sent.size(), 1u);
  // Searches the dumped params for the text 35, so the test does not depend on the parameter's
  // name.
  EXPECT_EQ(sent[0].dump().find("35") != std::string::npos, true) << sent[0];
}

TEST_F(CApiLoggedIn, DestroyWhileAnotherThreadRunsACall) {
  // The scripted 300 ms delay keeps the call in flight while the context is destroyed.
  ctl.rpc->script(kJointPositions, {sim::delay(300ms), sim::result({0, 0, 0, 0, 0, 0})});
  const size_t before = ctl.rpc->requestCount();
  std::atomic<bool> done{false};
  int result = 0;
  std::thread caller([&] {
    wayPoint_S w{};
    result = rs_get_current_waypoint(id, &w);
    done = true;
  });
  // Once the request has arrived, the caller's thread is inside the call.
  ASSERT_TRUE(ctl.rpc->waitForRequests(before + 1, 5s));
  EXPECT_EQ(rs_destory_context(id), 0);
  EXPECT_FALSE(done);  // the destruction waits for no call
  // The id is gone at once, even though a call on it is still running.
  EXPECT_EQ(rs_get_login_status(id, nullptr), RS_UNKNOWN_CONTEXT);
  caller.join();
  // The running call was not turned into an unknown-context failure.
  EXPECT_NE(result, RS_UNKNOWN_CONTEXT);  // the call ran on its service to the end
}

// An event callback that destroys its own context on the real-time thread.
struct SelfDestroy {
  int16_t id = -1;
  std::mutex lock;
  std::condition_variable changed;
  int result = -1;
  int eventType = 0;
  std::string content;

  // Runs on the context's real-time thread, destroys the context it belongs to, and then reports.
  static void onEvent(const RsRobotEventInfo* event, void* arg) {
    auto* self = static_cast<SelfDestroy*>(arg);
    // Called before the lock is taken, so the destroy does not run while the test's lock is held.
    const int rc = rs_destory_context(self->id);
    // Notified under the lock: the waiting test may destroy `self` as soon as it sees the result.
    std::lock_guard<std::mutex> l(self->lock);
    self->eventType = event->eventType;
    self->content = event->eventContent;
    self->result = rc;
    self->changed.notify_all();
  }
};

TEST_F(CApiLoggedIn, EventCallbackDestroysItsOwnContext) {
  SelfDestroy self;
  self.id = id;
  ASSERT_EQ(rs_setcallback_robot_event(id, SelfDestroy::onEvent, &self), 0);
  // A raw frame on the context's IO channel carrying 1, 0. The test expects it to arrive as an
  // event of type 38.
  ctl.rtde->sendRaw(sim::rtdeFrame(json::array({implOf(id).ioChannel, 1, 0})));
  std::unique_lock<std::mutex> l(self.lock);
  ASSERT_TRUE(self.changed.wait_for(l, 5s, [&] { return self.result != -1; }));
  EXPECT_EQ(self.result, 0);
  EXPECT_EQ(self.eventType, 38);
  EXPECT_FALSE(self.content.empty());
  bool connected = true;
  // After its own callback destroyed it, the context is unknown.
  EXPECT_EQ(rs_get_login_status(id, &connected), RS_UNKNOWN_CONTEXT);
}

// Destroys its context from the joint-status callback and counts what arrives after that.
struct DestroyThenCount {
  // destroyResult stays -1 until the first joint-status callback has destroyed the context. After
  // that, every callback of any kind adds to laterCalls.
  int16_t id = -1;
  std::atomic<int> destroyResult{-1};
  std::atomic<int> laterCalls{0};
  static void onJoints(const JointStatus*, int, void* arg) {
    auto* self = static_cast<DestroyThenCount*>(arg);
    if (self->destroyResult == -1) self->destroyResult = rs_destory_context(self->id);
    else ++self->laterCalls;
  }
  static void onLater(const wayPoint_S*, void* arg) { ++static_cast<DestroyThenCount*>(arg)->laterCalls; }
  static void onSpeed(double, void* arg) { ++static_cast<DestroyThenCount*>(arg)->laterCalls; }
};

TEST_F(CApiLoggedIn, ContextDestroyedInItsCallbackDeliversNothingMore) {
  static DestroyThenCount seen;  // outlives the context whatever its thread still does
  seen.id = id;
  ASSERT_EQ(rs_setcallback_realtime_joint_status(id, DestroyThenCount::onJoints, &seen), 0);
  ASSERT_EQ(rs_setcallback_realtime_roadpoint(id, DestroyThenCount::onLater, &seen), 0);
  ASSERT_EQ(rs_setcallback_realtime_end_speed(id, DestroyThenCount::onSpeed, &seen), 0);
  const json zeros = {0, 0, 0, 0, 0, 0};
  // One state message: the state channel, "Running", then ten arrays of six zeros.
  json message = json::array({implOf(id).stateChannel, "Running"});
  for (int k = 0; k < 10; ++k) message.push_back(zeros);
  const std::string frame = sim::rtdeFrame(message);
  ctl.rtde->sendRaw(frame + frame);  // two state updates in one write
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (seen.destroyResult == -1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(seen.destroyResult, 0);
  rs_uninitialize();  // returns once the destroyed context's threads are gone
  EXPECT_EQ(seen.laterCalls, 0);  // neither the rest of that update nor the next one
}

// Counts the step notifications, which end every state update.
struct StepCount {
  std::mutex lock;
  std::condition_variable changed;
  int steps = 0;
  static void onStep(int, void* arg) {
    auto* self = static_cast<StepCount*>(arg);
    std::lock_guard<std::mutex> l(self->lock);  // notified under it: see SelfDestroy
    ++self->steps;
    self->changed.notify_all();
  }
  // True once a step has arrived, false after 5 s without one.
  bool waitForOne() {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, 5s, [&] { return steps > 0; });
  }
};

// The end speed read comes from the last state update and from a diagnosis call that must succeed.
TEST_F(CApiLoggedIn, EndSpeedOfTheLastStateUpdate) {
  StepCount steps;
  ASSERT_EQ(rs_setcallback_movep_step_num(id, StepCount::onStep, &steps), 0);
  const json zeros = {0, 0, 0, 0, 0, 0};
  const json state = {"Running", zeros, zeros, zeros, zeros, zeros, zeros, zeros, zeros, zeros,
                      {0.3, 0.4, 0.0, 0.0, 0.0, 0.0}};  // TCP speed last
  // The state channel, "Running", nine arrays of zeros, then the TCP speed.
  json message = json::array({implOf(id).stateChannel});
  for (const auto& v : state) message.push_back(v);
  ctl.rtde->sendRaw(sim::rtdeFrame(message));
  // A step notification ends each state update, so the speed from this message has been taken in
  // by now.
  ASSERT_TRUE(steps.waitForOne());
  float speed = -1.0f;
  // A method-not-found error from the controller makes the diagnosis fail.
  ctl.rpc->script("robot1.RobotState.getRobotCurrent", {sim::error(-32601, "Method not found")});
  EXPECT_EQ(rs_get_robot_end_speed(id, &speed), 10008);  // the diagnosis fails: nothing written
  EXPECT_EQ(speed, -1.0f);
  // The defaults from here on let the diagnosis succeed.
  ctl.rpc->setDefault("robot1.RobotState.getRobotCurrent", 1.5);
  ctl.rpc->setDefault("robot1.RobotState.getRobotVoltage", 48.0);
  ctl.rpc->setDefault("robot1.RobotState.getControlBoxTemperature", 30.0);
  ctl.rpc->setDefault("robot1.RobotManage.isFreedriveEnabled", false);
  ctl.rpc->setDefault("robot1.RobotState.getSafetyModeType", "Normal");
  EXPECT_EQ(rs_get_robot_end_speed(id, &speed), 0);
  // The speed is the length of the linear part: sqrt(0.3² + 0.4²) = sqrt(0.25) = 0.5.
  EXPECT_FLOAT_EQ(speed, 0.5f);
  // A null output gets RS_UNKNOWN_CONTEXT even on a live context.
  EXPECT_EQ(rs_get_robot_end_speed(id, nullptr), RS_UNKNOWN_CONTEXT);
}

// Logs in again from its own context's joint-status callback, once, and counts the calls.
struct LoginFromCallback {
  // The test sets id and port. The callback fills loginResult and callsAfterLogin under lock, and
  // the test waits on changed.
  int16_t id = -1;
  int port = 0;
  std::mutex lock;
  std::condition_variable changed;
  int loginResult = -1;
  int callsAfterLogin = 0;

  // The first call logs in again. Every later call counts one more delivery after that login.
  static void onJoints(const JointStatus*, int, void* arg) {
    auto* self = static_cast<LoginFromCallback*>(arg);
    bool first;
    {
      std::lock_guard<std::mutex> l(self->lock);
      // Whether this is the first call is read under the lock.
      first = self->loginResult == -1;
    }
    // The lock is not held while rs_login runs.
    const int rc = first ? rs_login(self->id, "127.0.0.1", self->port) : 0;
    std::lock_guard<std::mutex> l(self->lock);
    if (first) self->loginResult = rc;
    else ++self->callsAfterLogin;
    self->changed.notify_all();
  }
};

// The watchdog ends the run after 60 s if a login from the callback deadlocks.
TEST(CApiCallbacks, LoginFromItsOwnCallbackReturnsAndTheStreamGoesOn) {
  Watchdog watchdog(60s);
  LegacyController ctl{streaming()};
  streamIdleRobot(ctl);
  LoginFromCallback login;
  ASSERT_EQ(rs_create_context(&login.id), 0);
  login.port = ctl.base;
  ASSERT_EQ(rs_login(login.id, "127.0.0.1", ctl.base), 0);
  ASSERT_EQ(rs_setcallback_realtime_joint_status(login.id, LoginFromCallback::onJoints, &login), 0);
  {
    std::unique_lock<std::mutex> l(login.lock);
    // Three deliveries after the callback's own login show that the stream continued.
    EXPECT_TRUE(login.changed.wait_for(l, 10s, [&] { return login.callsAfterLogin >= 3; }))
        << "login " << login.loginResult << ", calls after it " << login.callsAfterLogin;
    EXPECT_EQ(login.loginResult, 0);
  }
  // A later login on the context is not blocked either.
  EXPECT_EQ(rs_login(login.id, "127.0.0.1", ctl.base), 0);
  // Destroying the context ends the callback thread before the stack objects it uses go out of
  // scope.
  EXPECT_EQ(rs_destory_context(login.id), 0);
}

// A child program destroys its context from a callback and exits. Its exit status and output must
// show a clean end.
TEST(CApiCallbacks, ContextDestroyedFromItsCallbackIsGoneWhenTheProgramExits) {
  LegacyController ctl{streaming()};
  streamIdleRobot(ctl);
  // The child gets the controller's port. 2>&1 merges its stderr into the piped output, so
  // sanitizer reports can be found in it.
  const std::string command = std::string(ZARN_SELF_DESTROY_EXIT) + " " + std::to_string(ctl.base) + " 2>&1";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  // Besides the stream, state messages at about 5 kHz keep the child's real-time thread
  // decoding while it exits.
  std::atomic<bool> exited{false};
  std::thread pusher([&] {
    // Gives up quietly when no state topic was announced within 10 s, leaving only the
    // controller's stream.
    const int channel = stateChannel(ctl);
    if (channel < 0) return;
    const json six = json::array({0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    // One state frame: the channel, "Idle", then ten arrays of six zeros.
    const std::string frame =
        sim::rtdeFrame(json::array({channel, "Idle", six, six, six, six, six, six, six, six, six, six}));
    // At most 50000 messages at 200 µs each, a cap of about 10 s. The loop stops sooner once the
    // child has exited.
    for (int n = 0; n < 50000 && !exited; ++n) {
      ctl.rtde->sendRaw(frame);
      std::this_thread::sleep_for(200us);  // the pace of the messages
    }
  });
  // run holds the child's exit status and its merged output.
  const ChildRun run = finishChild(child);
  // Stops the pusher once the child is done.
  exited = true;
  pusher.join();
  ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  // Any ThreadSanitizer report in the child's output fails the test.
  EXPECT_EQ(run.output.find("ThreadSanitizer"), std::string::npos) << run.output;
}

// A C program runs against the simulated controller, with forward kinematics and moveJoint
// answered by defaults.
TEST(CApiProgram, CreatesLogsInReadsMovesAndDestroys) {
  LegacyController ctl{cLogin()};
  ctl.rpc->setDefault(kFk, {kPose, 0});
  ctl.rpc->setDefault("robot1.MotionControl.moveJoint", 0);
  int code = -1;
  // The program's return value must be 0. code is printed when it is not.
  EXPECT_EQ(run_c_api_program("127.0.0.1", ctl.base, &code), 0) << "result " << code;
  // The program's run sent moveJoint exactly once.
  EXPECT_EQ(ctl.requestsOf("robot1.MotionControl.moveJoint").size(), 1u);
}

}  // namespace
}  // namespace zarn::test::c_api_test
