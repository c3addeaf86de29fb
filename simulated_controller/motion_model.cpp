#include "simulated_controller/motion_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>

#include <Eigen/Geometry>

#include "simulated_controller/arm_model.h"
#include "simulated_controller/simulated_controller.h"
#include "zarn/robot_math.h"

namespace zarn::sim {

namespace {

using Clock = std::chrono::steady_clock;
using Joints = std::vector<double>;
using Eigen::Quaterniond;
using Eigen::Vector3d;

constexpr int kInvalidArgument = -5;  // negated result codes of the controller
constexpr int kIkNoConverge = -23;
constexpr int kInvalidSpeed = -30;
constexpr int kInvalidAcceleration = -31;

// The arm's limits, reported by the getLimit* methods of RobotConfig.
constexpr double kMaxJointSpeed = 3.0;          // rad/s
constexpr double kMaxLineSpeed = 2.0;           // m/s
constexpr double kMaxJointAcceleration = 50.0;  // rad/s^2
constexpr double kMaxLineAcceleration = 20.0;   // m/s^2
// A speed or an acceleration above the arm's limit runs at the limit; one above this many
// times the limit is refused as out of range, like a time above kMaxTime.
constexpr double kOutOfRange = 10.0;
constexpr double kMaxTime = 3600.0;  // s
constexpr double kRotationSpeed = 1.5;                            // rad/s of the tool
constexpr double kSampleStep = 0.01;                              // s between planned points
constexpr size_t kMaxSamples = 1000;
constexpr double kUnboundedSpeedTime = 60.0;  // s a speed command with t = 0 runs at most
constexpr double kMaxJump = 0.5;              // rad between planned points: a branch change
// The servo loop: the commanded path is the target; the arm follows it kServoDelay behind (so
// it trails the target in motion) and comes to rest kSteadyError short of it, a small error
// distinct per joint (its norm, 5e-5 rad, stays below the 1e-4 rad an "arrived" check allows).
constexpr double kServoDelay = 0.004;  // s
constexpr double kSteadyError[] = {1.5e-5, -2.0e-5, 3.0e-5, -1.0e-5, 1.2e-5, -2.5e-5};  // rad

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Timing of a move along its path: `duration` in all, speeding up over the first `ramp`
// seconds and slowing down over the last `ramp` at constant acceleration (a trapezoidal
// speed profile; a triangular one when ramp is half the duration), constant speed between.
// A ramp of 0 is constant speed throughout.
struct Timing {
  double duration = 0.0;
  double ramp = 0.0;

  // The share of the path covered at time t, from 0 to 1.
  double progress(double t) const {
    if (duration <= 0.0 || t >= duration) return 1.0;
    t = std::max(0.0, t);
    const double peak = 1.0 / (duration - ramp);  // share of the path per second at full speed
    if (t < ramp) return 0.5 * peak / ramp * t * t;
    if (t > duration - ramp) return 1.0 - 0.5 * peak / ramp * (duration - t) * (duration - t);
    return peak * (t - 0.5 * ramp);
  }
  // The share of the path covered per second at time t.
  double rate(double t) const {
    if (duration <= 0.0 || t >= duration) return 0.0;
    t = std::max(0.0, t);
    const double peak = 1.0 / (duration - ramp);
    if (t < ramp) return peak * t / ramp;
    if (t > duration - ramp) return peak * (duration - t) / ramp;
    return peak;
  }
};

// Timing of a path of `length` at speed v and acceleration a (0: constant speed), at least
// `minimum` seconds long; a longer time stretches the whole profile.
Timing profile(double length, double v, double a, double minimum) {
  Timing t;
  if (a > 0.0 && length > 0.0) {
    if (v * v / a >= length) {  // full speed is not reached: accelerate to half-way, then brake
      t.ramp = std::sqrt(length / a);
      t.duration = 2.0 * t.ramp;
    } else {
      t.ramp = v / a;
      t.duration = length / v + t.ramp;
    }
  } else {
    t.duration = length / v;
  }
  if (minimum > t.duration) {
    t.ramp = t.duration > 0.0 ? t.ramp * minimum / t.duration : 0.0;
    t.duration = minimum;
  }
  return t;
}

// The joint path of one motion: points equally spaced along the path, passed with `timing`.
struct Segment {
  int id = 0;
  std::vector<Joints> points;  // at least one
  Timing timing;

  double duration() const { return timing.duration; }

