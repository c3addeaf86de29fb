#pragma once
// Motion commands, the motion queue, path buffers, conveyor tracking and motion tuning of one robot.

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/motion_types.h"
#include "zarn/common_interface/type_def.h"
#include "zarn/export.h"

namespace zarn {
namespace common_interface {

struct MotionControlImpl;

// Every method is one remote call; arguments go to the controller unchecked and int results
// are the controller's result codes (0 for success) unless noted. Failures throw
// KivoException (or, in the client's exception-free mode, return the result type's sample
// value).
//
// Units are the controller's, SI throughout: joint vectors (q) hold one angle per joint in
// rad; poses are x, y, z in m and rx, ry, rz in rad; times and durations are in s. In joint
// moves a is in rad/s^2 and v in rad/s, in linear and circular moves a is in m/s^2 and v in
// m/s; blend_radius is in m. Degrees must be converted: 5 degrees is 0.0873 rad.
//
// A move call returns once the controller has queued the move (0), not when the arm is
// there. To wait for the end, poll getExecId(): it gives the id of the command in execution
// and -1 once nothing runs (the queue is empty).
class ZARN_API MotionControl {
 public:
  MotionControl() = default;
  virtual ~MotionControl() = default;
  MotionControl(const MotionControl&) = delete;
  MotionControl& operator=(const MotionControl&) = delete;

  // --- Joint, linear, spline, process, circular, spiral and intersection moves ---
  // moveJoint, moveSpline: q rad, a rad/s^2, v rad/s. moveLine, moveProcess, moveCircle:
  // poses m and rad, a m/s^2, v m/s. duration s (0: from the speed and acceleration).
  int moveJoint(const std::vector<double>& q, double a, double v, double blend_radius, double duration);
  int moveLine(const std::vector<double>& pose, double a, double v, double blend_radius, double duration);
  int moveSpline(const std::vector<double>& q, double a, double v, double duration);
  int moveProcess(const std::vector<double>& pose, double a, double v, double blend_radius);
  int moveCircle(const std::vector<double>& via_pose, const std::vector<double>& end_pose, double a, double v,
                 double blend_radius, double duration);
  int moveCircle2(const CircleParameters& param);
  // moveSpiral: v m/s, a m/s^2, t s.
  int moveSpiral(const SpiralParameters& param, double blend_radius, double v, double a, double t);
  // A welding path along the intersection of two pipes through the given poses (radii and
  // normal_distance m, normal_alpha rad).
  int moveIntersection(const std::vector<std::vector<double>>& poses, double a, double v, double main_pipe_radius,
                       double sub_pipe_radius, double normal_distance, double normal_alpha);

  // --- Moves together with an external axis group (extq: the group's axis positions) ---
  // Units as for moveJoint, moveLine and moveCircle.
  int moveJointWithAxisGroup(const std::vector<double>& q, double a, double v, double blend_radius, double duration,
                             const std::string& group_name, const std::vector<double>& extq);
  int moveLineWithAxisGroup(const std::vector<double>& pose, double a, double v, double blend_radius,
                            double duration, const std::string& group_name, const std::vector<double>& extq);
  int moveCircleWithAxisGroup(const std::vector<double>& via_pose, const std::vector<double>& end_pose, double a,
                              double v, double blend_radius, double duration, const std::string& group_name,
                              const std::vector<double>& extq);

  // --- Resumed moves and the resume start point (units as for moveJoint and moveLine) ---
  int resumeMoveJoint(const std::vector<double>& q, double a, double v, double duration);
  int resumeMoveLine(const std::vector<double>& pose, double a, double v, double duration);
  // Limits are vectors: qdmax rad/s, qddmax rad/s^2 per joint; vmax m/s, amax m/s^2.
  int setResumeStartPoint(const std::vector<double>& q, int move_type, double blend_radius,
                          const std::vector<double>& qdmax, const std::vector<double>& qddmax,
                          const std::vector<double>& vmax, const std::vector<double>& amax);

