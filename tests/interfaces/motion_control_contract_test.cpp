// Contract of every MotionControl method: remote name, keys, JSON kinds, value positions,
// reply conversion and the exception-free value.

#include <gtest/gtest.h>

#include "support/contract.h"
#include "zarn/common_interface/motion_control.h"

namespace zarn::test::motion_control_contract_test {
namespace {

using common_interface::CircleParameters;
using common_interface::MotionControl;
using common_interface::SpiralParameters;
using namespace contract;
using M = MotionControl;
using C = Case<M>;

// Short aliases for the JSON kind each key's value must travel as, so most rows fit on one or two
// lines. Int and Double are kept apart because the wire keeps them apart. The request test expects
// an int such as move_type -1 to be written bare, and a whole double such as 2 to be written 2.0.
// Doubles is a flat number array. Matrix is an array of arrays, as the poses and waypoints
// arguments use.
const Kind I = Kind::Int, D = Kind::Double, B = Kind::Bool, S = Kind::String, DV = Kind::Doubles, DM = Kind::Matrix;

// Records with a distinct value in every field, and the objects they must travel as.
CircleParameters circle() { return {{1.5, 2.5}, {3.5}, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 12}; }
// The JSON that circle() must be sent as, given as the expected value of moveCircle2's Custom
// "param" key. Every field differs (1.5, 2.5, 3.5, 4.0 up to 10.0, and 12), so a field written
// under another key changes the request. pose_via and pose_to also differ in length, two entries
// and one. loop_times is the only integer and stays 12 without a fraction. direction, though
// whole, is a double and is written 10.0.
const json kCircleJson = {{"pose_via", {1.5, 2.5}}, {"pose_to", {3.5}}, {"a", 4.0},       {"v", 5.0},
                          {"blend_radius", 6.0},    {"duration", 7.0},  {"helix", 8.0},   {"spiral", 9.0},
                          {"direction", 10.0},      {"loop_times", 12}};
// The aggregate initialiser follows the member order of SpiralParameters: frame, plane, angle,
// spiral, helix, which kSpiralJson mirrors key by key. frame holds three entries here instead of
// the six zeros it defaults to. plane is the only integer member and goes out as 3.
SpiralParameters spiral() { return {{0.5, 1.5, 2.5}, 3, 4.0, 5.0, 6.0}; }
// moveSpiral sends this record nested under a single key beside four doubles, so only position 0
// of its row is Custom, and the lambda passes spiral() there instead of a helper value.
const json kSpiralJson = {{"frame", {0.5, 1.5, 2.5}}, {"plane", 3}, {"angle", 4.0}, {"spiral", 5.0}, {"helix", 6.0}};

// Replies and converted results per result type; the last value is the sample.
#define INT_RESULT 7, 7, 0
// The reply false converts to false, and the sample is true. Every sample differs from the
// converted reply, as 0 does from 7 and 0.0 from 2.5, so a result taken from the sample instead of
// the reply cannot pass as correct.
#define BOOL_RESULT false, false, true
// 2.5 is exact in binary, so the converted double compares equal to the reply without any
// tolerance.
#define DOUBLE_RESULT 2.5, 2.5, 0.0

// The sample for every double-vector result. getFuturePathPointsJoint expects six copies of it as
// six rows, and getWorkObjectHold expects it beside the text "str". Integer vectors such as
// getConveyorTrackQueue use six integer 0s instead, written without a fraction.
const json kSixZeros = json::array({0.0, 0.0, 0.0, 0.0, 0.0, 0.0});

// Builds the table anew on each call, so kListed, which takes the function itself, and the
// EveryMethod test each get their own copy. Each row holds the remote method name, its keys with
// their kinds, and a lambda that calls the method and wraps the result in json. It then holds the
// reply the simulated controller gives, the value that reply must convert to, and the
// exception-free value. The macros supply those last three for plain int, bool and double results.
// Vector, nested-row and tuple results spell them out.
std::vector<C> motionCases() {
  // Keys are listed in C++ argument order, and the index given to dv, d, s, i and b is that key's
  // position. For example, moveCircle passes dv(0) for via_pose, dv(1) for end_pose, then d(2) to
  // d(5). The wire order differs: moveSpiral lists blend_radius, v, a, t as its signature takes
  // them, while the request test shows the sent keys sorted. getPauseJointPositions answers with
  // {1, 2.5, -3} to show that integer elements convert to 1.0 and -3.0. getWorkObjectHold answers
  // with a text and a pose, converted together as one tuple.
  return {
      // Joint, linear, spline, process, circular, spiral and intersection moves
      {"moveJoint", {{"q", DV}, {"a", D}, {"v", D}, {"blend_radius", D}, {"duration", D}},
       [](M& m) { return json(m.moveJoint(dv(0), d(1), d(2), d(3), d(4))); }, INT_RESULT},
      {"moveLine", {{"pose", DV}, {"a", D}, {"v", D}, {"blend_radius", D}, {"duration", D}},
       [](M& m) { return json(m.moveLine(dv(0), d(1), d(2), d(3), d(4))); }, INT_RESULT},
      {"moveSpline", {{"q", DV}, {"a", D}, {"v", D}, {"duration", D}},
       [](M& m) { return json(m.moveSpline(dv(0), d(1), d(2), d(3))); }, INT_RESULT},
      {"moveProcess", {{"pose", DV}, {"a", D}, {"v", D}, {"blend_radius", D}},
       [](M& m) { return json(m.moveProcess(dv(0), d(1), d(2), d(3))); }, INT_RESULT},
      {"moveCircle", {{"via_pose", DV}, {"end_pose", DV}, {"a", D}, {"v", D}, {"blend_radius", D}, {"duration", D}},
       [](M& m) { return json(m.moveCircle(dv(0), dv(1), d(2), d(3), d(4), d(5))); }, INT_RESULT},
      {"moveCircle2", {{"param", Kind::Custom, kCircleJson}},
       [](M& m) { return json(m.moveCircle2(circle())); }, INT_RESULT},
      {"moveSpiral", {{"param", Kind::Custom, kSpiralJson}, {"blend_radius", D}, {"v", D}, {"a", D}, {"t", D}},
       [](M& m) { return json(m.moveSpiral(spiral(), d(1), d(2), d(3), d(4))); }, INT_RESULT},
      {"moveIntersection",
       {{"poses", DM}, {"a", D}, {"v", D}, {"main_pipe_radius", D}, {"sub_pipe_radius", D}, {"normal_distance", D},
        {"normal_alpha", D}},
       [](M& m) { return json(m.moveIntersection(dm(0), d(1), d(2), d(3), d(4), d(5), d(6))); }, INT_RESULT},

      // Moves with an external axis group
      {"moveJointWithAxisGroup",
       {{"q", DV}, {"a", D}, {"v", D}, {"blend_radius", D}, {"duration", D}, {"group_name", S}, {"extq", DV}},
       [](M& m) { return json(m.moveJointWithAxisGroup(dv(0), d(1), d(2), d(3), d(4), s(5), dv(6))); }, INT_RESULT},
      {"moveLineWithAxisGroup",
       {{"pose", DV}, {"a", D}, {"v", D}, {"blend_radius", D}, {"duration", D}, {"group_name", S}, {"extq", DV}},
       [](M& m) { return json(m.moveLineWithAxisGroup(dv(0), d(1), d(2), d(3), d(4), s(5), dv(6))); }, INT_RESULT},
      {"moveCircleWithAxisGroup",
       {{"via_pose", DV}, {"end_pose", DV}, {"a", D}, {"v", D}, {"blend_radius", D}, {"duration", D},
        {"group_name", S}, {"extq", DV}},
       [](M& m) { return json(m.moveCircleWithAxisGroup(dv(0), dv(1), d(2), d(3), d(4), d(5), s(6), dv(7))); },
       INT_RESULT},

      // Resumed moves and the resume start point
      {"resumeMoveJoint", {{"q", DV}, {"a", D}, {"v", D}, {"duration", D}},
       [](M& m) { return json(m.resumeMoveJoint(dv(0), d(1), d(2), d(3))); }, INT_RESULT},
      {"resumeMoveLine", {{"pose", DV}, {"a", D}, {"v", D}, {"duration", D}},
       [](M& m) { return json(m.resumeMoveLine(dv(0), d(1), d(2), d(3))); }, INT_RESULT},
      {"setResumeStartPoint",
       {{"q", DV}, {"move_type", I}, {"blend_radius", D}, {"qdmax", DV}, {"qddmax", DV}, {"vmax", DV}, {"amax", DV}},
       [](M& m) { return json(m.setResumeStartPoint(dv(0), i(1), d(2), dv(3), dv(4), dv(5), dv(6))); }, INT_RESULT},

      // Servo mode and servo motions
      {"setServoMode", {{"enable", B}}, [](M& m) { return json(m.setServoMode(b(0))); }, INT_RESULT},
      {"isServoModeEnabled", {}, [](M& m) { return json(m.isServoModeEnabled()); }, BOOL_RESULT},
      {"setServoModeSelect", {{"mode", I}}, [](M& m) { return json(m.setServoModeSelect(i(0))); }, INT_RESULT},
      {"getServoModeSelect", {}, [](M& m) { return json(m.getServoModeSelect()); }, INT_RESULT},
      {"servoJoint", {{"q", DV}, {"a", D}, {"v", D}, {"t", D}, {"lookahead_time", D}, {"gain", D}},
       [](M& m) { return json(m.servoJoint(dv(0), d(1), d(2), d(3), d(4), d(5))); }, INT_RESULT},
      {"servoCartesian", {{"pose", DV}, {"a", D}, {"v", D}, {"t", D}, {"lookahead_time", D}, {"gain", D}},
       [](M& m) { return json(m.servoCartesian(dv(0), d(1), d(2), d(3), d(4), d(5))); }, INT_RESULT},
      {"servoJointWithAxes",
       {{"q", DV}, {"extq", DV}, {"a", D}, {"v", D}, {"t", D}, {"lookahead_time", D}, {"gain", D}},
       [](M& m) { return json(m.servoJointWithAxes(dv(0), dv(1), d(2), d(3), d(4), d(5), d(6))); }, INT_RESULT},
      {"servoCartesianWithAxes",
       {{"pose", DV}, {"extq", DV}, {"a", D}, {"v", D}, {"t", D}, {"lookahead_time", D}, {"gain", D}},
       [](M& m) { return json(m.servoCartesianWithAxes(dv(0), dv(1), d(2), d(3), d(4), d(5), d(6))); }, INT_RESULT},
      {"servoJointWithAxisGroup",
       {{"q", DV}, {"a", D}, {"v", D}, {"t", D}, {"lookahead_time", D}, {"gain", D}, {"group_name", S}, {"extq", DV}},
       [](M& m) { return json(m.servoJointWithAxisGroup(dv(0), d(1), d(2), d(3), d(4), d(5), s(6), dv(7))); },
       INT_RESULT},
      {"servoCartesianWithAxisGroup",
       {{"pose", DV}, {"a", D}, {"v", D}, {"t", D}, {"lookahead_time", D}, {"gain", D}, {"group_name", S},
        {"extq", DV}},
       [](M& m) { return json(m.servoCartesianWithAxisGroup(dv(0), d(1), d(2), d(3), d(4), d(5), s(6), dv(7))); },
       INT_RESULT},

      // Speed motions
      {"speedJoint", {{"qd", DV}, {"a", D}, {"t", D}},
       [](M& m) { return json(m.speedJoint(dv(0), d(1), d(2))); }, INT_RESULT},
      {"speedLine", {{"xd", DV}, {"a", D}, {"t", D}},
       [](M& m) { return json(m.speedLine(dv(0), d(1), d(2))); }, INT_RESULT},
      {"resumeSpeedJoint", {{"qd", DV}, {"a", D}, {"t", D}},
       [](M& m) { return json(m.resumeSpeedJoint(dv(0), d(1), d(2))); }, INT_RESULT},
      {"resumeSpeedLine", {{"xd", DV}, {"a", D}, {"t", D}},
       [](M& m) { return json(m.resumeSpeedLine(dv(0), d(1), d(2))); }, INT_RESULT},

      // Tracking and following
      {"trackJoint", {{"q", DV}, {"t", D}, {"smooth_scale", D}, {"delay_sacle", D}},
       [](M& m) { return json(m.trackJoint(dv(0), d(1), d(2), d(3))); }, INT_RESULT},
      {"trackCartesian", {{"pose", DV}, {"t", D}, {"smooth_scale", D}, {"delay_sacle", D}},
       [](M& m) { return json(m.trackCartesian(dv(0), d(1), d(2), d(3))); }, INT_RESULT},
      {"followJoint", {{"q", DV}}, [](M& m) { return json(m.followJoint(dv(0))); }, INT_RESULT},
      {"followLine", {{"pose", DV}}, [](M& m) { return json(m.followLine(dv(0))); }, INT_RESULT},

      // Start and stop
      {"startMove", {}, [](M& m) { return json(m.startMove()); }, INT_RESULT},
      {"stopJoint", {{"acc", D}}, [](M& m) { return json(m.stopJoint(d(0))); }, INT_RESULT},
      {"stopLine", {{"acc", D}, {"acc_rot", D}}, [](M& m) { return json(m.stopLine(d(0), d(1))); }, INT_RESULT},
      {"resumeStopJoint", {{"acc", D}}, [](M& m) { return json(m.resumeStopJoint(d(0))); }, INT_RESULT},
      {"resumeStopLine", {{"acc", D}, {"acc_rot", D}},
       [](M& m) { return json(m.resumeStopLine(d(0), d(1))); }, INT_RESULT},
      {"stopMove", {{"quick", B}, {"all_tasks", B}}, [](M& m) { return json(m.stopMove(b(0), b(1))); }, INT_RESULT},

      // Weaving
      {"weaveStart", {{"params", S}}, [](M& m) { return json(m.weaveStart(s(0))); }, INT_RESULT},
      {"weaveUpdateParameters", {{"params", S}},
       [](M& m) { return json(m.weaveUpdateParameters(s(0))); }, INT_RESULT},
      {"weaveEnd", {}, [](M& m) { return json(m.weaveEnd()); }, INT_RESULT},

      // Motion queue, progress and blending
      {"getQueueSize", {}, [](M& m) { return json(m.getQueueSize()); }, INT_RESULT},
      {"getTrajectoryQueueSize", {}, [](M& m) { return json(m.getTrajectoryQueueSize()); }, INT_RESULT},
      {"getExecId", {}, [](M& m) { return json(m.getExecId()); }, INT_RESULT},
      {"getProgress", {}, [](M& m) { return json(m.getProgress()); }, DOUBLE_RESULT},
      {"getMotionLeftTime", {{"id", I}}, [](M& m) { return json(m.getMotionLeftTime(i(0))); }, DOUBLE_RESULT},
      {"getDuration", {{"id", I}}, [](M& m) { return json(m.getDuration(i(0))); }, DOUBLE_RESULT},
      {"isBlending", {}, [](M& m) { return json(m.isBlending()); }, BOOL_RESULT},

      // Pause and resume
      {"getResumeMode", {}, [](M& m) { return json(m.getResumeMode()); }, INT_RESULT},
      {"getPauseJointPositions", {}, [](M& m) { return json(m.getPauseJointPositions()); },
       json::array({1, 2.5, -3}), json::array({1.0, 2.5, -3.0}), kSixZeros},

      // Speed fraction and eqradius
      {"setSpeedFraction", {{"fraction", D}}, [](M& m) { return json(m.setSpeedFraction(d(0))); }, INT_RESULT},
      {"getSpeedFraction", {}, [](M& m) { return json(m.getSpeedFraction()); }, DOUBLE_RESULT},
      {"speedFractionCritical", {{"enable", B}},
       [](M& m) { return json(m.speedFractionCritical(b(0))); }, INT_RESULT},
      {"isSpeedFractionCritical", {}, [](M& m) { return json(m.isSpeedFractionCritical()); }, BOOL_RESULT},
      {"setEqradius", {{"eqradius", D}}, [](M& m) { return json(m.setEqradius(d(0))); }, INT_RESULT},
      {"getEqradius", {}, [](M& m) { return json(m.getEqradius()); }, DOUBLE_RESULT},

      // Path end, store and restore, future path points
      {"setEndPath", {}, [](M& m) { return json(m.setEndPath()); }, INT_RESULT},
      {"clearPath", {}, [](M& m) { return json(m.clearPath()); }, INT_RESULT},
      {"storePath", {{"keep_sync", B}}, [](M& m) { return json(m.storePath(b(0))); }, INT_RESULT},
      {"restoPath", {}, [](M& m) { return json(m.restoPath()); }, INT_RESULT},
      {"setFuturePointSamplePeriod", {{"sample_time", D}},
       [](M& m) { return json(m.setFuturePointSamplePeriod(d(0))); }, INT_RESULT},
      {"getFuturePathPointsJoint", {}, [](M& m) { return json(m.getFuturePathPointsJoint()); },
       json::array({json::array({1, 2.5}), json::array({3})}), json::array({json::array({1.0, 2.5}), json::array({3.0})}),
       json(std::vector<json>(6, kSixZeros))},

      // Work-object hold
      {"setWorkObjectHold", {{"module_name", S}, {"mounting_pose", DV}},
       [](M& m) { return json(m.setWorkObjectHold(s(0), dv(1))); }, INT_RESULT},
      {"getWorkObjectHold", {}, [](M& m) { return json(m.getWorkObjectHold()); },
       json::array({"fixture", json::array({1, 2.5, 3, 0, 0, -1})}),
       json::array({"fixture", json::array({1.0, 2.5, 3.0, 0.0, 0.0, -1.0})}), json::array({"str", kSixZeros})},

      // Path buffers
      {"pathBufferAlloc", {{"name", S}, {"type", I}, {"size", I}},
       [](M& m) { return json(m.pathBufferAlloc(s(0), i(1), i(2))); }, INT_RESULT},
      {"pathBufferAppend", {{"name", S}, {"waypoints", DM}},
       [](M& m) { return json(m.pathBufferAppend(s(0), dm(1))); }, INT_RESULT},
      {"pathBufferEval", {{"name", S}, {"a", DV}, {"v", DV}, {"t", D}},
       [](M& m) { return json(m.pathBufferEval(s(0), dv(1), dv(2), d(3))); }, INT_RESULT},
      {"pathBufferFilter", {{"name", S}, {"order", I}, {"fd", D}, {"fs", D}},
       [](M& m) { return json(m.pathBufferFilter(s(0), i(1), d(2), d(3))); }, INT_RESULT},
      {"pathBufferValid", {{"name", S}}, [](M& m) { return json(m.pathBufferValid(s(0))); }, BOOL_RESULT},
      {"pathBufferFree", {{"name", S}}, [](M& m) { return json(m.pathBufferFree(s(0))); }, INT_RESULT},
      {"pathBufferList", {}, [](M& m) { return json(m.pathBufferList()); }, json::array({"a", "b"}),
       json::array({"a", "b"}), json(std::vector<std::string>(6, "\"str\""))},
      {"movePathBuffer", {{"name", S}}, [](M& m) { return json(m.movePathBuffer(s(0))); }, INT_RESULT},

      // Joint and path offsets
      {"jointOffsetEnable", {}, [](M& m) { return json(m.jointOffsetEnable()); }, INT_RESULT},
      {"jointOffsetDisable", {}, [](M& m) { return json(m.jointOffsetDisable()); }, INT_RESULT},
      {"jointOffsetSet", {{"offset", DV}, {"type", I}},
       [](M& m) { return json(m.jointOffsetSet(dv(0), i(1))); }, INT_RESULT},
      {"pathOffsetEnable", {}, [](M& m) { return json(m.pathOffsetEnable()); }, INT_RESULT},
      {"pathOffsetDisable", {}, [](M& m) { return json(m.pathOffsetDisable()); }, INT_RESULT},
      {"pathOffsetSet", {{"offset", DV}, {"type", I}},
       [](M& m) { return json(m.pathOffsetSet(dv(0), i(1))); }, INT_RESULT},
      {"pathOffsetSupv", {{"min", DV}, {"max", DV}, {"strategy", I}},
       [](M& m) { return json(m.pathOffsetSupv(dv(0), dv(1), i(2))); }, INT_RESULT},
      {"pathOffsetLimits", {{"v", D}, {"a", D}}, [](M& m) { return json(m.pathOffsetLimits(d(0), d(1))); }, INT_RESULT},
      {"pathOffsetCoordinate", {{"ref_coord", I}},
       [](M& m) { return json(m.pathOffsetCoordinate(i(0))); }, INT_RESULT},

      // Conveyor setup
      {"setConveyorTrackEncoder", {{"encoder_id", I}, {"tick_per_meter", I}},
       [](M& m) { return json(m.setConveyorTrackEncoder(i(0), i(1))); }, INT_RESULT},
      {"setConveyorTrackStartWindow", {{"encoder_id", I}, {"window_min", D}, {"window_max", D}},
       [](M& m) { return json(m.setConveyorTrackStartWindow(i(0), d(1), d(2))); }, INT_RESULT},
      {"setConveyorTrackSensorOffset", {{"encoder_id", I}, {"offset", D}},
       [](M& m) { return json(m.setConveyorTrackSensorOffset(i(0), d(1))); }, INT_RESULT},
      {"setConveyorTrackSyncSeparation", {{"encoder_id", I}, {"distance", D}, {"time", D}},
       [](M& m) { return json(m.setConveyorTrackSyncSeparation(i(0), d(1), d(2))); }, INT_RESULT},
      {"setConveyorTrackCompensate", {{"encoder_id", I}, {"comp", D}},
       [](M& m) { return json(m.setConveyorTrackCompensate(i(0), d(1))); }, INT_RESULT},
      {"setConveyorTrackLimit", {{"encoder_id", I}, {"limit", D}},
       [](M& m) { return json(m.setConveyorTrackLimit(i(0), d(1))); }, INT_RESULT},

      // Conveyor items and tracking
      {"conveyorTrackCreatItem", {{"encoder_id", I}, {"item_id", I}, {"offset", DV}},
       [](M& m) { return json(m.conveyorTrackCreatItem(i(0), i(1), dv(2))); }, INT_RESULT},
      {"conveyorTrackClearItems", {{"encoder_id", I}},
       [](M& m) { return json(m.conveyorTrackClearItems(i(0))); }, INT_RESULT},
      {"getConveyorTrackNextItem", {{"encoder_id", I}},
       [](M& m) { return json(m.getConveyorTrackNextItem(i(0))); }, INT_RESULT},
      {"getConveyorTrackQueue", {{"encoder_id", I}}, [](M& m) { return json(m.getConveyorTrackQueue(i(0))); },
       json::array({4, 5, -6}), json::array({4, 5, -6}), json::array({0, 0, 0, 0, 0, 0})},
      {"hasItemOnConveyorToTrack", {{"encoder_id", I}},
       [](M& m) { return json(m.hasItemOnConveyorToTrack(i(0))); }, BOOL_RESULT},
      {"conveyorTrackCircle", {{"encoder_id", I}, {"center", DV}, {"rotate_tool", B}},
       [](M& m) { return json(m.conveyorTrackCircle(i(0), dv(1), b(2))); }, INT_RESULT},
      {"conveyorTrackLine", {{"encoder_id", I}, {"direction", DV}},
       [](M& m) { return json(m.conveyorTrackLine(i(0), dv(1))); }, INT_RESULT},
      {"conveyorTrackSwitch", {{"encoder_id", I}},
       [](M& m) { return json(m.conveyorTrackSwitch(i(0))); }, BOOL_RESULT},
      {"conveyorTrackStop", {{"encoder_id", I}, {"a", D}},
       [](M& m) { return json(m.conveyorTrackStop(i(0), d(1))); }, INT_RESULT},
      {"isConveyorTrackSync", {{"encoder_id", I}},
       [](M& m) { return json(m.isConveyorTrackSync(i(0))); }, BOOL_RESULT},
      {"isConveyorTrackExceed", {{"encoder_id", I}},
       [](M& m) { return json(m.isConveyorTrackExceed(i(0))); }, BOOL_RESULT},

      // Motion tuning
      {"setTcpMaxLinearVelocity", {{"v", D}}, [](M& m) { return json(m.setTcpMaxLinearVelocity(d(0))); }, INT_RESULT},
      {"getTcpMaxLinearVelocity", {}, [](M& m) { return json(m.getTcpMaxLinearVelocity()); }, DOUBLE_RESULT},
      {"resetTcpMaxLinearVelocity", {}, [](M& m) { return json(m.resetTcpMaxLinearVelocity()); }, INT_RESULT},
      {"isSupportedTimeOptimal", {}, [](M& m) { return json(m.isSupportedTimeOptimal()); }, BOOL_RESULT},
      {"setTimeOptimalEnable", {{"enable", B}}, [](M& m) { return json(m.setTimeOptimalEnable(b(0))); }, INT_RESULT},
      {"isTimeOptimalEnabled", {}, [](M& m) { return json(m.isTimeOptimalEnabled()); }, BOOL_RESULT},
      {"setLookAheadSize", {{"size", I}}, [](M& m) { return json(m.setLookAheadSize(i(0))); }, INT_RESULT},
      {"getLookAheadSize", {}, [](M& m) { return json(m.getLookAheadSize()); }, INT_RESULT},
      {"enableJointSoftServo", {{"stiffness", DV}},
       [](M& m) { return json(m.enableJointSoftServo(dv(0))); }, INT_RESULT},
      {"disableJointSoftServo", {}, [](M& m) { return json(m.disableJointSoftServo()); }, INT_RESULT},
      {"isJointSoftServoEnabled", {}, [](M& m) { return json(m.isJointSoftServoEnabled()); }, BOOL_RESULT},
      {"enableVibrationSuppress", {{"omega", DV}, {"zeta", DV}, {"level", I}},
       [](M& m) { return json(m.enableVibrationSuppress(dv(0), dv(1), i(2))); }, INT_RESULT},
      {"disbaleVibrationSuppress", {}, [](M& m) { return json(m.disbaleVibrationSuppress()); }, INT_RESULT},
      {"setCirclePathMode", {{"mode", I}}, [](M& m) { return json(m.setCirclePathMode(i(0))); }, INT_RESULT},
  };
}
#undef INT_RESULT
#undef BOOL_RESULT
#undef DOUBLE_RESULT

// Its rows must name every method the header declares (remote_method_list_test).
const contract::Listed kListed("MotionControl", motionCases);

// Runs every row against MotionControlImpl, reached through RobotInterface::getMotionControl, so
// each method is checked on the robot's interface object.
TEST(MotionControlContract, EveryMethod) {
  // A separate table from the one kListed builds, held for the whole run.
  const auto cases = motionCases();
  // Every remote name gets the prefix "robot1.MotionControl.", so the row "moveJoint" is checked
  // as robot1.MotionControl.moveJoint.
  runOnRobot<MotionControl, common_interface::MotionControlImpl>(&common_interface::RobotInterface::getMotionControl,
                                                                 "robot1.MotionControl.", cases);
}

}  // namespace
}  // namespace zarn::test::motion_control_contract_test
