// The client-side move profile, local parameters and the calls without a controller side.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "legacy/service_impl.h"
#include "zarn/legacy/service_interface.h"

namespace {

using namespace kivo_robot_namespace;

// Pairs a setter and a getter for one limit so that a single loop can test each kind. max is the
// largest value the setter accepts, in the units it takes. label is the text the refusal message
// is expected to begin with.
struct LimitCase {
  const char* name;
  std::function<int(ServiceInterface&, double)> set;
  std::function<double(ServiceInterface&)> get;
  double max;
  const char* label;  // head of the refusal message
};

// Turns a getter that writes through a reference into one that returns a value. v starts at -1, so
// a getter that writes nothing returns -1.
double getter(ServiceInterface& s, void (ServiceInterface::*get)(double&)) {
  double v = -1;
  (s.*get)(v);
  return v;
}

const double kPi = M_PI;
// Limits given in degrees (per second, per second squared) are kept in radians.
double degrees(double value) { return value * kPi / 180.0; }

// Joint limits are set as six values at once. Their rows put the tested value in one slot, index 2
// for acceleration and 5 for velocity, and fill the other slots with 1, which is below every joint
// limit here. The line velocity row uses the same label, moveMaxVelc, as the joint velocity row.
const LimitCase kLimits[] = {
    {"line acc", &ServiceInterface::robotServiceSetGlobalMoveEndMaxLineAcc,
     [](ServiceInterface& s) { return getter(s, &ServiceInterface::robotServiceGetGlobalMoveEndMaxLineAcc); }, 80.01,
     "moveEndMaxLineAcc"},
    {"line velc", &ServiceInterface::robotServiceSetGlobalMoveEndMaxLineVelc,
     [](ServiceInterface& s) { return getter(s, &ServiceInterface::robotServiceGetGlobalMoveEndMaxLineVelc); }, 5.01,
     "moveMaxVelc"},
    {"angle acc", &ServiceInterface::robotServiceSetGlobalMoveEndMaxAngleAcc,
     [](ServiceInterface& s) { return getter(s, &ServiceInterface::robotServiceGetGlobalMoveEndMaxAngleAcc); },
     degrees(2000.01), "moveEndMaxAngleAcc"},
    {"angle velc", &ServiceInterface::robotServiceSetGlobalMoveEndMaxAngleVelc,
     [](ServiceInterface& s) { return getter(s, &ServiceInterface::robotServiceGetGlobalMoveEndMaxAngleVelc); },
     degrees(180.01), "moveEndMaxAngleVelc"},
    {"joint acc",
     [](ServiceInterface& s, double v) {
       JointVelcAccParam p{{1, 1, v, 1, 1, 1}};
       return s.robotServiceSetGlobalMoveJointMaxAcc(p);
     },
     [](ServiceInterface& s) {
       JointVelcAccParam p{};
       s.robotServiceGetGlobalMoveJointMaxAcc(p);
       // Reads back only the slot that the setter varied.
       return p.values[2];
     },
     degrees(9600.01), "moveMaxAcc"},
    {"joint velc",
     [](ServiceInterface& s, double v) {
       JointVelcAccParam p{{1, 1, 1, 1, 1, v}};
       return s.robotServiceSetGlobalMoveJointMaxVelc(p);
     },
     [](ServiceInterface& s) {
       JointVelcAccParam p{};
       s.robotServiceGetGlobalMoveJointMaxVelc(p);
       return p.values[5];
     },
     degrees(500.01), "moveMaxVelc"},
};

TEST(LegacyProfile, LimitsAreInclusiveAboveAndExclusiveAtZero) {
  for (const auto& c : kLimits) {
    SCOPED_TRACE(c.name);
    // Each case gets a new service, so a value stored by one row cannot change the starting value
    // of another row.
    ServiceInterface s;
    const double before = c.get(s);
    // Refused: nothing stored, the message names the value and the limit.
    for (double bad : {std::nextafter(c.max, 1e9), 0.0, -1.0, std::nan("")}) {
      testing::internal::CaptureStdout();
      EXPECT_EQ(c.set(s, bad), 10002) << bad;
      const std::string out = testing::internal::GetCapturedStdout();
      char expected[200];
      // The same "greater than" message is expected for every refused value, including zero and
      // NaN. %f prints six decimals, so degrees(9600.01) appears as 167.551783.
      std::snprintf(expected, sizeof expected, "%s %f is greater than %f!\n", c.label, bad, c.max);
      EXPECT_EQ(out, expected);
      // A refused value leaves the stored limit unchanged.
      EXPECT_EQ(c.get(s), before);
    }
    EXPECT_EQ(c.set(s, c.max), 0);
    EXPECT_EQ(c.get(s), c.max);
    // Any positive value is accepted, however small, so the lower bound excludes only zero and
    // below.
    EXPECT_EQ(c.set(s, 1e-9), 0);
    EXPECT_EQ(c.get(s), 1e-9);
  }
  // The line velocity limit prints both numbers rounded alike.
  ServiceInterface s;
  testing::internal::CaptureStdout();
  // 5.0100001 is above 5.01, but both print as 5.010000, so the message can show two equal
  // numbers.
  EXPECT_EQ(s.robotServiceSetGlobalMoveEndMaxLineVelc(5.0100001), 10002);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "moveMaxVelc 5.010000 is greater than 5.010000!\n");
  // The angle velocity limit is 180.01 degrees per second: just above pi is taken, 180.02
  // degrees is not.
  EXPECT_EQ(s.robotServiceSetGlobalMoveEndMaxAngleVelc(3.1417), 0);
  testing::internal::CaptureStdout();
  // degrees(180.02) is about 3.14194, which is above the limit of about 3.14177 that 3.1417 stayed
  // under.
  EXPECT_EQ(s.robotServiceSetGlobalMoveEndMaxAngleVelc(degrees(180.02)), 10002);
  testing::internal::GetCapturedStdout();
  double velc = 0;
  s.robotServiceGetGlobalMoveEndMaxAngleVelc(velc);
  // The refused call leaves the earlier accepted 3.1417 in place.
  EXPECT_EQ(velc, 3.1417);
}