  // --- Servo mode and servo motions ---
  // One target per call: q rad (a rad/s^2, v rad/s) or pose m and rad (a m/s^2, v m/s); t is
  // the time of the step in s, lookahead_time in s, gain without unit.
  int setServoMode(bool enable);
  bool isServoModeEnabled();
  int setServoModeSelect(int mode);
  int getServoModeSelect();
  int servoJoint(const std::vector<double>& q, double a, double v, double t, double lookahead_time, double gain);
  int servoCartesian(const std::vector<double>& pose, double a, double v, double t, double lookahead_time,
                     double gain);
  int servoJointWithAxes(const std::vector<double>& q, const std::vector<double>& extq, double a, double v, double t,
                         double lookahead_time, double gain);
  int servoCartesianWithAxes(const std::vector<double>& pose, const std::vector<double>& extq, double a, double v,
                             double t, double lookahead_time, double gain);
  int servoJointWithAxisGroup(const std::vector<double>& q, double a, double v, double t, double lookahead_time,
                              double gain, const std::string& group_name, const std::vector<double>& extq);
  int servoCartesianWithAxisGroup(const std::vector<double>& pose, double a, double v, double t,
                                  double lookahead_time, double gain, const std::string& group_name,
                                  const std::vector<double>& extq);

  // --- Speed motions (qd: joint speeds, rad/s; xd: tool speed, m/s and rad/s) ---
  // a: rad/s^2 for joints, m/s^2 for the tool; t: how long the speed is held, s.
  int speedJoint(const std::vector<double>& qd, double a, double t);
  int speedLine(const std::vector<double>& xd, double a, double t);
  int resumeSpeedJoint(const std::vector<double>& qd, double a, double t);
  int resumeSpeedLine(const std::vector<double>& xd, double a, double t);

  // --- Tracking and following (q rad, pose m and rad, t s) ---
  int trackJoint(const std::vector<double>& q, double t, double smooth_scale, double delay_sacle);
  int trackCartesian(const std::vector<double>& pose, double t, double smooth_scale, double delay_sacle);
  int followJoint(const std::vector<double>& q);
  int followLine(const std::vector<double>& pose);

  // --- Start and stop (acc: deceleration, rad/s^2 for joints, m/s^2 for lines; acc_rot rad/s^2) ---
  int startMove();
  int stopJoint(double acc);
  int stopLine(double acc, double acc_rot);
  int resumeStopJoint(double acc);
  int resumeStopLine(double acc, double acc_rot);
  int stopMove(bool quick, bool all_tasks);

  // --- Weaving (params: the controller's weaving description, sent as one text) ---
  int weaveStart(const std::string& params);
  int weaveUpdateParameters(const std::string& params);
  int weaveEnd();

  // --- Motion queue, progress and blending ---
  int getQueueSize();
  int getTrajectoryQueueSize();
  // Id of the motion command in execution; -1 when no move runs (poll it until -1 to wait
  // for the end of the moves queued so far).
  int getExecId();
  double getProgress();
  // Time left of the motion command with that id, in s.
  double getMotionLeftTime(int id);
  // Whole duration of the motion command with that id, in s.
  double getDuration(int id);
  bool isBlending();

  // --- Pause and resume ---
  int getResumeMode();
  std::vector<double> getPauseJointPositions();

  // --- Speed fraction (a share of the commanded speeds, above 0 and at most 1) and eqradius (m) ---
  int setSpeedFraction(double fraction);
  double getSpeedFraction();
  int speedFractionCritical(bool enable);
  bool isSpeedFractionCritical();
  int setEqradius(double eqradius);
  double getEqradius();

  // --- Path end, store and restore, future path points ---
  int setEndPath();
  int clearPath();
  int storePath(bool keep_sync);
  // Restores the path saved by storePath.
  int restoPath();
  // Sample period of the future path points, s.
  int setFuturePointSamplePeriod(double sample_time);
  // One joint vector (rad) per sampled point of the path ahead.
  std::vector<std::vector<double>> getFuturePathPointsJoint();

