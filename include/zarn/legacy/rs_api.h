/* C functions of the legacy service interface.
 *
 * Each function works on a context: a numbered legacy service (ServiceInterface) with a
 * user frame of its own, kept in a process-wide registry of at most 32 contexts.
 *
 *   int16_t ctx;
 *   rs_initialize();
 *   rs_create_context(&ctx);
 *   rs_login(ctx, "192.168.0.1", 30000);   RPC on port + 4, real-time data on port + 10
 *   rs_move_joint(ctx, joints, true);
 *   rs_logout(ctx);
 *   rs_destory_context(ctx);
 *
 * Every int result is a legacy result code (0 success; 10000 to 10024 and 11025 to 11028,
 * texts by rs_get_error_information_by_errcode; 30000 not supported; -1 refused command
 * value) or one of the codes below. No function lets an error escape as anything but its
 * result. A context id that is not registered (ids outside the int16 range included)
 * returns RS_UNKNOWN_CONTEXT, unless the function says otherwise.
 *
 * Values are checked before anything is sent or kept:
 * - A NaN or an infinity in a number that goes to the controller, into a local computation
 *   (kinematics, frames, conversions) or into state that later moves the arm (user, teach
 *   and relative frames, tool dynamics, offline waypoints) returns 10008. Exceptions, by the
 *   ranges these functions test themselves: the move profile setters 10002,
 *   rs_set_blend_radius 1003, rs_set_arrival_ahead_blend 10018, the axis of rs_move_rotate
 *   10002.
 * - Enum and level arguments are plain ints with the values of the legacy enums. A value
 *   outside them returns RS_OUT_OF_LIMITS (1003), except where the legacy method answers
 *   for it: rs_robot_control and rs_set_robot_orpe_stop -1, rs_move_track 30000, the IO
 *   kinds of the board IO functions 10002. The tool output setters (`status`: 0 on, any
 *   other value off) and rs_set_tool_io_type's `type` (0 input, any other value output)
 *   give every value a meaning.
 *
 * Null pointers: a null record, text or output pointer returns RS_UNKNOWN_CONTEXT, except
 * where the pointer goes to the legacy method as it is and the method's own answer comes
 * back:
 *   -1     the joint-angle arrays of rs_move_joint, rs_move_line, rs_move_joint_ex,
 *          rs_move_line_ex, rs_follow_mode_move_joint, rs_add_waypoint,
 *          rs_set_waypoint_to_canbus, rs_forward_kin and the seed of rs_inverse_kin; the
 *          axis of rs_move_rotate and rs_get_rotate_target_waypiont; both arrays of
 *          rs_get_rotateaxis_user_to_Base; the three arrays of rs_user_coord_calibrate;
 *          the outputs of rs_get_joint_status and rs_get_realtime_force_data;
 *   10002  the file name of rs_append_offline_track_file;
 *   30000  any pointer of rs_parse_roadpoint_file_and_cache_result,
 *          rs_parse_file_as_roadpoint_collection and rs_startup_excit_traj_track, which the
 *          service does not offer;
 * and these read nothing through it: the values of rs_set_reduce_para (0), the output array
 * of rs_get_board_io_config when there is nothing to copy (0). A function whose result the
 * header gives otherwise (rs_get_dynidentify_results, rs_project_stop, ...) keeps that rule.
 *
 * Threads: calls on different contexts may run in parallel; one thread uses a context at a
 * time, except rs_move_stop and rs_move_fast_stop, which may end a wait or a track from
 * another thread, and rs_move_pause and rs_move_continue, which may pause or resume the moves
 * a wait follows. Destroying a context while another thread still runs a call on it is safe:
 * the service goes when the last call on it has returned. Callbacks run on the context's real-time thread, one at a
 * time, and may call these functions, on their own context or another: a context destroyed
 * on any callback thread (rs_destory_context or rs_uninitialize) is destroyed on a thread of
 * its own, so callbacks of two contexts may destroy each other; rs_uninitialize called in a
 * callback returns without waiting for that. From the moment its destruction starts, a
 * context delivers nothing more to its callbacks, log lines included. A thread cancelled
 * (pthread_cancel, deferred) inside a function finishes the call and its result comes back:
 * the cancellation acts at the thread's next cancellation point after the call.
 *
 * Exit: a program may return from main (or call exit on its main thread) with contexts still
 * logged in; they are destroyed before any static object of the library goes. Callbacks
 * still running are waited for. A callback may call exit: the process ends with that status
 * (the callback's own context is left to the ending process). rs_ functions called from
 * atexit handlers and static destructors work or return a code.
 *
 * Fork: contexts made in another process are inert in a forked child: destroying them,
 * rs_uninitialize and the child's exit leave the parent's connections, streams and threads
 * alone. Contexts the child creates itself work as usual.
 *
 * C++: the records and functions belong to kivo_robot_namespace (the functions keep their
 * plain C names in the library). */