  Joints at(double t) const {
    if (points.size() < 2 || t >= duration()) return points.back();
    const double x = timing.progress(t) * static_cast<double>(points.size() - 1);
    const size_t i = std::min(static_cast<size_t>(x), points.size() - 2);
    const double f = x - static_cast<double>(i);
    Joints q(arm::kJoints);
    for (int j = 0; j < arm::kJoints; ++j) q[j] = points[i][j] + f * (points[i + 1][j] - points[i][j]);
    return q;
  }
  // Before the start (t < 0) and after the end the path stands still.
  Joints speedAt(double t) const {
    Joints qd(arm::kJoints, 0.0);
    if (points.size() < 2 || t < 0.0 || t >= duration()) return qd;
    const double steps = static_cast<double>(points.size() - 1);
    const size_t i = std::min(static_cast<size_t>(timing.progress(t) * steps), points.size() - 2);
    const double rate = timing.rate(t) * steps;  // path points per second
    for (int j = 0; j < arm::kJoints; ++j) qd[j] = (points[i + 1][j] - points[i][j]) * rate;
    return qd;
  }
};

bool readVector(const json& params, const char* key, std::vector<double>& out) {
  const auto it = params.find(key);
  if (it == params.end() || !it->is_array()) return false;
  out.clear();
  for (const auto& v : *it) {
    if (!v.is_number()) return false;
    out.push_back(v.get<double>());
  }
  return true;
}

double readNumber(const json& params, const char* key) {
  const auto it = params.find(key);
  return it != params.end() && it->is_number() ? it->get<double>() : 0.0;
}

// A value of `key` from 0 to `ceiling`; a missing key reads as 0. Null, a value that is not a
// number, a negative one and one above the ceiling (an infinity included) give nothing.
std::optional<double> boundedNumber(const json& params, const char* key, double ceiling) {
  const auto it = params.find(key);
  if (it == params.end()) return 0.0;
  if (!it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!(value >= 0.0 && value <= ceiling)) return std::nullopt;
  return value;
}

// The speed "v", acceleration "a" and time of a command, each 0 when not given.
struct Pace {
  double v = 0.0, a = 0.0, time = 0.0;
};

// Whether a command's speed "v" may be zero (or missing): queued moves run at their speed, so
// theirs must be above zero; servo commands run at the arm's limit whatever they give.
enum class Speed { AboveZero, Any };

// Reads the pace of a command whose speed and acceleration have the given limits (rad or m);
// a value that is negative, null or out of range refuses the command: -30 for the speed (a
// zero one too where `speed` asks for more), -31 for the acceleration, -5 for the time and for
// a blend radius ("blend_radius", which the model does not blend with otherwise).
int readPace(const json& p, double maxSpeed, double maxAcceleration, const char* timeKey, Speed speed, Pace& out) {
  const auto v = boundedNumber(p, "v", kOutOfRange * maxSpeed);
  if (!v || (speed == Speed::AboveZero && *v == 0.0)) return kInvalidSpeed;
  const auto a = boundedNumber(p, "a", kOutOfRange * maxAcceleration);
  if (!a) return kInvalidAcceleration;
  const auto time = boundedNumber(p, timeKey, kMaxTime);
  if (!time) return kInvalidArgument;
  if (!boundedNumber(p, "blend_radius", std::numeric_limits<double>::max())) return kInvalidArgument;
  out = {std::min(*v, maxSpeed), std::min(*a, maxAcceleration), *time};
  return 0;
}
int readJointPace(const json& p, const char* timeKey, Speed speed, Pace& out) {
  return readPace(p, kMaxJointSpeed, kMaxJointAcceleration, timeKey, speed, out);
}
int readLinePace(const json& p, const char* timeKey, Speed speed, Pace& out) {
  return readPace(p, kMaxLineSpeed, kMaxLineAcceleration, timeKey, speed, out);
}

Vector3d position(const std::vector<double>& pose) { return Vector3d(pose[0], pose[1], pose[2]); }
Quaterniond orientation(const std::vector<double>& pose) {
  return Quaterniond(robot_math::eulerToRotationMatrix(pose[3], pose[4], pose[5]));
}
std::vector<double> makePose(const Vector3d& p, const Quaterniond& q) {
  const std::vector<double> rpy = robot_math::RotationToEuler(q.normalized().toRotationMatrix());
  return {p.x(), p.y(), p.z(), rpy[0], rpy[1], rpy[2]};
}

}  // namespace

struct MotionModel::Impl {
  Impl(std::string r, Joints joints) : robot(std::move(r)), q(std::move(joints)), frontStart(Clock::now()) {}