  // --- Work object held by the robot ---
  int setWorkObjectHold(const std::string& module_name, const std::vector<double>& mounting_pose);
  // The held work object's module name and mounting pose. In exception-free mode a failure
  // returns ("str", six 0.0).
  std::tuple<std::string, std::vector<double>> getWorkObjectHold();

  // --- Path buffers, named on the controller ---
  int pathBufferAlloc(const std::string& name, int type, int size);
  // Appends rows of waypoints; rows may differ in length.
  int pathBufferAppend(const std::string& name, const std::vector<std::vector<double>>& waypoints);
  int pathBufferEval(const std::string& name, const std::vector<double>& a, const std::vector<double>& v, double t);
  int pathBufferFilter(const std::string& name, int order, double fd, double fs);
  bool pathBufferValid(const std::string& name);
  int pathBufferFree(const std::string& name);
  // Names of the controller's path buffers.
  std::vector<std::string> pathBufferList();
  int movePathBuffer(const std::string& name);

  // --- Joint and path offsets (joint offsets rad; path offsets m and rad; limits m/s, m/s^2) ---
  int jointOffsetEnable();
  int jointOffsetDisable();
  int jointOffsetSet(const std::vector<double>& offset, int type);
  int pathOffsetEnable();
  int pathOffsetDisable();
  int pathOffsetSet(const std::vector<double>& offset, int type);
  // Supervision bounds of the path offset and what to do when they are left.
  int pathOffsetSupv(const std::vector<double>& min, const std::vector<double>& max, int strategy);
  int pathOffsetLimits(double v, double a);
  int pathOffsetCoordinate(int ref_coord);

  // --- Conveyor setup (every conveyor member names its encoder first; lengths m, times s) ---
  int setConveyorTrackEncoder(int encoder_id, int tick_per_meter);
  int setConveyorTrackStartWindow(int encoder_id, double window_min, double window_max);
  int setConveyorTrackSensorOffset(int encoder_id, double offset);
  int setConveyorTrackSyncSeparation(int encoder_id, double distance, double time);
  int setConveyorTrackCompensate(int encoder_id, double comp);
  int setConveyorTrackLimit(int encoder_id, double limit);

  // --- Conveyor items and tracking ---
  int conveyorTrackCreatItem(int encoder_id, int item_id, const std::vector<double>& offset);
  int conveyorTrackClearItems(int encoder_id);
  // Id of the next item to track.
  int getConveyorTrackNextItem(int encoder_id);
  // Ids of the items queued on the conveyor.
  std::vector<int> getConveyorTrackQueue(int encoder_id);
  bool hasItemOnConveyorToTrack(int encoder_id);
  int conveyorTrackCircle(int encoder_id, const std::vector<double>& center, bool rotate_tool);
  int conveyorTrackLine(int encoder_id, const std::vector<double>& direction);
  bool conveyorTrackSwitch(int encoder_id);
  int conveyorTrackStop(int encoder_id, double a);
  bool isConveyorTrackSync(int encoder_id);
  bool isConveyorTrackExceed(int encoder_id);

  // --- Motion tuning (setTcpMaxLinearVelocity: m/s) ---
  int setTcpMaxLinearVelocity(double v);
  double getTcpMaxLinearVelocity();
  int resetTcpMaxLinearVelocity();
  bool isSupportedTimeOptimal();
  int setTimeOptimalEnable(bool enable);
  bool isTimeOptimalEnabled();
  int setLookAheadSize(int size);
  int getLookAheadSize();
  int enableJointSoftServo(const std::vector<double>& stiffness);
  int disableJointSoftServo();
  bool isJointSoftServoEnabled();
  int enableVibrationSuppress(const std::vector<double>& omega, const std::vector<double>& zeta, int level);
  // Switches vibration suppression off (the remote name is spelled so).
  int disbaleVibrationSuppress();
  int setCirclePathMode(int mode);

 protected:
  MotionControlImpl* d_ = nullptr;
};

using MotionControlPtr = std::shared_ptr<MotionControl>;

}  // namespace common_interface
}  // namespace zarn