#ifndef ZARN_LEGACY_RS_API_H
#define ZARN_LEGACY_RS_API_H

#include "zarn/export.h"
#include "zarn/legacy/legacy_records.h"

#ifdef __cplusplus
namespace kivo_robot_namespace {
extern "C" {
#endif

/* ---- Result codes of the C functions (besides the legacy codes) ---- */

enum {
  RS_TOO_MANY_CONTEXTS = 1001, /* 32 contexts exist already */
  RS_UNKNOWN_CONTEXT = 1002,   /* the context id is not registered, or a required pointer is null (see above) */
  RS_OUT_OF_LIMITS = 1003      /* a count, value or enum outside the limits of the C function */
};

/* ---- Records of the C functions ---- */

/* Points of a tool calibration: the first positionPointCount (0 to 4) position points and the
 * first orientationPointCount (0 to 3) orientation points are used. */
typedef struct RsToolCalibrationPoints {
  int32_t positionPointCount;
  wayPoint_S positionPoints[4];
  int32_t orientationPointCount;
  wayPoint_S orientationPoints[3];
  int32_t method; /* a ToolKinematicsOriCalibrateMathod */
} RsToolCalibrationPoints;

/* Inverse kinematics solutions: the first `count` entries are filled. */
typedef struct RsIkSolutions {
  wayPoint_S solutions[8];
  int32_t count;
} RsIkSolutions;

/* A robot event as the event callback receives it; eventContent is a NUL-terminated text
 * that is valid only during the callback. */
typedef struct RsRobotEventInfo {
  int32_t eventType;
  int32_t eventCode;
  const char* eventContent;
} RsRobotEventInfo;

typedef void (*RsRobotEventCallback)(const RsRobotEventInfo* event, void* arg);
/* `level` is a LOG_LEVEL: 0 info, 1 debug, 2 warning, 3 error, 4 critical. */
typedef void (*RsRobotLogPrintCallback)(int level, const char* text, void* arg);

/* ---- Contexts ---- */

ZARN_API int rs_initialize(void);   /* does nothing; 0 */
/* Destroys every context; ids handed out are not handed out again before the counter wraps. */
ZARN_API int rs_uninitialize(void);
/* Writes the new context's id; 1001 when 32 contexts exist. Ids count up from 0 and skip
 * ids still in use after the int16 counter wraps. */
ZARN_API int rs_create_context(int16_t* id);
ZARN_API int rs_destory_context(int id);
/* The frame of rs_move_joint_to and rs_move_line_to; the base frame until set. */
ZARN_API int rs_set_user_coord(int id, const CoordCalibrateByJointAngleAndTool* frame);
ZARN_API int rs_set_base_coord(int id);
/* Logs in with the library's built-in user name and password: RPC on port + 4, real-time
 * data on port + 10. `host` is an IPv4 literal ("192.168.0.10"); host names are not looked
 * up and IPv6 addresses are not reached (10003). A login to the host and port of the context's last login keeps its
 * connections (also after rs_logout); a login to another host or port ends them first and
 * connects to the one named; when that fails (10003 when nothing answers), nothing stays
 * connected. */
ZARN_API int rs_login(int id, const char* host, int port);
ZARN_API int rs_logout(int id);
/* Writes whether the context is logged in; 0. */
ZARN_API int rs_get_login_status(int id, bool* connected);

/* ---- Events and real-time push ---- */

ZARN_API int rs_enable_push_realtime_end_speed(int id, bool enable);
ZARN_API int rs_enable_push_realtime_joint_status(int id, bool enable);
ZARN_API int rs_enable_push_realtime_roadpoint(int id, bool enable);
/* A null callback keeps the one set before (push callbacks switch the pushes off; the event
 * callback is cleared; the log callback returns 10002). */
ZARN_API int rs_setcallback_movep_step_num(int id, MovepStepNumNotifyCallback callback, void* arg);
ZARN_API int rs_setcallback_robot_loginfo(int id, RsRobotLogPrintCallback callback, void* arg);
ZARN_API int rs_setcallback_robot_event(int id, RsRobotEventCallback callback, void* arg);
ZARN_API int rs_setcallback_realtime_end_speed(int id, RealTimeEndSpeedCallback callback, void* arg);
ZARN_API int rs_setcallback_realtime_joint_status(int id, RealTimeJointStatusCallback callback, void* arg);
ZARN_API int rs_setcallback_realtime_roadpoint(int id, RealTimeRoadPointCallback callback, void* arg);

/* ---- Moves ---- */

/* Moves to six joint angles with the global move profile. With `wait`, returns 0 once no
 * move runs and none is queued (moves queued before it, by this program or another, end
 * first), polling every 50 ms. That 0 does not always mean the arm arrived: it also comes
 * within about 50 ms of a stop from another thread (rs_move_stop, rs_move_fast_stop), once
 * another client's stop ended the moves, and at the end of moves another client queued
 * during the wait, wherever the arm then stands. The other
 * moves' `wait` is the same, but for rs_move_line_ex's and the line track's (rs_move_track).
 * rs_move_line_ex's waits for the moves to end, then for the arm at the target: 0 once the
 * controller's commanded tool pose is within 1e-4 m and 1e-4 rad of it (on whatever joint
 * solution) and the actual joints within 1e-4 rad of the commanded ones; 10021 at once when
 * the moves ended elsewhere (another client's stop or moves); 10007 when the actual joints
 * are not there 2000 polls 1 ms apart (2 s and more) after the moves ended; 0 within about
 * 50 ms of a stop from another thread. The _ex forms take a profile (its limits,
 * blend radius and tool stay global). */
ZARN_API int rs_move_joint(int id, double* jointAngles, bool wait);
ZARN_API int rs_move_line(int id, double* jointAngles, bool wait);
ZARN_API int rs_move_joint_ex(int id, MoveProfile_t* profile, double* jointAngles, bool wait);
ZARN_API int rs_move_line_ex(int id, MoveProfile_t* profile, double* jointAngles, bool wait);
ZARN_API int rs_follow_mode_move_joint(int id, double* jointAngles);
/* To a position in the context's frame (rs_set_user_coord), keeping the orientation. */
ZARN_API int rs_move_joint_to(int id, const Pos* position, const ToolInEndDesc* tool, bool wait);
ZARN_API int rs_move_line_to(int id, const Pos* position, const ToolInEndDesc* tool, bool wait);
/* Turns the tool about `axis` (three values) by `angle` radians. */
ZARN_API int rs_move_rotate(int id, const CoordCalibrateByJointAngleAndTool* frame, const double* axis,
                            double angle, bool wait);
ZARN_API int rs_move_rotate_to_waypoint(int id, const wayPoint_S* target, bool wait);
/* Runs the global waypoints: `kind` a move_track (3 lines, 10 joint spline, 11 arc, 12 circles;
 * any other kind 30000). Kinds 10 to 12 start only at the first waypoint: while a move runs or
 * is queued they return 21007 and send nothing, as when the arm is not at the first waypoint.
 * With `wait`, kind 3 waits for each line before it sends the next; a line that ends short of
 * its waypoint (another client's stop or moves) ends the track with 10021, the lines after it
 * unsent. A stop from another thread (rs_move_stop, rs_move_fast_stop) ends a track: nothing
 * more is sent, and it returns 0 (within about 50 ms while it waits). */
ZARN_API int rs_move_track(int id, int kind, bool wait);
ZARN_API int rs_move_cached_track(int id);
/* The runtime's resume and pause (the controller's answer): a paused controller holds the arm
 * with its moves kept, and a wait goes on until the moves ended after the resume. */
ZARN_API int rs_move_continue(int id);
ZARN_API int rs_move_pause(int id);
/* The slow and the fast stop; either may come from another thread to end a wait (which
 * returns 0 though the arm did not arrive) or a track. */
ZARN_API int rs_move_stop(int id);
ZARN_API int rs_move_fast_stop(int id);

/* ---- Move profile ---- */

ZARN_API int rs_init_global_move_profile(int id); /* 0 */
ZARN_API int rs_set_global_joint_maxacc(int id, const JointVelcAccParam* values);
ZARN_API int rs_set_global_joint_maxvelc(int id, const JointVelcAccParam* values);
ZARN_API int rs_get_global_joint_maxacc(int id, JointVelcAccParam* values);  /* 0 */
ZARN_API int rs_get_global_joint_maxvelc(int id, JointVelcAccParam* values); /* 0 */
ZARN_API int rs_set_global_end_max_line_acc(int id, double value);
ZARN_API int rs_set_global_end_max_line_velc(int id, double value);
ZARN_API int rs_set_global_end_max_angle_acc(int id, double value);
ZARN_API int rs_set_global_end_max_angle_velc(int id, double value);
ZARN_API int rs_get_global_end_max_line_acc(int id, double* value);   /* 0 */
ZARN_API int rs_get_global_end_max_line_velc(int id, double* value);  /* 0 */
ZARN_API int rs_get_global_end_max_angle_acc(int id, double* value);  /* 0 */
ZARN_API int rs_get_global_end_max_angle_velc(int id, double* value); /* 0 */
/* 1003 unless 0 < radius <= 0.05; the service itself takes radii from 0.001 (else 10018). */
ZARN_API int rs_set_blend_radius(int id, double radius);
/* 1003 unless 1 <= times <= 1000; 0 otherwise. */
ZARN_API int rs_set_circular_loop_times(int id, int times);
/* Adds six joint angles with their pose to the global waypoints. */
ZARN_API int rs_add_waypoint(int id, const double* jointAngles);
ZARN_API int rs_remove_all_waypoint(int id); /* 0 */
ZARN_API int rs_set_arrival_ahead_blend(int id, double distance);
ZARN_API int rs_set_arrival_ahead_time(int id, double seconds);
ZARN_API int rs_set_arrival_ahead_distance(int id, double distance);
ZARN_API int rs_set_no_arrival_ahead(int id);
ZARN_API int rs_set_relative_offset_on_user(int id, const MoveRelative* relative,
                                            const CoordCalibrateByJointAngleAndTool* frame);
ZARN_API int rs_set_relative_offset_on_base(int id, const MoveRelative* relative);
ZARN_API int rs_set_track_playback_cycle(int id, double seconds);
/* Joint motion range: minimum and maximum of each joint in turn; stored, then 10001. */
ZARN_API int rs_set_robot_joint_motion_range(int id, double min1, double max1, double min2, double max2,
                                             double min3, double max3, double min4, double max4,
                                             double min5, double max5, double min6, double max6,
                                             bool enable);

/* ---- Parameters kept in the context, and calls the controller does not offer (30000) ---- */

ZARN_API int rs_get_robot_joints_parameter(int id, RobotJointsParameter* parameter);
ZARN_API int rs_set_robot_joints_parameter(int id, const RobotJointsParameter* parameter);
ZARN_API int rs_get_regulate_speed_param(int id, RegulateSpeedModeParamConfig_t* parameter);
ZARN_API int rs_set_regulate_speed_param(int id, const RegulateSpeedModeParamConfig_t* parameter);
ZARN_API int rs_get_robot_base_parameters(int id, RobotBaseParameters* parameter);
ZARN_API int rs_set_robot_base_parameters(int id, const RobotBaseParameters* parameter);
ZARN_API int rs_get_robot_recognition_param(int id, int type, RobotRecongnitionParam* parameter);
ZARN_API int rs_set_robot_recognition_param(int id, const RobotRecongnitionParam* parameter);
ZARN_API int rs_get_tool_kinematics_param(int id, ToolInEndDesc* tool);
ZARN_API int rs_get_socket_status(int id, bool* connected);
ZARN_API int rs_get_robot_refresh_robot_arm_paramter(int id);
ZARN_API int rs_get_robot_safety_status(int id, OrpeSafetyStatus* status);
ZARN_API int rs_get_robot_safety_config(int id, RobotSafetyConfig* config);
ZARN_API int rs_get_gravity_component(int id, RobotGravityComponent* component);
ZARN_API int rs_enable_force_control_mode(int id, bool enable);
ZARN_API int rs_set_force_control_mode_explore_force_param(int id, double force, double distance);
ZARN_API int rs_get_force_control_mode_explore_force_param(int id, double* force, double* distance);
ZARN_API int rs_parse_roadpoint_file_and_cache_result(int id, const char* file, const double* jointAngles,
                                                      ToolInEndDesc* tool, wayPoint_S* waypoint);
/* Copies at most `max` waypoints of the file into `waypoints` and writes their number. */
ZARN_API int rs_parse_file_as_roadpoint_collection(int id, const char* file, int type, const double* jointAngles,
                                                   const ToolInEndDesc* tool, wayPoint_S* waypoints, int max,
                                                   int* count);
/* 1 for an unknown id or a failure (results at most `max`, their number in `count`), else 0. */
ZARN_API int rs_get_dynidentify_results(int id, int* results, int max, int* count);
/* `kind` and `count` are narrowed to 8 bits. */
ZARN_API int rs_startup_excit_traj_track(int id, const char* file, int kind, int count);
/* 1 for an unknown id, else the low 8 bits of the result. */
ZARN_API int rs_exit_reduce_mode(int id);
ZARN_API int rs_enter_reduce_mode(int id);
ZARN_API int rs_set_reduce_para(int id, double value, const double* values, int count);

/* ---- Offline track, teach and servo stream ---- */

/* A text file of one waypoint per line: exactly six joint angles in radians, separated by
 * blanks or by one comma or semicolon; blank lines are skipped. The file is checked whole
 * before anything is appended: a damaged line returns 10002 and its number is printed. The
 * file must be a regular file (a directory, FIFO or device returns 10002 at once) of at most
 * 16 MiB (16777216 bytes) and 100000 waypoints: a larger one returns 1003, its size refused
 * before it is read. 10002 also when it cannot be opened, 10001 when it holds no waypoint. */
ZARN_API int rs_append_offline_track_file(int id, const char* file);
/* `count` waypoints of six joint angles each, one after the other (count * 6 values);
 * 1003 for more than 3000 or a negative count. */
ZARN_API int rs_append_offline_track_waypoint(int id, const double* jointAngles, int count);
ZARN_API int rs_clear_offline_track(int id);
ZARN_API int rs_startup_offline_track(int id);
ZARN_API int rs_stop_offline_track(int id);
/* `mode` a teach_mode (1 to 6 joints, 7 to 9 along x, y, z, 10 to 12 about x, y, z); any
 * other mode 1003, no jog sent. */
ZARN_API int rs_teach_move_start(int id, int mode, bool positive);
ZARN_API int rs_teach_move_stop(int id);
ZARN_API int rs_set_teach_coord(int id, const CoordCalibrateByJointAngleAndTool* frame);
ZARN_API int rs_enter_tcp2canbus_mode(int id);
ZARN_API int rs_leave_tcp2canbus_mode(int id);
ZARN_API int rs_set_waypoint_to_canbus(int id, double* jointAngles);
/* `count` joint targets of six values each (count * 6 values); 1003 for more than 3000 or a
 * negative count. */
ZARN_API int rs_set_waypoints_to_canbus(int id, const double* jointAngles, int count);

/* ---- Kinematics, frames and tool calibration ---- */

ZARN_API int rs_forward_kin(int id, const double* jointAngles, wayPoint_S* waypoint);
ZARN_API int rs_inverse_kin(int id, const double* seed, const Pos* position, const Ori* orientation,
                            wayPoint_S* waypoint);
/* Every solution (at most eight); the output is written only on success. */
ZARN_API int rs_inverse_kin_closed_form(int id, const Pos* position, const Ori* orientation,
                                        RsIkSolutions* solutions);
ZARN_API int rs_get_target_waypoint_by_position(int id, const wayPoint_S* current,
                                                const CoordCalibrateByJointAngleAndTool* frame, const Pos* target,
                                                const ToolInEndDesc* tool, wayPoint_S* waypoint);
/* Tool pose of a flange pose in the base frame. */
ZARN_API int rs_base_to_base_additional_tool(int id, const Pos* flangePosition, const Ori* flangeOrientation,
                                             const ToolInEndDesc* tool, Pos* toolPosition, Ori* toolOrientation);
/* Flange pose in the base frame of a tool pose in `frame`, and back. rs_user_to_base: a frame
 * kind other than 0, 1 or 2 returns 1003; kind 1 gives position zero and orientation
 * (1, 0, 0, 0). */
ZARN_API int rs_user_to_base(int id, const Pos* toolPosition, const Ori* toolOrientation,
                             const CoordCalibrateByJointAngleAndTool* frame, const ToolInEndDesc* tool,
                             Pos* flangePosition, Ori* flangeOrientation);
ZARN_API int rs_base_to_user(int id, const Pos* flangePosition, const Ori* flangeOrientation,
                             const CoordCalibrateByJointAngleAndTool* frame, const ToolInEndDesc* tool,
                             Pos* toolPosition, Ori* toolOrientation);
ZARN_API int rs_user_coord_calibrate(int id, const CoordCalibrateByJointAngleAndTool* frame, double* baseOrigin,
                                     double* baseOrientation, double* userOrigin);
ZARN_API int rs_check_user_coord(int id, const CoordCalibrateByJointAngleAndTool* frame);
/* 1003 for a negative count or counts above four and three. The tool is written only on
 * success (0). */
ZARN_API int rs_tool_calibration(int id, const RsToolCalibrationPoints* points, ToolInEndDesc* tool);

/* ---- Pose and orientation conversions ---- */

ZARN_API int rs_quaternion_to_rpy(int id, const Ori* ori, Rpy* rpy);
ZARN_API int rs_rpy_to_quaternion(int id, const Rpy* rpy, Ori* ori);
ZARN_API int rs_get_rotate_target_waypiont(int id, const wayPoint_S* waypoint, const double* axis, double angle,
                                           wayPoint_S* target);
ZARN_API int rs_get_rotateaxis_user_to_Base(int id, const Ori* userFrame, const double* axis, double* baseAxis);

/* ---- Robot state ---- */

ZARN_API int rs_get_current_waypoint(int id, wayPoint_S* waypoint);
/* Six entries. */
ZARN_API int rs_get_joint_status(int id, JointStatus* status);
ZARN_API int rs_get_diagnosis_info(int id, RobotDiagnosis* diagnosis);
/* The end speed of the last state update; written only on success. */
ZARN_API int rs_get_robot_end_speed(int id, float* speed);
ZARN_API int rs_get_realtime_force_data(int id, double* values); /* six values */
ZARN_API int rs_is_have_real_robot(int id, bool* exists);
ZARN_API int rs_get_device_info(int id, RobotDevInfo* info);
ZARN_API int rs_get_robot_state(int id, int* state);       /* a RobotState */
ZARN_API int rs_get_work_mode(int id, int* mode);          /* a RobotWorkMode */
ZARN_API int rs_get_collision_class(int id, int* level);
/* Text of a legacy result code, valid for the life of the process; "" for codes without one.
 * The id is not checked. */
ZARN_API const char* rs_get_error_information_by_errcode(int id, int code);

/* ---- Robot control ---- */

ZARN_API int rs_robot_control(int id, int command); /* a RobotControlCommand */
/* Sets the tool dynamics and collision class, powers on and starts the arm; `state` (a
 * ROBOT_SERVICE_STATE) reports the robot mode. Right after a login it waits (within its
 * bounds) for the first robot mode the controller reports. A collision class above 31 returns
 * 1003 and a non-finite tool value 10008, before anything is sent. */
ZARN_API int rs_robot_startup(int id, const ToolDynamicsParam* tool, uint8_t collisionClass, bool flagA, bool flagB,
                              int32_t value, int* state);
ZARN_API int rs_robot_shutdown(int id); /* waits for PowerOff */
ZARN_API int rs_set_robot_orpe_stop(int id, uint8_t command); /* 1 stop, 2 start the program */
ZARN_API int rs_set_client_status_run(int id);
ZARN_API int rs_set_client_status_stop(int id);
ZARN_API int rs_set_client_status_pause(int id);
ZARN_API int rs_set_client_status_continue(int id);
/* 1 for an unknown id or a failure, else 0. rs_project_startup starts nothing: it always
 * reports 1. */
ZARN_API int rs_project_stop(int id);
ZARN_API int rs_project_startup(int id);
ZARN_API int rs_collision_recover(int id);
/* `level`: a collision level 0 to 31, with a stop type 0 to 2 in bits 5 and 6 (0 to 95);
 * any other value 1003. */
ZARN_API int rs_set_collision_class(int id, int level);
/* Level `collisionClass` (0 to 31) with stop type `stopType` (0 to 2): collisionClass |
 * stopType << 5; other values 1003. */
ZARN_API int rs_set_collision_class2(int id, int collisionClass, int stopType);
ZARN_API int rs_set_work_mode(int id, int mode); /* a RobotWorkMode: 0 simulation, 1 real; else 1003 */
ZARN_API int rs_enable_regulate_speed_mode(int id, bool enable);
ZARN_API int rs_set_robot_safety_config(int id, const RobotSafetyConfig* config);

/* ---- Tool parameters ---- */

ZARN_API int rs_set_tool_kinematics_param(int id, const ToolInEndDesc* tool);
ZARN_API int rs_set_tool_end_param(int id, const ToolInEndDesc* tool); /* the same */
ZARN_API int rs_set_none_tool_kinematics_param(int id);
ZARN_API int rs_get_tool_dynamics_param(int id, ToolDynamicsParam* dynamics);
ZARN_API int rs_set_tool_dynamics_param(int id, const ToolDynamicsParam* dynamics);
ZARN_API int rs_set_none_tool_dynamics_param(int id);

/* ---- Board and tool IO ---- */

/* `kind` a RobotIoType; names as the legacy service takes them ("U_DI_00", "T_DI/O_00"). */
ZARN_API int rs_get_board_io_status_by_addr(int id, int kind, int address, double* value);
ZARN_API int rs_get_board_io_status_by_name(int id, int kind, const char* name, double* value);
ZARN_API int rs_set_board_io_status_by_addr(int id, int kind, int address, double value);
ZARN_API int rs_set_board_io_status_by_name(int id, int kind, const char* name, double value);
/* Every IO of one kind: at most `max` entries copied into `ios`, their number written to
 * `count`; both only on success. */
ZARN_API int rs_get_board_io_config(int id, int kind, RobotIoDesc* ios, int max, int* count);
ZARN_API int rs_is_online_mode(int id, bool* online);
ZARN_API int rs_is_online_master_mode(int id, bool* online);
/* `status` an IO_STATUS: 0 drives the output on. */
ZARN_API int rs_set_tool_do_status(int id, const char* name, int status);
ZARN_API int rs_get_tool_io_status(int id, const char* name, double* value);
/* `address` 0 to 3 (else 1003); `type` 0 input, any other value output. */
ZARN_API int rs_set_tool_io_type(int id, int address, int type);
ZARN_API int rs_get_tool_power_voltage(int id, double* voltage);
ZARN_API int rs_get_tool_power_type(int id, int* type); /* a ToolPowerType */
ZARN_API int rs_set_tool_power_type(int id, int type); /* 0 none, 1 12 V, 2 24 V; else 1003 */

/* ---- Printing helpers, kept for old programs: they do nothing ---- */

ZARN_API void print_tool_dynamics(const ToolDynamicsParam* dynamics);
ZARN_API void print_waypoint(const wayPoint_S* waypoint);
ZARN_API void print_move_relative_offset(const MoveRelative* relative);
ZARN_API void print_plan(const MoveProfile_t* profile);

#ifdef __cplusplus
}  /* extern "C" */
}  /* namespace kivo_robot_namespace */
#endif

#endif /* ZARN_LEGACY_RS_API_H */