TEST(LegacyProfile, JointLimitsStoreAllOrNothing) {
  ServiceInterface s;
  JointVelcAccParam before{}, after{};
  s.robotServiceGetGlobalMoveJointMaxAcc(before);
  testing::internal::CaptureStdout();
  // Slot 3 holds 500, which is also above 167.55, yet only one line is printed and it names slot
  // 2's zero. Only the first bad slot is reported, and the whole set is refused.
  EXPECT_EQ(s.robotServiceSetGlobalMoveJointMaxAcc({{1, 2, 0, 500, 5, 6}}), 10002);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "moveMaxAcc 0.000000 is greater than 167.551783!\n");
  s.robotServiceGetGlobalMoveJointMaxAcc(after);
  // Comparing the raw bytes shows that no slot was stored, not even the valid first two.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST(LegacyProfile, RatiosBlendRadiusAndArrivalAhead) {
  ServiceInterface s;
  double r = 0;
  // The inputs -3, 0 and NaN all read back as 1.0. The 0.0 row follows the 0.25 row, so a refused
  // ratio becomes 1 rather than keeping the previous value. The linear and angular ratios follow
  // the same rule.
  for (auto [in, out] : {std::pair{1.0, 1.0}, {-3.0, 1.0}, {0.25, 0.25}, {0.0, 1.0}, {std::nan(""), 1.0}}) {
    s.robotServiceSetJerkAccRatio(in);
    s.robotServiceGetJerkAccRatio(r);
    EXPECT_EQ(r, out) << in;
    s.robotServiceSetAngleJerkAccRatio(in);
    s.robotServiceGetAngleJerkAccRatio(r);
    EXPECT_EQ(r, out) << in;
  }

  testing::internal::CaptureStdout();
  // Accepted radii run from 0.001 to 1.0 inclusive. Values below or above that range, and NaN, are
  // each refused with 10018 and one message.
  EXPECT_EQ(s.robotServiceSetGlobalBlendRadius(0.0005f), 10018);
  EXPECT_EQ(s.robotServiceSetGlobalBlendRadius(std::nanf("")), 10018);
  EXPECT_EQ(s.robotServiceSetGlobalBlendRadius(1.0001f), 10018);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Blend Radius is out of range!\nBlend Radius is out of range!\nBlend Radius is out of range!\n");
  // The radius starts at zero, and the three refusals left it there.
  EXPECT_EQ(s.robotServiceGetGlobalBlendRadius(), 0.0f);
  EXPECT_EQ(s.robotServiceSetGlobalBlendRadius(0.001f), 0);
  EXPECT_EQ(s.robotServiceSetGlobalBlendRadius(1.0f), 0);
  // The arrival-ahead blend-distance mode writes its distance into the global blend radius,
  // replacing the 1.0 set just before.
  EXPECT_EQ(s.robotServiceSetArrivalAheadBlendDistanceMode(0.02), 0);
  EXPECT_EQ(s.robotServiceGetGlobalBlendRadius(), 0.02f);

  // ServiceAccess exposes the service's internal state, so the test can read fields that have no
  // getter.
  auto& d = kivo_robot_namespace::ServiceAccess::of(s);
  EXPECT_EQ(s.robotServiceSetArrivalAheadTimeMode(0.5), 0);
  EXPECT_EQ(d.arrivalAheadMode, 0);  // time mode does not switch the mode on
  EXPECT_EQ(s.robotServiceSetArrivalAheadDistanceMode(0.1), 0);
  EXPECT_EQ(d.arrivalAheadMode, 1);
  // Turning arrival-ahead off sets the mode back to 0 after distance mode had set it to 1.
  EXPECT_EQ(s.robotServiceSetNoArrivalAhead(), 0);
  EXPECT_EQ(d.arrivalAheadMode, 0);
}

