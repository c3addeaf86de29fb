// Values a hurried caller passes to the C functions: NaN and infinities in every floating
// argument the controller or a computation receives, and enum or level arguments outside
// their legacy enums. Each is refused before anything reaches the controller.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "c_api_support.h"
#include "legacy/c_registry.h"
#include "zarn/legacy/rs_api.h"

namespace zarn::test {
namespace {

using c_api::registry;

// Every record a call below may take, with values that are valid on their own.
struct Args {
  Args() {
    // The twelve values form two identical six-joint rows for the calls given a count of 2,
    // because i % 6 repeats the pattern: q[7] = 0.1 * (7 % 6 + 1) = 0.2, which equals q[1].
    for (int i = 0; i < 12; ++i) q[i] = 0.1 * (i % 6 + 1);
    // Orientations start as the unit quaternion w = 1 rather than the all-zero value the braces
    // leave.
    wp.orientation = {1, 0, 0, 0};
    for (int i = 0; i < 6; ++i) wp.jointAngles[i] = q[i];
    profile.relativeMove.orientation = {1, 0, 0, 0};
    profile.tool.orientation = {1, 0, 0, 0};
    // Every joint and end limit is 1.0, so the profile is valid before any single field is made
    // non-finite.
    for (int i = 0; i < 6; ++i) profile.jointMaxAcc[i] = profile.jointMaxVelc[i] = 1.0;
    profile.endMaxLineAcc = profile.endMaxLineVelc = 1.0;
    profile.blendRadius = 0.01;
    for (double& v : jv.values) v = 1.0;
    // The user frame is kind 2 with calibration method 1; rows that take it read its calibration
    // joints and tool.
    userFrame.frameKind = 2;
    userFrame.calibrationMethod = 1;
    // One position point and one orientation point are enough for rs_tool_calibration to run.
    calibration.positionPointCount = calibration.orientationPointCount = 1;
    // This copies wp only after its joint angles were set above, so both points carry the valid
    // joints.
    calibration.positionPoints[0] = calibration.orientationPoints[0] = wp;
  }
  // Twelve values cover both the six-joint calls and the two-waypoint calls.
  double q[12];
  double axis[3] = {0, 0, 1};
  // These are output buffers for rs_user_coord_calibrate and rs_get_rotateaxis_user_to_Base; no
  // row puts a slot in them.
  double out3[3] = {}, out9[9] = {}, out3b[3] = {};
  // `pos` is the input position; its x also serves as the single scalar argument of several rows.
  // `posOut` only receives results.
  Pos pos{0.4, 0.0, 0.5}, posOut{};
  Ori ori{1, 0, 0, 0}, oriOut{};
  Rpy rpy{0.1, 0.2, 0.3};
  ToolInEndDesc tool{{0, 0, 0.1}, {1, 0, 0, 0}};
  wayPoint_S wp{}, wpOut{};
  CoordCalibrateByJointAngleAndTool baseFrame{};  // kind 0: the base frame
  CoordCalibrateByJointAngleAndTool userFrame{};  // kind 2: three calibration points
  // The offset is float, so its slots use Slot::f rather than Slot::d.
  MoveRelative relative{1, {0.01f, 0.0f, 0.0f}, {1, 0, 0, 0}};
  MoveProfile_t profile{};
  JointVelcAccParam jv{};
  ToolDynamicsParam dynamics{};
  // This receives rs_inverse_kin_closed_form results and is never a source of slots.
  RsIkSolutions ik{};
  RsToolCalibrationPoints calibration{};
  // This is the output of rs_robot_startup.
  int state = 0;
};

// A floating field of a record: one of the two is set.
struct Slot {
  // Exactly one of the two pointers is non-null; every add overload below fills one of them.
  double* d = nullptr;
  float* f = nullptr;
  // NaN and both infinities keep their meaning when narrowed to float, so float fields receive the
  // same three bad values.
  void set(double v) const {
    if (d) *d = v;
    else *f = static_cast<float>(v);
  }
};
using Slots = std::vector<Slot>;

// This pushes one slot per element, in array order. The order matters because the test addresses a
// field only by its index k.
void add(Slots& s, double* values, size_t n) {
  for (size_t i = 0; i < n; ++i) s.push_back({values + i, nullptr});
}
void add(Slots& s, double& v) { s.push_back({&v, nullptr}); }
// `n` values of an array.
struct Span {
  double* values;
  size_t n;
};
void add(Slots& s, Span span) { add(s, span.values, span.n); }
// A Pos adds three slots: x, y, z.
void add(Slots& s, Pos& p) { add(s, &p.x, 1), add(s, &p.y, 1), add(s, &p.z, 1); }
void add(Slots& s, Ori& o) { add(s, &o.w, 1), add(s, &o.x, 1), add(s, &o.y, 1), add(s, &o.z, 1); }
void add(Slots& s, Rpy& r) { add(s, &r.rx, 1), add(s, &r.ry, 1), add(s, &r.rz, 1); }
// A tool adds seven slots: three for position, then four for orientation.
void add(Slots& s, ToolInEndDesc& t) { add(s, t.position), add(s, t.orientation); }
// A waypoint adds 3 + 4 + 6 = 13 slots: position, orientation, then joint angles.
void add(Slots& s, wayPoint_S& w) { add(s, w.position), add(s, w.orientation), add(s, w.jointAngles, 6); }
void add(Slots& s, CoordCalibrateByJointAngleAndTool& f) {
  // Each row of calibration joints gives six slots, followed by the tool's seven.
  for (auto& joints : f.calibrationJoints) add(s, joints, 6);
  add(s, f.tool);
}
void add(Slots& s, MoveRelative& r) {
  for (float& v : r.offset) s.push_back({nullptr, &v});
  add(s, r.orientation);
}
// The profile's slots follow its fields in this fixed order; nested records expand in place
// through their own overloads.
void add(Slots& s, MoveProfile_t& p) {
  add(s, p.jointMaxAcc, 6), add(s, p.jointMaxVelc, 6), add(s, p.endMaxLineAcc), add(s, p.endMaxLineVelc);
  add(s, p.relativeMove), add(s, p.userFrame), add(s, p.blendRadius), add(s, p.tool);
}
void add(Slots& s, ToolDynamicsParam& d) {
  // The dynamics record adds ten slots: three position components, the payload, and six inertia
  // values.
  add(s, d.positionX), add(s, d.positionY), add(s, d.positionZ), add(s, d.payload), add(s, d.toolInertia.values, 6);
}
// The fold adds the records left to right. Because a fresh Args always has the same layout, index
// k names the same field in every Args built from that row.
template <typename... R>
Slots slots(R&&... records) {
  Slots s;
  (add(s, records), ...);
  return s;
}

// What the call does with valid values: computes locally (0), sends a request, or (startup)
// is not run with valid values here.
enum class Valid { Computes, Sends, NotRun };

struct FloatRow {
  const char* call;
  int refused;  // the result for a non-finite value in any of the fields
  Valid valid;
  // This is called on each fresh Args, and the slots it returns point into that Args, which `run`
  // then receives.
  std::function<Slots(Args&)> fields;
  // `run` takes the context id and the Args whose fields may have been changed, and returns the C
  // function's result.
  std::function<int(int, Args&)> run;
};

// #call stringifies the call text for SCOPED_TRACE. Both lambdas are captureless, so row
// expressions must be written in terms of their parameters `a` and `id`.
#define FROW(refused, valid, fieldsExpr, call) \
  FloatRow{#call, refused, Valid::valid, [](Args& a) { return fieldsExpr; }, [](int id, Args& a) { return call; }}
// Most rows expect LegacySendRequestError; FROW names any other result explicitly.
#define REFUSED(valid, fieldsExpr, call) FROW(LegacySendRequestError, valid, fieldsExpr, call)

// Each row pairs one C call with the fields it reads. The test tries every listed field with each
// non-finite value, and each attempt must return `refused` without a request.
std::vector<FloatRow> floatRows() {
  return {
      REFUSED(Sends, slots(Span{a.q, 6}), rs_move_joint(id, a.q, false)),
      REFUSED(Sends, slots(Span{a.q, 6}), rs_move_line(id, a.q, false)),
      REFUSED(Sends, slots(a.profile, Span{a.q, 6}), rs_move_joint_ex(id, &a.profile, a.q, false)),
      REFUSED(Sends, slots(a.profile, Span{a.q, 6}), rs_move_line_ex(id, &a.profile, a.q, false)),
      REFUSED(Sends, slots(Span{a.q, 6}), rs_follow_mode_move_joint(id, a.q)),
      REFUSED(Sends, slots(a.pos, a.tool), rs_move_joint_to(id, &a.pos, &a.tool, false)),
      REFUSED(Sends, slots(a.pos, a.tool), rs_move_line_to(id, &a.pos, &a.tool, false)),
      REFUSED(Sends, slots(a.baseFrame, a.pos.x), rs_move_rotate(id, &a.baseFrame, a.axis, a.pos.x, false)),
      FROW(LegacyParameterError, Sends, slots(Span{a.axis, 3}),
           rs_move_rotate(id, &a.baseFrame, a.axis, 0.2, false)),
      REFUSED(Sends, slots(Span{a.wp.jointAngles, 6}), rs_move_rotate_to_waypoint(id, &a.wp, false)),
      // The move profile refuses values outside its limits, NaN and infinities among them.
      FROW(LegacyParameterError, Computes, slots(Span{a.jv.values, 6}), rs_set_global_joint_maxacc(id, &a.jv)),
      FROW(LegacyParameterError, Computes, slots(Span{a.jv.values, 6}), rs_set_global_joint_maxvelc(id, &a.jv)),
      FROW(LegacyParameterError, Computes, slots(a.pos.x), rs_set_global_end_max_line_acc(id, a.pos.x)),
      FROW(LegacyParameterError, Computes, slots(a.pos.x), rs_set_global_end_max_line_velc(id, a.pos.x)),
      FROW(LegacyParameterError, Computes, slots(a.pos.x), rs_set_global_end_max_angle_acc(id, a.pos.x)),
      FROW(LegacyParameterError, Computes, slots(a.pos.x), rs_set_global_end_max_angle_velc(id, a.pos.x)),
      FROW(RS_OUT_OF_LIMITS, Computes, slots(a.profile.blendRadius), rs_set_blend_radius(id, a.profile.blendRadius)),
      FROW(LegacyMotionVariableError, Computes, slots(a.profile.blendRadius),
           rs_set_arrival_ahead_blend(id, a.profile.blendRadius)),
      REFUSED(Sends, slots(Span{a.q, 6}), rs_add_waypoint(id, a.q)),
      REFUSED(Computes, slots(a.relative, a.userFrame), rs_set_relative_offset_on_user(id, &a.relative, &a.userFrame)),
      REFUSED(Computes, slots(a.relative), rs_set_relative_offset_on_base(id, &a.relative)),
      REFUSED(Computes, slots(Span{a.q, 12}), rs_append_offline_track_waypoint(id, a.q, 2)),
      REFUSED(Computes, slots(a.userFrame), rs_set_teach_coord(id, &a.userFrame)),
      REFUSED(Sends, slots(Span{a.q, 6}), rs_set_waypoint_to_canbus(id, a.q)),
      REFUSED(Sends, slots(Span{a.q, 12}), rs_set_waypoints_to_canbus(id, a.q, 2)),
      REFUSED(Computes, slots(Span{a.q, 6}), rs_forward_kin(id, a.q, &a.wpOut)),
      REFUSED(Sends, slots(a.pos, a.ori, Span{a.q, 6}),
              rs_inverse_kin(id, a.q, &a.pos, &a.ori, &a.wpOut)),
      REFUSED(Sends, slots(a.pos, a.ori), rs_inverse_kin_closed_form(id, &a.pos, &a.ori, &a.ik)),
      REFUSED(Sends, slots(a.wp, a.baseFrame, a.pos, a.tool),
              rs_get_target_waypoint_by_position(id, &a.wp, &a.baseFrame, &a.pos, &a.tool, &a.wpOut)),
      REFUSED(Computes, slots(a.pos, a.ori, a.tool),
              rs_base_to_base_additional_tool(id, &a.pos, &a.ori, &a.tool, &a.posOut, &a.oriOut)),
      REFUSED(Computes, slots(a.pos, a.ori, a.baseFrame, a.tool),
              rs_user_to_base(id, &a.pos, &a.ori, &a.baseFrame, &a.tool, &a.posOut, &a.oriOut)),
      REFUSED(Computes, slots(a.pos, a.ori, a.baseFrame, a.tool),
              rs_base_to_user(id, &a.pos, &a.ori, &a.baseFrame, &a.tool, &a.posOut, &a.oriOut)),
      REFUSED(Sends, slots(a.userFrame), rs_user_coord_calibrate(id, &a.userFrame, a.out3, a.out9, a.out3b)),
      REFUSED(Sends, slots(a.userFrame), rs_check_user_coord(id, &a.userFrame)),
      REFUSED(Sends,
              slots(a.calibration.positionPoints[0].position, a.calibration.positionPoints[0].orientation,
                    a.calibration.orientationPoints[0].position, a.calibration.orientationPoints[0].orientation),
              rs_tool_calibration(id, &a.calibration, &a.tool)),
      REFUSED(Computes, slots(a.ori), rs_quaternion_to_rpy(id, &a.ori, &a.rpy)),
      REFUSED(Computes, slots(a.rpy), rs_rpy_to_quaternion(id, &a.rpy, &a.oriOut)),
      REFUSED(Computes, slots(a.wp.position, a.pos.x, Span{a.wp.jointAngles, 6}, Span{a.axis, 3}),
              rs_get_rotate_target_waypiont(id, &a.wp, a.axis, a.pos.x, &a.wpOut)),
      REFUSED(Computes, slots(a.ori, Span{a.axis, 3}),
              rs_get_rotateaxis_user_to_Base(id, &a.ori, a.axis, a.out3)),
      REFUSED(NotRun, slots(a.dynamics), rs_robot_startup(id, &a.dynamics, 6, true, true, 1000, &a.state)),
      REFUSED(Sends, slots(a.tool), rs_set_tool_kinematics_param(id, &a.tool)),
      REFUSED(Sends, slots(a.tool), rs_set_tool_end_param(id, &a.tool)),
      REFUSED(Sends, slots(a.dynamics), rs_set_tool_dynamics_param(id, &a.dynamics)),
      REFUSED(Sends, slots(a.pos.x), rs_set_board_io_status_by_addr(id, 5, 0, a.pos.x)),
      REFUSED(Sends, slots(a.pos.x), rs_set_board_io_status_by_addr(id, 7, 0, a.pos.x)),
      REFUSED(Sends, slots(a.pos.x), rs_set_board_io_status_by_name(id, 5, "U_DO_00", a.pos.x)),
      REFUSED(Sends, slots(a.pos.x), rs_set_board_io_status_by_name(id, 7, "VO0", a.pos.x)),
      REFUSED(Computes, slots(a.userFrame), rs_set_user_coord(id, &a.userFrame)),
  };
}

class CApiValues : public CApiContextTest {
 protected:
  // This reaches the service's internal state for this context through the registry, so tests can
  // inspect what a call kept: teachFrame, relativeMove and offlineTrack.
  ServiceInterface::Impl& impl() { return ServiceAccess::of(registry().find(id)->service); }
  // This is the running request count; comparing it before and after a call shows whether anything
  // was sent.
  size_t sent() const { return ctl.rpc->requestCount(); }
};

// Every field is tried with each of these three values in turn.
const double kNonFinite[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};

TEST_F(CApiValues, NonFiniteNumbersAreRefusedBeforeAnythingIsSent) {
  // Refusals may log, so both streams are captured for the loop and discarded at the end.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (const auto& row : floatRows()) {
    SCOPED_TRACE(row.call);
    // The startup row (NotRun) is not called with valid values; only its refusals are checked.
    if (row.valid != Valid::NotRun) {
      // With valid values the call does its work: the refusals below are the values' doing.
      Args a;
      const size_t before = sent();
      const int rc = row.run(id, a);
      // Local computations must succeed outright. For sending calls, only the extra request
      // matters; the result depends on the controller's reply and is shown on failure.
      if (row.valid == Valid::Computes) EXPECT_EQ(rc, 0);
      else EXPECT_GT(sent(), before) << "result " << rc;
    }
    // The slot count is read from a throwaway Args; it is the same for every Args because the
    // layout is fixed.
    const size_t fieldCount = [&] {
      Args a;
      return row.fields(a).size();
    }();
    // A row with no fields would pass without testing anything.
    ASSERT_GT(fieldCount, 0u);
    for (size_t k = 0; k < fieldCount; ++k) {
      for (const double bad : kNonFinite) {
        SCOPED_TRACE("field " + std::to_string(k) + " = " + std::to_string(bad));
        // A fresh Args per attempt keeps exactly one field bad; values set in an earlier attempt
        // cannot linger.
        Args a;
        // Slot k points into this `a`, so `run` below sees the bad value.
        row.fields(a)[k].set(bad);
        const size_t before = sent();
        EXPECT_EQ(row.run(id, a), row.refused);
        // An unchanged request count shows the refusal happened before the call reached the
        // controller.
        EXPECT_EQ(sent(), before);
      }
    }
  }
  // These calls end the captures begun above; their text is discarded.
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
}

TEST_F(CApiValues, RefusedValuesAreNotKept) {
  const double nan = std::nan("");
  Args a;
  // A valid setting comes first, so the later read shows which payload was kept: here the
  // value-initialised 0.
  ASSERT_EQ(rs_set_tool_dynamics_param(id, &a.dynamics), 0);
  Args bad;
  bad.dynamics.payload = nan;
  EXPECT_EQ(rs_set_tool_dynamics_param(id, &bad.dynamics), LegacySendRequestError);
  ToolDynamicsParam kept{};
  // The sentinel 7 proves that the getter really wrote the payload.
  kept.payload = 7;
  ASSERT_EQ(rs_get_tool_dynamics_param(id, &kept), 0);
  // The kept payload is still the 0 from the valid call, not the NaN.
  EXPECT_EQ(kept.payload, 0.0);

  // `bad` is reused, so later calls carry several bad fields; each call is checked only on the
  // record it takes.
  bad.userFrame.tool.orientation.w = nan;
  EXPECT_EQ(rs_set_user_coord(id, &bad.userFrame), LegacySendRequestError);
  // No user frame may be recorded from the refused call.
  registry().withUserFrame(id, [](c_api::ContextState& c) { EXPECT_FALSE(c.userFrame.frameSet); });
  EXPECT_EQ(rs_set_teach_coord(id, &bad.userFrame), LegacySendRequestError);
  // The teach frame must not take bad.userFrame's kind 2.
  EXPECT_EQ(impl().teachFrame.frameKind, 0);
  // An infinite float offset must leave relative moves disabled.
  bad.relative.offset[1] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(rs_set_relative_offset_on_base(id, &bad.relative), LegacySendRequestError);
  EXPECT_EQ(impl().relativeMove.enable, 0);
  // q[11] is the last joint of the second waypoint when the count is 2. A NaN there must keep the
  // first, valid waypoint out of the track as well.
  bad.q[11] = nan;
  EXPECT_EQ(rs_append_offline_track_waypoint(id, bad.q, 2), LegacySendRequestError);
  EXPECT_TRUE(impl().offlineTrack.empty());

  // Outputs of a refused computation stay as they were.
  Ori out{9, 9, 9, 9};
  // With a NaN pitch, `out` must keep its sentinel w = 9.
  bad.rpy.ry = nan;
  EXPECT_EQ(rs_rpy_to_quaternion(id, &bad.rpy, &out), LegacySendRequestError);
  EXPECT_EQ(out.w, 9.0);
  wayPoint_S pose{};
  pose.position.x = 9;
  // An infinite joint makes forward kinematics refuse, and the sentinel position x = 9 must
  // survive.
  bad.q[2] = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(rs_forward_kin(id, bad.q, &pose), LegacySendRequestError);
  EXPECT_EQ(pose.position.x, 9.0);
}

TEST_F(CApiValues, NanNoLongerSwitchesADigitalOutputOn) {
  // A default reply of 0 lets the finite calls below succeed.
  ctl.rpc->setDefault("robot1.IoControl.setStandardDigitalOutput", 0);
  EXPECT_EQ(rs_set_board_io_status_by_name(id, 5, "U_DO_00", std::nan("")), LegacySendRequestError);
  // The NaN call must produce no request at all for this method.
  EXPECT_TRUE(ctl.requestsOf("robot1.IoControl.setStandardDigitalOutput").empty());
  // Finite values keep their meaning: 0 off, anything else on.
  EXPECT_EQ(rs_set_board_io_status_by_addr(id, 5, 1, -0.5), 0);
  // 0.0 switches output 2 off.
  EXPECT_EQ(rs_set_board_io_status_by_addr(id, 5, 2, 0.0), 0);
  const auto sentOut = ctl.requestsOf("robot1.IoControl.setStandardDigitalOutput");
  // Exactly two requests arrive, in call order, one for each finite call.
  ASSERT_EQ(sentOut.size(), 2u);
  EXPECT_EQ(sentOut[0].params, json({{"index", 1}, {"value", true}}));
  EXPECT_EQ(sentOut[1].params, json({{"index", 2}, {"value", false}}));
}

// ---- Enum and level arguments ----

struct EnumRow {
  const char* call;
  // Every value listed in `outside` must produce this result without sending.
  int refused;                 // the result for every value in `outside`
  std::vector<int> outside;    // values the enum does not have
  // An empty list means the row checks refusals only.
  std::vector<int> inside;     // its extreme values, which reach the controller
  std::function<int(int, int)> run;
};

#define EROW(refused, outside, inside, call) \
  EnumRow{#call, refused, outside, inside, [](int id, int v) { return call; }}
using V = std::vector<int>;

// The records are static because the EROW lambdas are captureless: they can refer to static locals
// but not to automatic ones. It also keeps the pointers valid after this function returns.
std::vector<EnumRow> enumRows() {
  static ToolDynamicsParam dynamics{};
  static int state = 0;
  static double value = 0;
  // Four entries, matching the size 4 that the board IO config row passes.
  static RobotIoDesc ios[4];
  static int count = 0;
  // rs_user_to_base: kind 2 asks the controller for the calibration points' poses.
  static CoordCalibrateByJointAngleAndTool frame = [] {
    CoordCalibrateByJointAngleAndTool f{};
    f.calibrationMethod = 1;
    f.tool.orientation.w = 1;
    return f;
  }();
  static Pos pos{0.4, 0.0, 0.5}, flange{};
  static Ori ori{1, 0, 0, 0}, flangeOri{};
  static ToolInEndDesc tool{{0, 0, 0.1}, {1, 0, 0, 0}};
  return {
      EROW(RS_OUT_OF_LIMITS, (V{-1, 3, 999, INT_MIN, INT_MAX}), (V{2}),
           (frame.frameKind = v, rs_user_to_base(id, &pos, &ori, &frame, &tool, &flange, &flangeOri))),
      EROW(RS_OUT_OF_LIMITS, (V{0, 13, -1, INT_MIN, INT_MAX}), (V{1, 6, 7, 12}), rs_teach_move_start(id, v, true)),
      EROW(RS_OUT_OF_LIMITS, (V{-7, 2, 1 << 30}), (V{0, 1}), rs_set_work_mode(id, v)),
      EROW(RS_OUT_OF_LIMITS, (V{-1, 96, INT_MAX, INT_MIN}), (V{0, 31, 35, 95}), rs_set_collision_class(id, v)),
      EROW(RS_OUT_OF_LIMITS, (V{-1, 32, INT_MAX}), (V{0, 31}), rs_set_collision_class2(id, v, 1)),
      EROW(RS_OUT_OF_LIMITS, (V{-1, 3, INT_MIN}), (V{0, 2}), rs_set_collision_class2(id, 3, v)),
      EROW(RS_OUT_OF_LIMITS, (V{-1, 4, INT_MAX}), (V{0, 3}), rs_set_tool_io_type(id, v, 1)),
      EROW(RS_OUT_OF_LIMITS, (V{-1, 3, INT_MIN}), (V{0, 2}), rs_set_tool_power_type(id, v)),
      EROW(RS_OUT_OF_LIMITS, (V{32, 255}), (V{}),
           rs_robot_startup(id, &dynamics, static_cast<uint8_t>(v), true, true, 1000, &state)),
      EROW(-1, (V{-3, 16, 42, INT_MAX}), (V{0, 41}), rs_robot_control(id, v)),
      EROW(-1, (V{0, 3, 255}), (V{1, 2}), rs_set_robot_orpe_stop(id, static_cast<uint8_t>(v))),
      EROW(LegacyNotSupported, (V{0, 4, -1, INT_MAX}), (V{}), rs_move_track(id, v, false)),
      EROW(LegacyParameterError, (V{-1, 2, 3, 8, 11}), (V{4, 7}), rs_get_board_io_status_by_addr(id, v, 0, &value)),
      EROW(LegacyParameterError, (V{-1, 2, 3, 8, 11}), (V{4}), rs_get_board_io_status_by_name(id, v, "U_DI_00", &value)),
      EROW(LegacyParameterError, (V{-1, 0, 4, 6, 9}), (V{5, 7}), rs_set_board_io_status_by_addr(id, v, 0, 1.0)),
      EROW(LegacyParameterError, (V{-1, 0, 4, 6, 9}), (V{5}), rs_set_board_io_status_by_name(id, v, "U_DO_00", 1.0)),
      EROW(LegacyParameterError, (V{-1, 2, 3, 8, 11}), (V{4, 7}), rs_get_board_io_config(id, v, ios, 4, &count)),
  };
}

// Values outside the enum must be refused without a request; values inside must cause at least one
// request.
TEST_F(CApiValues, EnumAndLevelArgumentsOutsideTheirValuesAreRefusedBeforeAnythingIsSent) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (const auto& row : enumRows()) {
    SCOPED_TRACE(row.call);
    for (const int v : row.outside) {
      SCOPED_TRACE(v);
      const size_t before = sent();
      // The result must be the row's own refusal code, such as -1 for rs_robot_control or
      // LegacyNotSupported for rs_move_track.
      EXPECT_EQ(row.run(id, v), row.refused);
      EXPECT_EQ(sent(), before);
    }
    for (const int v : row.inside) {
      SCOPED_TRACE(v);
      const size_t before = sent();
      // The result is ignored here; only the fact that something was sent matters.
      row.run(id, v);
      EXPECT_GT(sent(), before);
    }
  }
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
}

TEST_F(CApiValues, WaypointCountsUpToTheBoundAreTakenAndBeyondItRefusedBeforeAnythingIsRead) {
  // 3001 waypoints of valid values: only the count is wrong.
  std::vector<double> q(6 * 3001);
  // Every six values repeat 0.1 to 0.6, the same valid joints Args uses.
  for (size_t i = 0; i < q.size(); ++i) q[i] = 0.1 * static_cast<double>(i % 6 + 1);
  const std::string servo = "robot1.MotionControl.servoJoint";
  // A default reply of 0 lets each servo request sent for the 3000-waypoint case succeed.
  ctl.rpc->setDefault(servo, 0);
  struct Row {
    const char* call;
    std::function<int(int count)> run;
    std::function<size_t()> taken;  // waypoints kept or sent so far
  };
  const Row rows[] = {
      {"rs_append_offline_track_waypoint", [&](int n) { return rs_append_offline_track_waypoint(id, q.data(), n); },
       [&] { return impl().offlineTrack.size(); }},
      // INT_MAX used to ask for a list of 240 GB before anything was checked.
      {"rs_set_waypoints_to_canbus", [&](int n) { return rs_set_waypoints_to_canbus(id, q.data(), n); },
       [&] { return ctl.requestsOf(servo).size(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    // 3001 is one past the bound; INT_MAX and the negative counts test overflow and sign.
    for (const int count : {3001, INT_MAX, -1, INT_MIN}) {
      SCOPED_TRACE(count);
      const size_t before = sent();
      EXPECT_EQ(row.run(count), RS_OUT_OF_LIMITS);
      EXPECT_EQ(sent(), before);
      // Zero waypoints kept or sent shows that no waypoint was taken before the count was refused.
      EXPECT_EQ(row.taken(), 0u);
    }
    // The bound itself: every one of 3000 waypoints is taken.
    EXPECT_EQ(row.run(3000), 0);
    EXPECT_EQ(row.taken(), 3000u);
  }
}

TEST_F(CApiValues, AFailedToolCalibrationLeavesTheCallersToolAsItWas) {
  // These values differ from anything the rows' replies could produce.
  const ToolInEndDesc mine{{9, 8, 7}, {0.5, 0.5, 0.5, 0.5}};
  // This compares every byte of the two records, so any write to the caller's tool shows.
  auto same = [](const ToolInEndDesc& a, const ToolInEndDesc& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  struct Row {
    const char* name;
    std::function<void()> setup;
    int positions;  // calibration points given
    int result;
  };
  const std::string identify = "Math.tcpOffsetIdentify";
  const json zeros = json::array({0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
  // Each row has its own cause of failure: the controller's failure code, an RPC error, and no
  // calibration point at all, which is refused before any request.
  const Row rows[] = {
      // A controller that cannot calibrate answers six zeros and its failure code.
      {"the controller's failure", [&] { ctl.rpc->reply(identify, json::array({zeros, -1})); }, 1, -1},
      {"the controller's error", [&] { ctl.rpc->replyError(identify, -32603, "internal"); }, 4,
       LegacySendRequestError},
      {"no point at all", [] {}, 0, LegacyToolCalibrationParameterError},
  };
  testing::internal::CaptureStderr();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // This queues the row's reply for the identify request before the call.
    row.setup();
    Args a;
    a.calibration.positionPointCount = row.positions;
    // Only position points are given; their number follows the row.
    a.calibration.orientationPointCount = 0;
    // Each given point is the valid waypoint wp.
    for (int k = 0; k < row.positions; ++k) a.calibration.positionPoints[k] = a.wp;
    ToolInEndDesc tool = mine;
    EXPECT_EQ(rs_tool_calibration(id, &a.calibration, &tool), row.result);
    // The caller's tool must keep every byte of `mine` after each failure.
    EXPECT_TRUE(same(tool, mine));
  }
  testing::internal::GetCapturedStderr();
  // Success writes the tool the controller identified.
  ctl.rpc->setDefault(identify, json::array({json::array({0.01, 0.02, 0.03, 0.0, 0.0, 0.0}), 0}));
  Args a;
  ToolInEndDesc tool = mine;
  // Args' own calibration, with one position point and one orientation point, is used here.
  ASSERT_EQ(rs_tool_calibration(id, &a.calibration, &tool), 0);
  EXPECT_EQ(tool.position.x, 0.01);
  // z = 0.03 shows the third answered value lands in position.z.
  EXPECT_EQ(tool.position.z, 0.03);
}

// The C functions that copy a list into the caller's array: at most the array's size is
// copied, the count written back is the number copied, and nothing past it is touched.
// (rs_parse_file_as_roadpoint_collection and rs_get_dynidentify_results copy the same way;
// the service offers neither, so they never copy anything.)
struct CopyResult {
  // -1 starts both fields so that a call which leaves them unset cannot pass.
  int rc = -1;
  int count = -1;
  // This is true only when `count` lies inside the buffer and every entry from `count` through the
  // end is unchanged.
  bool pastUntouched = false;  // every entry from `count` on, and the one after the array
};

// This byte pattern marks memory the call must not write.
constexpr unsigned char kFill = 0x5A;
template <typename T>
void fill(T& value) {
  // The record is cast to void* so that memset takes any record type.
  std::memset(static_cast<void*>(&value), kFill, sizeof value);
}
template <typename T>
bool filled(const T& value) {
  const auto* p = reinterpret_cast<const unsigned char*>(&value);
  // This is true only while every byte still holds the fill pattern.
  return std::all_of(p, p + sizeof value, [](unsigned char b) { return b == kFill; });
}

TEST_F(CApiValues, CopiedListsStopAtTheCallersArray) {
  // The board IO config of the configurable outputs: `ios` entries on the simulated controller.
  auto boardIos = [&](int max) {
    // The vector has one spare entry, and a negative size gives only that spare: max = -3 yields 1
    // entry, and the count must be 0.
    std::vector<RobotIoDesc> ios(static_cast<size_t>(std::max(max, 0)) + 1);  // + the entry after
    for (auto& e : ios) fill(e);
    CopyResult r;
    r.rc = rs_get_board_io_config(id, IoConfigurableOutput, ios.data(), max, &r.count);
    // The count must be a valid index, and every entry from it on, including the spare, must be
    // untouched.
    r.pastUntouched = r.count >= 0 && static_cast<size_t>(r.count) < ios.size() &&
                      std::all_of(ios.begin() + r.count, ios.end(), [](const RobotIoDesc& e) { return filled(e); });
    return r;
  };
  // The inverse kinematics solutions: at most the eight entries of RsIkSolutions.
  auto ikSolutions = [&](int solutions) {
    json rows = json::array();
    // Solution k has its first joint set to 0.1 * k, so the rows differ.
    for (int k = 0; k < solutions; ++k) rows.push_back({0.1 * k, 0.2, 0.3, 0.4, 0.5, 0.6});
    ctl.rpc->reply("robot1.RobotAlgorithm.inverseToolKinematicsAll", json::array({rows, 0}));
    // `after` is declared after `ik`, so a write past the eight solutions would reach it.
    struct {
      RsIkSolutions ik;
      wayPoint_S after;
    } out;
    // Both the solutions and `after` start filled, so any write beyond `count` shows.
    fill(out);
    CopyResult r;
    const Pos p{0.4, 0.0, 0.5};
    const Ori o{1, 0, 0, 0};
    r.rc = rs_inverse_kin_closed_form(id, &p, &o, &out.ik);
    r.count = out.ik.count;
    // The count may not exceed 8, and solutions count..7 and `after` must keep the fill.
    r.pastUntouched = r.count >= 0 && r.count <= 8 && filled(out.after) &&
                      std::all_of(out.ik.solutions + r.count, out.ik.solutions + 8,
                                  [](const wayPoint_S& w) { return filled(w); });
    return r;
  };
  // A 64-entry call measures the list. The asserts need more than 4 and fewer than 64 entries so
  // that the rows below have a list to cut.
  const int ios = boardIos(64).count;
  ASSERT_GT(ios, 4);
  ASSERT_LT(ios, 64);
  struct Row {
    const char* name;
    std::function<CopyResult()> run;
    int count;
  };
  // Expected counts are capped by both sizes: an array of ios + 5 gives ios, a size of -3 gives 0,
  // and ten solutions give 8.
  const Row rows[] = {
      {"board IO config, array of 4", [&] { return boardIos(4); }, 4},
      {"board IO config, array one short", [&] { return boardIos(ios - 1); }, ios - 1},
      {"board IO config, array larger than the list", [&] { return boardIos(ios + 5); }, ios},
      {"board IO config, size 0", [&] { return boardIos(0); }, 0},
      {"board IO config, negative size", [&] { return boardIos(-3); }, 0},
      {"IK solutions, ten from the controller", [&] { return ikSolutions(10); }, 8},
      {"IK solutions, three", [&] { return ikSolutions(3); }, 3},
      {"IK solutions, none", [&] { return ikSolutions(0); }, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CopyResult r = row.run();
    // Each copy succeeds; only how much it copies differs.
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.count, row.count);
    EXPECT_TRUE(r.pastUntouched);
  }
}

TEST_F(CApiValues, TeachModeOutsideItsValuesSendsNoJog) {
  // The jog that mode 0 used to start: a zero speed with the previous kind of move.
  EXPECT_EQ(rs_teach_move_start(id, 0, true), RS_OUT_OF_LIMITS);
  EXPECT_TRUE(ctl.requestsOf("robot1.MotionControl.speedJoint").empty());
  // Neither kind of jog request may have been sent.
  EXPECT_TRUE(ctl.requestsOf("robot1.MotionControl.speedLine").empty());
}

}  // namespace
}  // namespace zarn::test