  // The model's clock: the real one, or the instant it is held at.
  Clock::time_point clock() const { return heldAt ? *heldAt : Clock::now(); }
  // The motion's time: the clock, standing still while the runtime is paused.
  Clock::time_point now() const { return pausedAt ? *pausedAt : clock(); }

  using Handler = std::function<json(const json& params)>;

  const std::string robot;
  std::map<std::string, Handler> handlers;  // by "Interface.method"

  std::mutex mutex;
  Joints q;                     // commanded joints (the target) at the last advance
  std::deque<Segment> queue;    // front: running
  Clock::time_point frontStart;  // when the front segment started
  Joints tcp = Joints(6, 0.0);
  int lastId = 0;
  double speedFraction = 1.0;  // share of the commanded speed queued moves run at
  bool servoMode = false;
  std::map<int, double> durations;  // of recent moves, by id
  std::optional<Clock::time_point> heldAt;  // set while the clock is held
  std::optional<Clock::time_point> pausedAt;  // the clock's instant the runtime paused at

  // Moves the arm along its segments up to `now`.
  void advance(Clock::time_point now) {
    while (!queue.empty()) {
      const Segment& s = queue.front();
      const double elapsed = seconds(now - frontStart);
      if (elapsed < s.duration()) {
        q = s.at(elapsed);
        return;
      }
      q = s.points.back();
      frontStart += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s.duration()));
      queue.pop_front();
    }
    frontStart = now;
  }

  const Joints& endJoints() const { return queue.empty() ? q : queue.back().points.back(); }

  int add(Segment s, bool replace) {
    advance(now());
    if (replace) queue.clear();
    s.id = ++lastId;
    durations[s.id] = s.duration();
    if (durations.size() > 256) durations.erase(durations.begin());
    if (queue.empty()) frontStart = now();
    queue.push_back(std::move(s));
    return 0;
  }

  // Joint path from `from` to `to` at speed v (rad/s, above 0) and acceleration a (rad/s^2;
  // 0 for constant speed), stretched to `duration`.
  static Segment jointPath(const Joints& from, const Joints& to, double v, double a, double duration) {
    double largest = 0.0;
    for (int j = 0; j < arm::kJoints; ++j) largest = std::max(largest, std::fabs(to[j] - from[j]));
    Segment s;
    s.points = {from, to};
    s.timing = profile(largest, v, a, duration);
    return s;
  }

  // Joint path through the tool poses pose(s), s from 0 to 1, passed with `timing`; false
  // when a point cannot be reached or the arm would jump between branches.
  bool cartesianPath(const Joints& from, Timing timing, const std::function<std::vector<double>(double)>& pose,
                     Segment& out) const {
    const double time = timing.duration;
    const size_t steps = std::clamp<size_t>(static_cast<size_t>(std::ceil(time / kSampleStep)), 1, kMaxSamples);
    out.points = {from};
    for (size_t k = 1; k <= steps; ++k) {
      const auto next = arm::inverse(pose(static_cast<double>(k) / steps), out.points.back(), tcp);
      if (!next) return false;
      for (int j = 0; j < arm::kJoints; ++j)
        if (std::fabs((*next)[j] - out.points.back()[j]) > kMaxJump) return false;
      out.points.push_back(*next);
    }
    out.timing = timing;
    return true;
  }

  // A queued move's timing at the speed fraction: the same path, slower by that share.
  Timing atSpeedFraction(Timing t) const {
    t.duration /= speedFraction;
    t.ramp /= speedFraction;
    return t;
  }

  // Timing of a tool path of `length` (m) that turns the tool by `turn` (rad).
  Timing toolTiming(double length, double turn, const Pace& pace) const {
    return atSpeedFraction(profile(length, pace.v, pace.a, std::max(turn / kRotationSpeed, pace.time)));
  }

  int moveJoint(const json& p) {
    Joints target;
    if (!readVector(p, "q", target) || !arm::isJoints(target)) return kInvalidArgument;
    Pace pace;
    if (const int refused = readJointPace(p, "duration", Speed::AboveZero, pace)) return refused;
    Segment s = jointPath(endJoints(), target, pace.v, pace.a, pace.time);
    s.timing = atSpeedFraction(s.timing);
    return add(std::move(s), false);
  }

  // A fraction above 0 and at most 1; anything else (null, not a number, 0 or less, above 1)
  // is refused like a bad move speed and changes nothing.
  int setSpeedFraction(const json& p) {
    const auto it = p.find("fraction");
    if (it == p.end()) return kInvalidArgument;
    if (!it->is_number()) return kInvalidSpeed;
    const double fraction = it->get<double>();
    if (!(fraction > 0.0 && fraction <= 1.0)) return kInvalidSpeed;
    speedFraction = fraction;
    return 0;
  }

  int moveLine(const json& p) {
    std::vector<double> target;
    if (!readVector(p, "pose", target) || !arm::isPose(target)) return kInvalidArgument;
    Pace pace;
    if (const int refused = readLinePace(p, "duration", Speed::AboveZero, pace)) return refused;
    return moveLine(target, pace);
  }

  int moveLine(const std::vector<double>& target, const Pace& pace) {
    const Joints from = endJoints();
    const std::vector<double> start = arm::forward(from, tcp);
    const Vector3d p0 = position(start), p1 = position(target);
    const Quaterniond r0 = orientation(start), r1 = orientation(target);
    const Timing timing = toolTiming((p1 - p0).norm(), r0.angularDistance(r1), pace);
    Segment s;
    if (!cartesianPath(from, timing, [&](double x) { return makePose(p0 + x * (p1 - p0), r0.slerp(x, r1)); }, s))
      return kIkNoConverge;
    return add(std::move(s), false);
  }

  // Arc from the current end of the queue through "via" to "end" (under the given keys of
  // `p`); a line when the three positions are on one line.
  int moveCircle(const json& p, const char* viaKey, const char* endKey) {
    std::vector<double> via, end;
    if (!readVector(p, viaKey, via) || !readVector(p, endKey, end) || !arm::isPose(via) || !arm::isPose(end))
      return kInvalidArgument;
    Pace pace;
    if (const int refused = readLinePace(p, "duration", Speed::AboveZero, pace)) return refused;
    const Joints from = endJoints();
    const std::vector<double> start = arm::forward(from, tcp);
    const Vector3d a = position(start), b = position(via), c = position(end);
    const Vector3d n = (b - a).cross(c - a);
    if (n.norm() < 1e-9) return moveLine(end, pace);
    // Centre: equidistant from a, b and c in their plane.
    const Vector3d ab = b - a, ac = c - a;
    const Vector3d centre = a + (ac.squaredNorm() * n.cross(ab) + ab.squaredNorm() * ac.cross(n)) / (2 * n.squaredNorm());
    const double radius = (a - centre).norm();
    const Vector3d u = (a - centre) / radius, w = n.normalized().cross(u);
    double sweep = std::atan2((c - centre).dot(w), (c - centre).dot(u));
    if (sweep <= 0) sweep += 2 * M_PI;
    const Quaterniond r0 = orientation(start), r1 = orientation(end);
    const Timing timing = toolTiming(radius * sweep, r0.angularDistance(r1), pace);
    Segment s;
    const auto pose = [&](double x) {
      const double angle = x * sweep;
      return makePose(centre + radius * (std::cos(angle) * u + std::sin(angle) * w), r0.slerp(x, r1));
    };
    if (!cartesianPath(from, timing, pose, s)) return kIkNoConverge;
    return add(std::move(s), false);
  }

  // Servo, track and follow: a move at full speed from where the arm is to the target, taking
  // at least `time`, replacing the queue.
  int servoJoint(const Joints& target, double time) {
    if (!arm::isJoints(target)) return kInvalidArgument;
    advance(now());
    return add(jointPath(q, target, kMaxJointSpeed, 0.0, time), true);
  }

  int servoPose(const std::vector<double>& target, double time) {
    if (!arm::isPose(target)) return kInvalidArgument;
    advance(now());
    const auto joints = arm::inverse(target, q, tcp);
    if (!joints) return kIkNoConverge;
    return servoJoint(*joints, time);
  }

  int speedJoint(const json& p) {
    Joints qd;
    if (!readVector(p, "qd", qd) || !arm::isPose(qd)) return kInvalidArgument;
    Pace pace;
    if (const int refused = readJointPace(p, "t", Speed::Any, pace)) return refused;
    advance(now());
    const double t = pace.time;
    double time = t > 0.0 ? t : kUnboundedSpeedTime;
    for (int j = 0; j < arm::kJoints; ++j) {
      qd[j] = std::clamp(qd[j], -kMaxJointSpeed, kMaxJointSpeed);
      if (qd[j] != 0.0) time = std::min(time, ((qd[j] > 0 ? arm::kJointLimit : -arm::kJointLimit) - q[j]) / qd[j]);
    }
    time = std::max(time, 0.0);
    Joints to = q;
    for (int j = 0; j < arm::kJoints; ++j) to[j] += qd[j] * time;
    Segment s;
    s.points = {q, to};
    s.timing.duration = time;
    return add(std::move(s), true);
  }

  int speedLine(const json& p) {
    std::vector<double> xd;
    if (!readVector(p, "xd", xd) || !arm::isPose(xd)) return kInvalidArgument;
    Pace pace;
    if (const int refused = readLinePace(p, "t", Speed::Any, pace)) return refused;
    advance(now());
    const double t = pace.time;
    const double time = std::min(t > 0.0 ? t : kUnboundedSpeedTime, kMaxSamples * kSampleStep);
    const std::vector<double> start = arm::forward(q, tcp);
    const Vector3d v(xd[0], xd[1], xd[2]), w(xd[3], xd[4], xd[5]);
    const Quaterniond r0 = orientation(start);
    const auto pose = [&](double x) {
      const Vector3d turn = w * x * time;
      const Quaterniond r = turn.norm() > 0 ? Quaterniond(Eigen::AngleAxisd(turn.norm(), turn.normalized())) * r0 : r0;
      return makePose(position(start) + v * x * time, r);
    };
    Segment s;
    if (!cartesianPath(q, Timing{time, 0.0}, pose, s)) {
      // Stops where the tool leaves the arm's reach.
      if (s.points.size() < 2) return kIkNoConverge;
      s.timing.duration = time * static_cast<double>(s.points.size() - 1) /
                          std::clamp<double>(std::ceil(time / kSampleStep), 1, kMaxSamples);
    }
    return add(std::move(s), true);
  }

  // Ends every motion, and a pause.
  int stop() {
    advance(now());
    queue.clear();
    pausedAt.reset();
    frontStart = now();
    return 0;
  }

  // The runtime's pause: the motion's time stands still, so the arm holds where it stands
  // with every queued move kept (new ones are queued behind); resume lets it go on from there.
  void pause() {
    if (pausedAt) return;
    advance(now());
    pausedAt = clock();
  }
  void resume() {
    if (!pausedAt) return;
    frontStart += clock() - *pausedAt;
    pausedAt.reset();
  }

  // Tool speed (linear, then angular) of the arm at joints `at` turning at `qd`: by a small
  // step along the joint speeds; exactly zero when no joint turns.
  std::vector<double> toolSpeed(const Joints& at, const Joints& qd, const std::vector<double>& pose) const {
    if (std::all_of(qd.begin(), qd.end(), [](double v) { return v == 0.0; })) return Joints(6, 0.0);
    const double h = 1e-3;
    Joints ahead = at;
    for (int j = 0; j < arm::kJoints; ++j) ahead[j] += qd[j] * h;
    const std::vector<double> next = arm::forward(ahead, tcp);
    const Vector3d lin = (position(next) - position(pose)) / h;
    const Eigen::AngleAxisd turn(orientation(next) * orientation(pose).inverse());
    const Vector3d ang = turn.angle() * turn.axis() / h;
    return {lin.x(), lin.y(), lin.z(), ang.x(), ang.y(), ang.z()};
  }

  State snapshot() {
    const auto at = now();
    advance(at);
    State st;
    // The target is the commanded path: at rest (or paused) exactly the commanded joints,
    // speeds 0.
    const double elapsed = seconds(at - frontStart);
    const bool still = queue.empty() || pausedAt;
    st.targetQ = q;
    st.targetQd = still ? Joints(6, 0.0) : queue.front().speedAt(elapsed);
    // The arm: where the path was kServoDelay ago (the running move's start before that), short
    // of it by the steady error; it stops when the path ends or the runtime pauses.
    st.q = still ? q : queue.front().at(elapsed - kServoDelay);
    st.qd = still ? Joints(6, 0.0) : queue.front().speedAt(elapsed - kServoDelay);
    for (int j = 0; j < arm::kJoints; ++j)
      st.q[j] = std::clamp(st.q[j] - kSteadyError[j], -arm::kJointLimit, arm::kJointLimit);
    st.pose = arm::forward(st.q, tcp);
    st.speed = toolSpeed(st.q, st.qd, st.pose);
    st.targetPose = arm::forward(st.targetQ, tcp);
    st.targetSpeed = toolSpeed(st.targetQ, st.targetQd, st.targetPose);
    st.tcpOffset = tcp;
    st.execId = queue.empty() ? -1 : queue.front().id;
    st.queued = queue.size();
    st.steady = still;
    st.paused = pausedAt.has_value();
    return st;
  }

  static json kinematicsResult(const std::optional<Joints>& q) {
    if (!q) return json::array({Joints(6, 0.0), kIkNoConverge});
    return json::array({*q, 0});
  }

  void installHandlers();
};

