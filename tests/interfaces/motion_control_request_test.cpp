// Byte-exact MotionControl requests where the encoding is easy to get wrong (nested records,
// ragged arrays, integers beside floats, texts holding JSON), and the work-object hold, which
// converts its reply itself.

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "rpc/json_rpc_client.h"
#include "support/client_fixture.h"
#include "zarn/common_interface/motion_control.h"

namespace zarn::test::motion_control_request_test {
namespace {

using common_interface::CircleParameters;
using common_interface::MotionControl;
using common_interface::SpiralParameters;
using Hold = std::tuple<std::string, std::vector<double>>;

// The remote name joins the robot name, the interface and the method with dots, as in
// robot1.MotionControl.moveLine.
const std::string kPrefix = "robot1.MotionControl.";

// Fixture giving each test the simulated controller sim and a logged-in client rpc from
// ClientTest.
class MotionControlRequest : public ClientTest {
 protected:
  // This member initialiser runs after the ClientTest base is constructed, so rpc is already set
  // when robot1's MotionControl is fetched.
  std::shared_ptr<MotionControl> motion = rpc->getRobotInterface("robot1")->getMotionControl();
};

// One byte-exact case: a label for the trace, the remote method without its prefix, the call to
// make, and the expected params text.
struct RequestCase {
  const char* name;
  const char* method;
  std::function<void(MotionControl&)> call;
  const char* params;  // nullptr: the request has no "params"
};

// frame and helix are left at their defaults, and the expected request still carries frame as six
// 0.0 and helix as 0.0, so defaults are sent, not omitted.
SpiralParameters spiral() {
  SpiralParameters p;  // frame defaults to six 0.0
  p.plane = 1;
  p.angle = 3.5;
  p.spiral = 0.5;
  return p;
}

// a and direction are whole doubles and go out as 1.0. loop_times is an int and goes out as 3. The
// unset blend_radius, duration, helix and spiral appear as 0.0.
CircleParameters circle() {
  CircleParameters p;
  p.pose_via = {0.1, 0.2};
  p.pose_to = {0.3};
  p.a = 1;
  p.v = 0.5;
  p.direction = 1;
  p.loop_times = 3;
  return p;
}

// Expected texts list keys in byte order whatever the C++ argument order, and every double carries
// a fraction. Long texts are split into adjacent literals, which the compiler joins. The module
// name is split right after the \xbc escape because a hex escape would otherwise swallow the
// following hex-digit letters c and k.
const RequestCase kRequests[] = {
    {"zeros travel as 0.0, keys in byte order", "moveLine",
     [](MotionControl& m) { m.moveLine({0.1, 0.2, 0.3, 0, 0, 0}, 1.5, 0.25, 0, 0); },
     R"({"a":1.5,"blend_radius":0.0,"duration":0.0,"pose":[0.1,0.2,0.3,0.0,0.0,0.0],"v":0.25})"},
    {"spiral record nested beside four floats", "moveSpiral",
     [](MotionControl& m) { m.moveSpiral(spiral(), 0, 0.125, 1, 0); },
     R"({"a":1.0,"blend_radius":0.0,"param":{"angle":3.5,"frame":[0.0,0.0,0.0,0.0,0.0,0.0],"helix":0.0,"plane":1,)"
     R"("spiral":0.5},"t":0.0,"v":0.125})"},
    {"circle record is the only member", "moveCircle2", [](MotionControl& m) { m.moveCircle2(circle()); },
     R"({"param":{"a":1.0,"blend_radius":0.0,"direction":1.0,"duration":0.0,"helix":0.0,"loop_times":3,)"
     R"("pose_to":[0.3],"pose_via":[0.1,0.2],"spiral":0.0,"v":0.5}})"},
    {"empty circle record", "moveCircle2", [](MotionControl& m) { m.moveCircle2({}); },
     R"({"param":{"a":0.0,"blend_radius":0.0,"direction":0.0,"duration":0.0,"helix":0.0,"loop_times":0,)"
     R"("pose_to":[],"pose_via":[],"spiral":0.0,"v":0.0}})"},
    {"ragged poses stay ragged", "moveIntersection",
     [](MotionControl& m) { m.moveIntersection({{1, 2}, {3}, {4, 5, 6}}, 0.5, 0.25, 10, 5, 2, 0.125); },
     R"({"a":0.5,"main_pipe_radius":10.0,"normal_alpha":0.125,"normal_distance":2.0,)"
     R"("poses":[[1.0,2.0],[3.0],[4.0,5.0,6.0]],"sub_pipe_radius":5.0,"v":0.25})"},
    {"no poses", "moveIntersection", [](MotionControl& m) { m.moveIntersection({}, 1, 1, 1, 1, 1, 1); },
     R"({"a":1.0,"main_pipe_radius":1.0,"normal_alpha":1.0,"normal_distance":1.0,"poses":[],)"
     R"("sub_pipe_radius":1.0,"v":1.0})"},
    {"extq second in the C++ call", "servoJointWithAxes",
     [](MotionControl& m) { m.servoJointWithAxes({1}, {2}, 3, 4, 5, 6, 7); },
     R"({"a":3.0,"extq":[2.0],"gain":7.0,"lookahead_time":6.0,"q":[1.0],"t":5.0,"v":4.0})"},
    {"extq second in the C++ call", "servoCartesianWithAxes",
     [](MotionControl& m) { m.servoCartesianWithAxes({1}, {2}, 3, 4, 5, 6, 7); },
     R"({"a":3.0,"extq":[2.0],"gain":7.0,"lookahead_time":6.0,"pose":[1.0],"t":5.0,"v":4.0})"},
    {"negative int beside empty vectors", "setResumeStartPoint",
     [](MotionControl& m) { m.setResumeStartPoint({0}, -1, 0.5, {}, {1}, {}, {2}); },
     R"({"amax":[2.0],"blend_radius":0.5,"move_type":-1,"q":[0.0],"qddmax":[1.0],"qdmax":[],"vmax":[]})"},
    {"booleans", "stopMove", [](MotionControl& m) { m.stopMove(true, false); },
     R"({"all_tasks":false,"quick":true})"},
    {"weaving text holding JSON stays one string", "weaveStart",
     [](MotionControl& m) { m.weaveStart(R"({"type":"sine","amp":1})"); },
     R"({"params":"{\"type\":\"sine\",\"amp\":1}"})"},
    {"empty weaving text", "weaveStart", [](MotionControl& m) { m.weaveStart(""); }, R"({"params":""})"},
    {"misspelled key", "trackJoint", [](MotionControl& m) { m.trackJoint({1}, 0.5, 0.25, 2); },
     R"({"delay_sacle":2.0,"q":[1.0],"smooth_scale":0.25,"t":0.5})"},
    {"no parameters", "startMove", [](MotionControl& m) { m.startMove(); }, nullptr},
    {"no parameters", "getWorkObjectHold", [](MotionControl& m) { m.getWorkObjectHold(); }, nullptr},
    {"module name written as UTF-8", "setWorkObjectHold",
     [](MotionControl& m) { m.setWorkObjectHold("Werkst\xc3\xbc" "ck", {1, 2, 3, 0, 0, 0.5}); },
     "{\"module_name\":\"Werkst\xc3\xbc" "ck\",\"mounting_pose\":[1.0,2.0,3.0,0.0,0.0,0.5]}"},
    {"negative id", "getMotionLeftTime", [](MotionControl& m) { m.getMotionLeftTime(-7); }, R"({"id":-7})"},
    {"empty waypoint list", "pathBufferAppend", [](MotionControl& m) { m.pathBufferAppend("p", {}); },
     R"({"name":"p","waypoints":[]})"},
    {"floats from integral doubles", "pathOffsetLimits", [](MotionControl& m) { m.pathOffsetLimits(1, 2); },
     R"({"a":2.0,"v":1.0})"},
    {"integers stay integers", "setConveyorTrackEncoder",
     [](MotionControl& m) { m.setConveyorTrackEncoder(1, 1000); }, R"({"encoder_id":1,"tick_per_meter":1000})"},
    {"offset as array", "conveyorTrackCreatItem", [](MotionControl& m) { m.conveyorTrackCreatItem(1, 2, {0.5}); },
     R"({"encoder_id":1,"item_id":2,"offset":[0.5]})"},
    {"offset as number", "setConveyorTrackSensorOffset",
     [](MotionControl& m) { m.setConveyorTrackSensorOffset(1, 0.5); }, R"({"encoder_id":1,"offset":0.5})"},
};

TEST_F(MotionControlRequest, ByteExact) {
  for (const auto& c : kRequests) {
    SCOPED_TRACE(std::string(c.method) + ": " + c.name);
    const std::string method = kPrefix + c.method;
    // Every call needs an answer. getWorkObjectHold's conversion needs a text followed by a number
    // array, or it fails with -14. The plain 0 converts to the int and double results of the other
    // methods.
    sim.reply(method, std::string(c.method) == "getWorkObjectHold" ? json::array({"w", {0}}) : json(0));
    c.call(*motion);
    // Taken right after the call, so this is the request the current case produced.
    const auto r = sim.requests().back();
    // A nullptr params is passed on as an empty text, which requestText takes as a request without
    // params.
    EXPECT_EQ(r.raw, requestText(r, method, c.params ? c.params : ""));
  }
}

// Results the other conversions of the interface lean on: ragged rows and a bool that only
// accepts booleans.
TEST_F(MotionControlRequest, RaggedFuturePointsAndStrictBool) {
  // The rows have lengths 2, 0 and 1, and the conversion keeps each length, including the empty
  // middle row, while turning 1 and 3 into doubles.
  sim.reply(kPrefix + "getFuturePathPointsJoint", json::parse("[[1,2.5],[],[3]]"));
  EXPECT_EQ(motion->getFuturePathPointsJoint(), (std::vector<std::vector<double>>{{1, 2.5}, {}, {3}}));

  // The number 1 answering a bool result is refused with code -14, not read as true.
  sim.reply(kPrefix + "conveyorTrackSwitch", 1);
  EXPECT_EQ(kivoFailure([&] { motion->conveyorTrackSwitch(2); }).code(), -14) << "a number is no boolean";
}

struct HoldCase {
  const char* name;
  json reply;  // the reply's "result"
  int code;    // 0: success
  Hold value;  // on success
};

// The integers 1, 3, 0, 0 in the replies below convert to these doubles.
const std::vector<double> kPose = {1, 2.5, 3, 0, 0, -1};

// Only the first two array elements are read, so trailing ones are ignored. An empty name with an
// empty pose converts as it stands. A non-array, fewer than two elements, or a wrong kind in the
// name, the pose or one pose element each fail with -14.
const HoldCase kHoldCases[] = {
    {"text and numbers, some integers", json::parse(R"(["wobj",[1,2.5,3,0,0,-1]])"), 0, {"wobj", kPose}},
    {"extra elements ignored", json::parse(R"(["wobj",[1,2.5,3,0,0,-1],"more",7])"), 0, {"wobj", kPose}},
    {"pose of the length sent", json::parse(R"(["",[]])"), 0, {"", {}}},
    {"one element", json::parse(R"(["wobj"])"), -14, {}},
    {"empty array", json::array(), -14, {}},
    {"object", json::parse(R"({"name":"wobj"})"), -14, {}},
    {"null", nullptr, -14, {}},
    {"name is a number", json::parse(R"([1,[1,2,3,4,5,6]])"), -14, {}},
    {"pose is a text", json::parse(R"(["wobj","pose"])"), -14, {}},
    {"pose holds a text", json::parse(R"(["wobj",[1,"2"]])"), -14, {}},
};

// What getWorkObjectHold returns in exception-free mode on any failure, whatever the reply held.
const Hold kHoldFallback{"str", std::vector<double>(6, 0.0)};

TEST_F(MotionControlRequest, WorkObjectHoldConversion) {
  const std::string method = kPrefix + "getWorkObjectHold";
  for (const auto& c : kHoldCases) {
    SCOPED_TRACE(c.name);
    // Successful cases only set the reply and compare. Failing ones hand the reply setup to
    // expectFailure as a callback, so it can repeat the call under both failure modes it checks.
    if (c.code == 0) {
      sim.reply(method, c.reply);
      EXPECT_EQ(motion->getWorkObjectHold(), c.value);
      continue;
    }
    // Exception-free: the three plain letters, not the quoted sample of string results.
    expectFailure(
        *rpc, method, c.code, [&] { sim.reply(method, c.reply); }, [&] { return motion->getWorkObjectHold(); },
        kHoldFallback);
  }
}

// A JSON-RPC error reply maps to client code -10. The message is the full method name, a dash,
// then the remote code and its text, so -32601 yields
// "robot1.MotionControl.getWorkObjectHold--32601: Method not found".
TEST_F(MotionControlRequest, WorkObjectHoldErrorReplyMapsLikeTypedCalls) {
  const std::string method = kPrefix + "getWorkObjectHold";
  sim.replyError(method, -32601, "Method not found");
  const auto e = kivoFailure([&] { motion->getWorkObjectHold(); });
  EXPECT_EQ(e.code(), -10);
  EXPECT_STREQ(e.what(), (method + "--32601: Method not found").c_str());
  EXPECT_EQ(rpc->errorCode(), -10);

  // A later success leaves the code in place.
  sim.reply(method, json::parse(R"(["wobj",[0]])"));
  EXPECT_EQ(motion->getWorkObjectHold(), Hold("wobj", {0.0}));
  EXPECT_EQ(rpc->errorCode(), -10);
}

// An object without a record, and one whose client is gone, fail cleanly.
TEST(MotionControlLifetime, NoRecordAndClientGone) {
  // A default-constructed MotionControl has no client record, and both listed calls must fail the
  // way expectEachFailsWithoutRecord checks.
  MotionControl bare;
  expectEachFailsWithoutRecord({[&] { bare.moveJoint({}, 1, 1, 0, 0); }, [&] { bare.getWorkObjectHold(); }});

  sim::SimulatedController sim;
  auto rpc = connectAndLogin(sim);
  auto motion = rpc->getRobotInterface("robot1")->getMotionControl();
  // Exception-free mode is set while the client still exists, so the calls after the reset return
  // values instead of throwing.
  rpc->setExceptionFree(true);
  rpc.reset();
  // With rpc released, the hold call yields the fallback, the global last error code is nonzero,
  // and moveJoint yields the int sample 0.
  EXPECT_EQ(motion->getWorkObjectHold(), kHoldFallback);
  EXPECT_NE(jsonrpc_client::lastErrorCode(), 0);
  EXPECT_EQ(motion->moveJoint({0}, 1, 1, 0, 0), 0);
}

}  // namespace
}  // namespace zarn::test::motion_control_request_test