TEST(LegacyProfile, InitResetsWhatItOwnsOnly) {
  ServiceInterface s;
  auto& d = kivo_robot_namespace::ServiceAccess::of(s);
  s.robotServiceSetGlobalMoveEndMaxAngleAcc(2.0);
  s.robotServiceSetGlobalMoveEndMaxLineAcc(9.0);
  s.robotServiceSetGlobalBlendRadius(0.5f);
  s.robotServiceSetGlobalCircularLoopTimes(4);
  s.robotServiceAddGlobalWayPoint(wayPoint_S{});
  CoordCalibrateByJointAngleAndTool frame{};
  frame.frameKind = 2;
  frame.calibrationMethod = 5;
  // The profile limits, blend radius, loop count, waypoint list and relative-move settings are
  // changed first. The checks after the init then show which of them it resets.
  s.robotServiceSetMoveRelativeParam(MoveRelative{1, {1, 2, 3}, {1, 0, 0, 0}}, frame);

  EXPECT_EQ(s.robotServiceInitGlobalMoveProfile(), 0);
  double v = 0;
  s.robotServiceGetGlobalMoveEndMaxLineAcc(v);
  // The init sets line acceleration to 3.0, replacing the 9.0 set above.
  EXPECT_EQ(v, 3.0);
  s.robotServiceGetGlobalMoveEndMaxAngleAcc(v);
  EXPECT_EQ(v, 2.0);
  JointVelcAccParam j{};
  s.robotServiceGetGlobalMoveJointMaxVelc(j);
  EXPECT_EQ(j.values[3], 25.0);
  EXPECT_EQ(s.robotServiceGetGlobalBlendRadius(), 0.0f);
  EXPECT_EQ(s.robotServiceGetGlobalCircularLoopTimes(), 0);
  // The list starts with three entries, so finding it empty shows that the getter replaces the
  // caller's contents rather than appending to them.
  std::vector<wayPoint_S> list(3);
  s.robotServiceGetGlobalWayPointVector(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(d.relativeMove.enable, 0);
  // The init clears the frame kind of the relative-move frame but not its calibration method.
  EXPECT_EQ(d.relativeFrame.frameKind, 0);
  EXPECT_EQ(d.relativeFrame.calibrationMethod, 5);  // left as it was
}

TEST(LegacyProfile, RecordsKeptLocally) {
  ServiceInterface s;
  RobotBaseParameters base{};
  base.data[1135] = 9;
  // The set returns 30000, yet the getter below returns the stored record. The record is kept
  // locally whatever code the set returns.
  EXPECT_EQ(s.robotServiceSetRobotBaseParameters(base), 30000);
  RobotBaseParameters back{};
  EXPECT_EQ(s.robotServiceGetRobotBaseParameters(back), 0);
  EXPECT_EQ(back.data[1135], 9);

  RobotRecongnitionParam rec{};
  rec.data[257] = 4;
  EXPECT_EQ(s.robotServiceSetRobotRecognitionParam(rec), 0);
  RobotRecongnitionParam rec2{};
  // The recognition record reads back with the argument 1, the only argument this test uses.
  EXPECT_EQ(s.robotServiceGetRobotRecognitionParam(1, rec2), 0);
  EXPECT_EQ(rec2.data[257], 4);

  bool flag = true;
  // The joint-6 rotate-360 flag starts false.
  EXPECT_EQ(s.robotServiceGetJoint6Rotate360EnableFlag(flag), 0);
  EXPECT_FALSE(flag);
  JointRangeOfMotion range{};
  range.enable = true;
  range.ranges[5] = {-180.0, 180.0};
  // A range of -180 to 180 on joint 6 (index 5) turns the rotate-360 flag on, even though the set
  // returns 10001.
  EXPECT_EQ(s.robotServiceSetJointRangeOfMotion(range), 10001);
  EXPECT_EQ(s.robotServiceGetJoint6Rotate360EnableFlag(flag), 0);
  EXPECT_TRUE(flag);
  JointRangeOfMotion out{};
  out.enable = true;
  // The getter fills in the ranges but does not write enable, so the true preset here survives.
  EXPECT_EQ(s.robotServiceGetJointRangeOfMotion(out), 0);
  EXPECT_TRUE(out.enable);  // not written
  EXPECT_EQ(out.ranges[5].maxValue, 180.0);
}

TEST(LegacyProfile, UnsupportedAndIgnoredCalls) {
  ServiceInterface s;
  double a = 5, b = 6;
  int encoder = 3;
  std::vector<wayPoint_S> list(2);
  // Every call in this group returns 30000 and must leave each output argument as the caller set
  // it.
  EXPECT_EQ(s.robotServiceSetForceControlMass(nullptr), 30000);
  ToolInEndDesc tool{};
  wayPoint_S waypoint{};
  EXPECT_EQ(s.morvelRoadPointHandle(nullptr, nullptr, tool, waypoint), 30000);
  EXPECT_EQ(s.robotServiceGetForceControlModeExploreForceParam(a, b), 30000);
  EXPECT_EQ(s.robotServiceGetConveyorEncoderVal(encoder), 30000);
  EXPECT_EQ(s.parseFileAsRoadpointCollection(nullptr, PositionOrientationNone, nullptr, ToolInEndDesc{}, list), 30000);
  EXPECT_EQ(s.robotServiceSetJointParam_CurrentIP(1, 2), 30000);
  RobotSafetyConfig config{};
  config.valueA = 11;
  EXPECT_EQ(s.robotServiceGetRobotSafetyConfig(config), 30000);
  // Unary plus promotes the field to an integer, so gtest compares and prints it as a number.
  EXPECT_EQ(+config.valueA, 11u);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(encoder, 3);
  EXPECT_EQ(list.size(), 2u);

  std::string name = "keep";
  // The calls from here on return 0 without changing their outputs, except that the MAC
  // communication status reads back true.
  EXPECT_EQ(s.robotServiceGetRobotEthernetDeviceName(name), 0);
  EXPECT_EQ(name, "keep");
  EXPECT_EQ(s.robotServiceEnterRobotReduceMode(), 0);
  EXPECT_EQ(s.robotServiceSetRobotOrpeError(nullptr, 3), 0);
  bool mac = false;
  EXPECT_EQ(s.robotServiceGetMacCommunicationStatus(mac), 0);
  EXPECT_TRUE(mac);
}

TEST(LegacyService, MethodsThatNeedARobotReturn10004BeforeLogin) {
  ServiceInterface s;
  double q[6] = {};
  wayPoint_S w{};
  MoveProfile_t profile{};
  CoordCalibrateByJointAngleAndTool frame{};
  MoveRelative rel{};
  const double axis[3] = {0, 0, 1};
  // Each of these calls returns 10004 on a service that has never logged in.
  const std::pair<const char*, std::function<int()>> calls[] = {
      {"line move", [&] { return s.robotServiceLineMove(w, false); }},
      {"joint move", [&] { return s.robotServiceJointMove(q, true); }},
      {"profile line", [&] { return s.robotServiceLineMove(profile, q, true); }},
      {"profile joint", [&] { return s.robotServiceJointMove(profile, q, true); }},
      {"relative", [&] { return s.robotMoveLineToTargetPositionByRelative(frame, rel, true); }},
      {"rotate", [&] { return s.robotServiceRotateMove(frame, axis, 1.0, false); }},
      {"follow", [&] { return s.robotServiceFollowModeJointMove(q); }},
      {"waitarrive", [&] { return s.waitarrive(); }},
      {"wait finish", [&] { return s.robotWaitMotionFinish(0); }},
      {"add waypoint", [&] { return s.robotServiceAddGlobalWayPoint(q); }},
      {"handshake", [&] { return s.robotServiceRobotHandShake(true); }},
      {"shutdown", [&] { return s.robotServiceRobotShutdown(false); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(), 10004);
  }
  // A null joint array or a null rotation axis returns -1 instead, even before login.
  EXPECT_EQ(s.robotServiceLineMove(static_cast<double*>(nullptr), false), -1);
  EXPECT_EQ(s.robotServiceRotateMove(frame, nullptr, 1.0, false), -1);
}

TEST(LegacyService, RotationAxisMustHaveALength) {
  ServiceInterface s;
  CoordCalibrateByJointAngleAndTool frame{};
  const double zero[3] = {0, 0, 0}, nan[3] = {std::nan(""), 0, 1}, inf[3] = {1e308, 1e308, 0};
  // These calls return 10002 on a service that is not logged in, where the motion calls above
  // return 10004, so the axis check runs first. The 1e308 axis is finite, yet it is refused like
  // the zero and NaN axes.
  EXPECT_EQ(s.robotServiceRotateMove(frame, zero, M_PI, false), 10002);
  EXPECT_EQ(s.robotServiceRotateMove(frame, nan, M_PI, false), 10002);
  EXPECT_EQ(s.robotServiceRotateMove(frame, inf, M_PI, false), 10002);
}

TEST(LegacyService, RegistrationsAndPushSwitch) {
  ServiceInterface s;
  auto& d = kivo_robot_namespace::ServiceAccess::of(s);
  // The lambda captures nothing, so unary plus converts it to a plain function pointer that can be
  // compared with the stored slot.
  const auto speed = [](double, void*) {};
  EXPECT_EQ(s.robotServiceRegisterRealTimeEndSpeedCallback(speed, nullptr), 0);
  EXPECT_TRUE(d.slotsCopy().pushEnabled);
  // A null push callback keeps the stored one and switches every push off.
  EXPECT_EQ(s.robotServiceRegisterRealTimeEndSpeedCallback(nullptr, nullptr), 0);
  EXPECT_FALSE(d.slotsCopy().pushEnabled);
  EXPECT_EQ(d.slotsCopy().endSpeed, +speed);
  // Turning pushes back on needs no new registration, because the callback stored above is still
  // there.
  EXPECT_EQ(s.robotServiceSetRealTimeRoadPointPush(true), 0);
  EXPECT_TRUE(d.slotsCopy().pushEnabled);

  const auto step = [](int, void*) {};
  s.robotServiceRegisterMovepStepNumNotifyCallback(step, nullptr);
  // A null step callback keeps the previous one stored, while a null event callback clears its
  // slot, as checked below.
  s.robotServiceRegisterMovepStepNumNotifyCallback(nullptr, nullptr);
  EXPECT_EQ(d.slotsCopy().movepStep, +step);
  const auto event = [](const RobotEventInfo*, void*) {};
  s.robotServiceRegisterRobotEventInfoCallback(event, nullptr);
  s.robotServiceRegisterRobotEventInfoCallback(nullptr, nullptr);
  EXPECT_EQ(d.slotsCopy().robotEvent, nullptr);
  // Only the log callback refuses null, returning 10002.
  EXPECT_EQ(s.robotServiceRegisterLogPrintCallback(nullptr, nullptr), 10002);
}

}  // namespace
