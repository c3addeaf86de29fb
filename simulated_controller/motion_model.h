#pragma once
// Minimal motion model of one simulated robot: moves take the arm over time at bounded speed
// (no dynamics), so a program sees the same moving arm over RPC and the real-time stream
// (which streams the answers of the same methods, realtime_values.h).
//
// - Joint, linear and circular moves (and their axis-group, resume, spline and process
//   variants) are queued (a spline point as a joint move to it; moveSpline with an empty "q"
//   ends the spline and queues nothing); each gets an execution id, which getExecId reports while it runs
//   (-1 when the queue is empty). Joint moves run at "v" rad/s, linear and circular ones at
//   "v" m/s (above the arm's limit: the limit). An acceleration "a" of 0 keeps that speed
//   from start to end; a positive one ramps the speed up at the start and down at the end (a
//   trapezoidal profile; above the arm's limit: the limit). A "duration" above the time that
//   needs stretches the move.
// - The arm's limits are what RobotConfig's getLimit* methods report: joints within +-2 pi
//   (a target beyond is refused with -5), joint speed 3 rad/s and acceleration 50 rad/s^2,
//   tool speed 2 m/s (and acceleration 20 m/s^2, which no method reports).
// - A speed, acceleration or time that is negative, JSON null, not a number or out of range
//   (above ten times the arm's limit, or one hour) refuses the command: -30 for the speed,
//   -31 for the acceleration, -5 for the time; so does a zero (or missing) speed of a queued
//   move (-30), and a negative, JSON null or non-number "blend_radius" (-5; a valid one is
//   accepted, moves are not blended). Stops are never refused.
// - setSpeedFraction takes a fraction above 0 and at most 1 (getSpeedFraction reports it,
//   1 at start); queued moves commanded after it take 1/fraction times as long along the
//   same path. A fraction that is JSON null, not a number or out of range is refused with -30, a
//   missing one with -5, and the fraction stays as it was.
// - Servo, track and follow commands replace the queue with a move to their target; speed
//   commands turn the joints or the tool at the given speed for "t" seconds (until a stop
//   when "t" is 0) and stop at the joint limits; the stop commands end every motion at once.
//   These keep constant speed whatever their acceleration.
// - The state answers (joint positions and speeds, TCP pose through the arm's forward
//   kinematics with the TCP offset, robot mode, "is steady") and the kinematics answers of
//   RobotAlgorithm and RobotConfig come from the same arm. The target answers (joint target
//   positions and speeds, target TCP pose and speed) are the commanded path: once a move has
//   ended, exactly the commanded joints with speeds 0. The actual answers are those of a servo
//   loop following that path: within a move, where the path was 4 ms before (so the arm trails
//   the target, and stands at the move's start for its first 4 ms); and a small steady error
//   short of it, distinct per joint (1e-5 to 3e-5 rad each, Euclidean norm about 5e-5). When
//   the path ends the arm stops with it, speeds 0 at once. No actual position equals its
//   target one, at rest or in motion.
//   "Is steady" and the execution id follow the target.
// - The runtime's pause (RuntimeMachine's pause and resume, answered by the service model)
//   holds the arm where it stands: target and actual speeds 0, the running move keeps its execution id
//   and every queued move stays queued (moves commanded meanwhile queue behind) until resume,
//   after which the motion goes on from where it stood. A stop ends the moves and the pause.
// A move to an unreachable pose or with malformed values is refused with a negative code.
//
// All methods may be called from any thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarn::sim {

class SimulatedController;

using json = nlohmann::json;

class MotionModel {
 public:
  // The arm's position at start: joints in radians.
  static const std::vector<double>& startJoints();

  explicit MotionModel(std::string robot = "robot1", std::vector<double> joints = startJoints());
  ~MotionModel();
  MotionModel(const MotionModel&) = delete;
  MotionModel& operator=(const MotionModel&) = delete;

  // Answer to a full method name ("robot1.MotionControl.moveJoint") when the model handles
  // it; nothing otherwise.
  std::optional<json> answer(const std::string& method, const json& params);

  struct State {
    std::vector<double> q, qd;       // actual joints and joint speeds
    std::vector<double> pose, speed;  // actual TCP pose and its speed (linear, then angular)
    std::vector<double> targetQ, targetQd, targetPose, targetSpeed;  // the commanded path's
    std::vector<double> tcpOffset;
    int execId = -1;     // the running move's id, -1 when none runs
    size_t queued = 0;   // moves queued, the running one included
    bool steady = true;  // nothing moves
    bool paused = false;  // the runtime is paused
  };
  State state();

  // The runtime's pause and resume (each does nothing when already in that state), and the
  // stop of every motion, which also ends a pause.
  void pause();
  void resume();
  void stop();

  // Holds the model's clock at the present instant (true), so that every reading, remote or
  // streamed, shows that one instant, also in the middle of a move; false lets the clock run
  // on, the motion continuing from where it stood.
  void holdClock(bool hold);
  // While the clock is held, moves the held instant on by `seconds` (the motion with it), so
  // that a test reads a chosen instant of a move without waiting for it; nothing otherwise.
  void stepHeldClock(double seconds);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Makes the model answer the controller's requests (after scripts and persistent defaults).
std::shared_ptr<MotionModel> installMotionModel(SimulatedController& controller, const std::string& robot = "robot1");

}  // namespace zarn::sim