void MotionModel::Impl::installHandlers() {
  auto& h = handlers;
  const auto codeOf = [](int code) { return json(code); };
  // Queued moves.
  for (const char* m : {"moveJoint", "moveJointWithAxisGroup", "resumeMoveJoint"})
    h[std::string("MotionControl.") + m] = [this, codeOf](const json& p) { return codeOf(moveJoint(p)); };
  // A spline's points are queued as they come; an empty "q" ends the spline (its pace is
  // checked as a point's, nothing is queued).
  h["MotionControl.moveSpline"] = [this](const json& p) {
    const auto points = p.find("q");
    if (points == p.end() || !points->is_array() || !points->empty()) return json(moveJoint(p));
    Pace pace;
    return json(readJointPace(p, "duration", Speed::AboveZero, pace));
  };
  for (const char* m : {"moveLine", "moveLineWithAxisGroup", "moveProcess", "resumeMoveLine"})
    h[std::string("MotionControl.") + m] = [this, codeOf](const json& p) { return codeOf(moveLine(p)); };
  for (const char* m : {"moveCircle", "moveCircleWithAxisGroup"})
    h[std::string("MotionControl.") + m] = [this](const json& p) { return json(moveCircle(p, "via_pose", "end_pose")); };
  h["MotionControl.moveCircle2"] = [this](const json& p) {
    const json param = p.value("param", json::object());
    if (!param.is_object()) return json(kInvalidArgument);
    return json(moveCircle(param, "pose_via", "pose_to"));
  };
  // Servo, track and follow.
  for (const char* m : {"servoJoint", "servoJointWithAxes", "servoJointWithAxisGroup", "trackJoint", "followJoint"})
    h[std::string("MotionControl.") + m] = [this](const json& p) {
      Joints target;
      Pace pace;
      if (!readVector(p, "q", target)) return json(kInvalidArgument);
      if (const int refused = readJointPace(p, "t", Speed::Any, pace)) return json(refused);
      return json(servoJoint(target, pace.time));
    };
  for (const char* m :
       {"servoCartesian", "servoCartesianWithAxes", "servoCartesianWithAxisGroup", "trackCartesian", "followLine"})
    h[std::string("MotionControl.") + m] = [this](const json& p) {
      std::vector<double> target;
      Pace pace;
      if (!readVector(p, "pose", target)) return json(kInvalidArgument);
      if (const int refused = readLinePace(p, "t", Speed::Any, pace)) return json(refused);
      return json(servoPose(target, pace.time));
    };
  h["MotionControl.setServoMode"] = [this](const json& p) {
    servoMode = p.value("enable", false);
    return json(0);
  };
  h["MotionControl.isServoModeEnabled"] = [this](const json&) { return json(servoMode); };
  h["MotionControl.setSpeedFraction"] = [this](const json& p) { return json(setSpeedFraction(p)); };
  h["MotionControl.getSpeedFraction"] = [this](const json&) { return json(speedFraction); };
  // Speed commands and stops.
  for (const char* m : {"speedJoint", "resumeSpeedJoint"})
    h[std::string("MotionControl.") + m] = [this](const json& p) { return json(speedJoint(p)); };
  for (const char* m : {"speedLine", "resumeSpeedLine"})
    h[std::string("MotionControl.") + m] = [this](const json& p) { return json(speedLine(p)); };
  for (const char* m : {"stopJoint", "stopLine", "resumeStopJoint", "resumeStopLine", "stopMove"})
    h[std::string("MotionControl.") + m] = [this](const json&) { return json(stop()); };
  // Queue and progress.
  h["MotionControl.getExecId"] = [this](const json&) { return json(snapshot().execId); };
  h["MotionControl.getQueueSize"] = [this](const json&) { return json(snapshot().queued); };
  h["MotionControl.getTrajectoryQueueSize"] = [this](const json&) { return json(snapshot().queued); };
  h["MotionControl.getProgress"] = [this](const json&) {
    advance(now());
    if (queue.empty() || queue.front().duration() <= 0) return json(0.0);
    return json(std::min(1.0, seconds(now() - frontStart) / queue.front().duration()));
  };
  h["MotionControl.getMotionLeftTime"] = [this](const json& p) {
    advance(now());
    const int id = static_cast<int>(readNumber(p, "id"));
    double left = 0.0;
    for (size_t i = 0; i < queue.size(); ++i)
      if (queue[i].id == id)
        left = i == 0 ? std::max(0.0, queue[0].duration() - seconds(now() - frontStart)) : queue[i].duration();
    return json(left);
  };
  h["MotionControl.getDuration"] = [this](const json& p) {
    const auto it = durations.find(static_cast<int>(readNumber(p, "id")));
    return json(it == durations.end() ? 0.0 : it->second);
  };
  h["MotionControl.getPauseJointPositions"] = [this](const json&) { return json(snapshot().q); };
  // State.
  h["RobotState.getJointPositions"] = [this](const json&) { return json(snapshot().q); };
  h["RobotState.getJointTargetPositions"] = [this](const json&) { return json(snapshot().targetQ); };
  h["RobotState.getJointSpeeds"] = [this](const json&) { return json(snapshot().qd); };
  h["RobotState.getJointTargetSpeeds"] = [this](const json&) { return json(snapshot().targetQd); };
  h["RobotState.getTcpPose"] = [this](const json&) { return json(snapshot().pose); };
  h["RobotState.getTargetTcpPose"] = [this](const json&) { return json(snapshot().targetPose); };
  h["RobotState.getTcpTargetPose"] = h["RobotState.getTargetTcpPose"];
  h["RobotState.getTcpSpeed"] = [this](const json&) { return json(snapshot().speed); };
  h["RobotState.getTcpTargetSpeed"] = [this](const json&) { return json(snapshot().targetSpeed); };
  h["RobotState.getElbowPosistion"] = [this](const json&) {
    std::vector<double> elbow(6, 0.0);
    robot_math::forwardKinematics(elbow, snapshot().q, {}, arm::dh(), {}, 2);
    return json(elbow);
  };
  h["RobotState.getActualTcpOffset"] = [this](const json&) { return json(tcp); };
  h["RobotState.isSteady"] = [this](const json&) { return json(snapshot().steady); };
  h["RobotState.getRobotModeType"] = [](const json&) { return json("Running"); };
  h["RobotState.getSafetyModeType"] = [](const json&) { return json("Normal"); };
  h["RobotState.isPowerOn"] = [](const json&) { return json(true); };
  h["RobotState.getJointState"] = [](const json&) { return json(std::vector<std::string>(6, "Running")); };
  // Configuration: the TCP offset and the arm's kinematics parameters.
  h["RobotConfig.getTcpOffset"] = [this](const json&) { return json(tcp); };
  h["RobotConfig.setTcpOffset"] = [this](const json& p) {
    std::vector<double> offset;
    if (!readVector(p, "offset", offset) || !arm::isPose(offset)) return json(kInvalidArgument);
    advance(now());
    tcp = offset;
    return json(0);
  };
  h["RobotConfig.getDof"] = [](const json&) { return json(arm::kJoints); };
  // The limits the model keeps: a joint target beyond a position limit is refused, a speed or
  // acceleration above its limit runs at the limit (readPace).
  const auto perJoint = [](double value) { return json(Joints(arm::kJoints, value)); };
  h["RobotConfig.getLimitJointMaxPositions"] = [perJoint](const json&) { return perJoint(arm::kJointLimit); };
  h["RobotConfig.getLimitJointMinPositions"] = [perJoint](const json&) { return perJoint(-arm::kJointLimit); };
  h["RobotConfig.getLimitJointMaxSpeeds"] = [perJoint](const json&) { return perJoint(kMaxJointSpeed); };
  h["RobotConfig.getLimitJointMaxAccelerations"] = [perJoint](const json&) { return perJoint(kMaxJointAcceleration); };
  h["RobotConfig.getLimitTcpMaxSpeed"] = [](const json&) { return json(kMaxLineSpeed); };
  h["RobotConfig.getKinematicsParam"] = [](const json&) {
    const auto& dh = arm::dh();
    return json{{"alpha", dh[0]}, {"a", dh[1]}, {"d", dh[2]}, {"theta", dh[3]}};
  };
  h["RobotConfig.getKinematicsCompensate"] = [](const json&) {
    const Joints zeros(arm::kJoints, 0.0);
    return json{{"alpha", zeros}, {"a", zeros}, {"d", zeros}, {"theta", zeros}};
  };
  // Kinematics of the same arm.
  const auto fk = [](const json& p, const Joints& offset) {
    Joints joints;
    if (!readVector(p, "q", joints) || !arm::isPose(joints)) return json::array({Joints(6, 0.0), kInvalidArgument});
    return json::array({arm::forward(joints, offset), 0});
  };
  const auto ik = [](const json& p, const Joints& offset) {
    Joints near, pose;
    if (!readVector(p, "qnear", near) || !readVector(p, "pose", pose)) return json::array({Joints(6, 0.0), kInvalidArgument});
    return kinematicsResult(arm::inverse(pose, near, offset));
  };
  for (const char* m : {"forwardKinematics", "forwardToolKinematics"})
    h[std::string("RobotAlgorithm.") + m] = [this, fk](const json& p) { return fk(p, tcp); };
  h["RobotAlgorithm.forwardKinematics1"] = [fk](const json& p) {
    Joints offset;
    return readVector(p, "tcp_offset", offset) ? fk(p, offset) : json::array({Joints(6, 0.0), kInvalidArgument});
  };
  for (const char* m : {"inverseKinematics", "inverseToolKinematics"})
    h[std::string("RobotAlgorithm.") + m] = [this, ik](const json& p) { return ik(p, tcp); };
  h["RobotAlgorithm.inverseKinematics1"] = [ik](const json& p) {
    Joints offset;
    return readVector(p, "tcp_offset", offset) ? ik(p, offset) : json::array({Joints(6, 0.0), kInvalidArgument});
  };
  // Every solution: the one nearest the arm's position.
  for (const char* m : {"inverseKinematicsAll", "inverseToolKinematicsAll"})
    h[std::string("RobotAlgorithm.") + m] = [this](const json& p) {
      std::vector<double> pose;
      if (!readVector(p, "pose", pose)) return json::array({json::array(), kInvalidArgument});
      advance(now());
      const auto q1 = arm::inverse(pose, q, tcp);
      if (!q1) return json::array({json::array(), kIkNoConverge});
      return json::array({json::array({*q1}), 0});
    };
}

const std::vector<double>& MotionModel::startJoints() {
  static const std::vector<double> joints = {0.0, -0.26, 1.74, 0.43, 1.57, 0.0};
  return joints;
}

MotionModel::MotionModel(std::string robot, std::vector<double> joints)
    : impl_(std::make_unique<Impl>(std::move(robot), std::move(joints))) {
  impl_->installHandlers();
}

MotionModel::~MotionModel() = default;

std::optional<json> MotionModel::answer(const std::string& method, const json& params) {
  const std::string prefix = impl_->robot + ".";
  if (method.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const auto it = impl_->handlers.find(method.substr(prefix.size()));
  if (it == impl_->handlers.end()) return std::nullopt;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return it->second(params.is_object() ? params : json::object());
}

MotionModel::State MotionModel::state() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->snapshot();
}

void MotionModel::holdClock(bool hold) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  Impl& m = *impl_;
  if (hold == m.heldAt.has_value()) return;
  if (hold) {
    m.heldAt = Clock::now();
  } else {
    const auto shift = Clock::now() - *m.heldAt;
    m.frontStart += shift;
    if (m.pausedAt) *m.pausedAt += shift;
    m.heldAt.reset();
  }
}

void MotionModel::stepHeldClock(double seconds) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->heldAt && seconds > 0.0)
    *impl_->heldAt += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void MotionModel::pause() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->pause();
}

void MotionModel::resume() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->resume();
}

void MotionModel::stop() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->stop();
}

std::shared_ptr<MotionModel> installMotionModel(SimulatedController& controller, const std::string& robot) {
  auto model = std::make_shared<MotionModel>(robot);
  controller.setResponder([model](const Request& r) { return model->answer(r.method, r.params); });
  return model;
}

}  // namespace zarn::sim
