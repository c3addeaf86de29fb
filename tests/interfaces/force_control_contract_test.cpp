// Contract of ForceControl: every method's remote name, keys, kinds, result conversion and
// sample value, then the members with encodings of their own.

#include <gtest/gtest.h>

#include "support/contract.h"
#include "zarn/common_interface/force_control.h"

namespace zarn::test::force_control_contract_test {
namespace {

using namespace contract;
using common_interface::ForceControl;
using common_interface::ForceControlImpl;
using common_interface::TaskFrameType;
using FC = ForceControl;

// Sample for every method that returns a vector of doubles, and for each of the three parts of
// kModelSample.
const json kSixZeros = json(std::vector<double>(6, 0.0));
// Contains a negative and a zero. The rows that use it expect the same list back, so doubles pass
// through unconverted.
const json kDoublesReply = {1.5, -2.0, 0.0};
// Three vectors, the minimum getDynamicModel accepts according to DynamicModelNeedsThreeVectors.
const json kModelSample = {kSixZeros, kSixZeros, kSixZeros};

// The rows live in a function-local static, built on the first call and shared by reference, so
// kListed and EveryMethod see one table whichever asks first.
const std::vector<Case<FC>>& forceControlCases() {
  // Each row gives the method name after the robot prefix, its parameter keys with their kinds,
  // the call, the reply the simulator sends, the result expected from that reply, and a sample
  // value. A Custom kind carries the text its enum argument goes out as. The getDynamicModel row
  // shows the split between reply and result: a four-element reply gives a three-element result.
  static const std::vector<Case<FC>> cases = {
      // Switching force control, target and history.
      {"fcEnable", {}, [](FC& o) { return json(o.fcEnable()); }, 5, 5, 0},
      {"fcDisable", {}, [](FC& o) { return json(o.fcDisable()); }, 5, 5, 0},
      {"isFcEnabled", {}, [](FC& o) { return json(o.isFcEnabled()); }, false, false, true},
      {"setTargetForce",
       {{"feature", Kind::Doubles}, {"compliance", Kind::Bools}, {"wrench", Kind::Doubles}, {"limits", Kind::Doubles},
        {"type", Kind::Custom, "MOTION_FORCE"}},
       [](FC& o) { return json(o.setTargetForce(dv(0), bv(1), dv(2), dv(3), TaskFrameType::MOTION_FORCE)); },
       -4, -4, 0},
      {"getActualJointPositionsHistory", {{"steps", Kind::Int}},
       [](FC& o) { return json(o.getActualJointPositionsHistory(i(0))); }, kDoublesReply, kDoublesReply, kSixZeros},

      // Dynamic models; the result tuple is read by position, extra elements ignored.
      {"setDynamicModel", {{"m", Kind::Doubles}, {"d", Kind::Doubles}, {"k", Kind::Doubles}},
       [](FC& o) { return json(o.setDynamicModel(dv(0), dv(1), dv(2))); }, 5, 5, 0},
      {"setDynamicModel1", {{"env_stiff", Kind::Doubles}, {"damp_scale", Kind::Doubles}, {"stiff_scale", Kind::Doubles}},
       [](FC& o) { return json(o.setDynamicModel1(dv(0), dv(1), dv(2))); }, 5, 5, 0},
      {"setDynamicModelSearch", {{"damp_scale", Kind::Doubles}, {"stiff_scale", Kind::Doubles}},
       [](FC& o) { return json(o.setDynamicModelSearch(dv(0), dv(1))); }, 5, 5, 0},
      {"setDynamicModelInsert", {{"damp_scale", Kind::Doubles}, {"stiff_scale", Kind::Doubles}},
       [](FC& o) { return json(o.setDynamicModelInsert(dv(0), dv(1))); }, 5, 5, 0},
      {"setDynamicModelContact",
       {{"env_stiff", Kind::Doubles}, {"damp_scale", Kind::Doubles}, {"stiff_scale", Kind::Doubles}},
       [](FC& o) { return json(o.setDynamicModelContact(dv(0), dv(1), dv(2))); }, 5, 5, 0},
      {"getDynamicModel", {}, [](FC& o) { return json(o.getDynamicModel()); },
       json::parse("[[1.0],[2.0,3.0],[],[9.0]]"), json::parse("[[1.0],[2.0,3.0],[]]"), kModelSample},
      {"fcCalDynamicModel",
       {{"env_stiff", Kind::Doubles}, {"damp_scale", Kind::Doubles}, {"stiff_scale", Kind::Doubles}},
       [](FC& o) { return json(o.fcCalDynamicModel(dv(0), dv(1), dv(2))); },
       json::parse("[[4.0],[5.0],[6.0,7.0]]"), json::parse("[[4.0],[5.0],[6.0,7.0]]"), kModelSample},

      // Sensor thresholds and limits.
      {"fcSetSensorThresholds", {{"thresholds", Kind::Doubles}},
       [](FC& o) { return json(o.fcSetSensorThresholds(dv(0))); }, 5, 5, 0},
      {"fcSetSensorLimits", {{"limits", Kind::Doubles}}, [](FC& o) { return json(o.fcSetSensorLimits(dv(0))); }, 5,
       5, 0},
      {"getFcSensorThresholds", {}, [](FC& o) { return json(o.getFcSensorThresholds()); }, kDoublesReply,
       kDoublesReply, kSixZeros},
      {"getFcSensorLimits", {}, [](FC& o) { return json(o.getFcSensorLimits()); }, kDoublesReply, kDoublesReply,
       kSixZeros},

      // End conditions.
      {"setCondForce", {{"min", Kind::Doubles}, {"max", Kind::Doubles}, {"outside", Kind::Bool}, {"timeout", Kind::Double}},
       [](FC& o) { return json(o.setCondForce(dv(0), dv(1), b(2), d(3))); }, 5, 5, 0},
      {"setCondOrient",
       {{"frame", Kind::Doubles}, {"max_angle", Kind::Double}, {"max_rot", Kind::Double}, {"outside", Kind::Bool},
        {"timeout", Kind::Double}},
       [](FC& o) { return json(o.setCondOrient(dv(0), d(1), d(2), b(3), d(4))); }, 5, 5, 0},
      {"setCondPlane", {{"plane", Kind::Doubles}, {"timeout", Kind::Double}},
       [](FC& o) { return json(o.setCondPlane(dv(0), d(1))); }, 5, 5, 0},
      {"setCondCylinder",
       {{"axis", Kind::Doubles}, {"radius", Kind::Double}, {"outside", Kind::Bool}, {"timeout", Kind::Double}},
       [](FC& o) { return json(o.setCondCylinder(dv(0), d(1), b(2), d(3))); }, 5, 5, 0},
      {"setCondSphere",
       {{"center", Kind::Doubles}, {"radius", Kind::Double}, {"outside", Kind::Bool}, {"timeout", Kind::Double}},
       [](FC& o) { return json(o.setCondSphere(dv(0), d(1), b(2), d(3))); }, 5, 5, 0},
      {"setCondTcpSpeed",
       {{"min", Kind::Doubles}, {"max", Kind::Doubles}, {"outside", Kind::Bool}, {"timeout", Kind::Double}},
       [](FC& o) { return json(o.setCondTcpSpeed(dv(0), dv(1), b(2), d(3))); }, 5, 5, 0},
      {"setCondDistance", {{"distance", Kind::Double}, {"timeout", Kind::Double}},
       [](FC& o) { return json(o.setCondDistance(d(0), d(1))); }, 5, 5, 0},
      {"setCondAdvanced", {{"type", Kind::String}, {"args", Kind::Doubles}, {"timeout", Kind::Double}},
       [](FC& o) { return json(o.setCondAdvanced(s(0), dv(1), d(2))); }, 5, 5, 0},
      {"setCondActive", {}, [](FC& o) { return json(o.setCondActive()); }, 5, 5, 0},
      {"isCondFullfiled", {}, [](FC& o) { return json(o.isCondFullfiled()); }, false, false, true},

      // Supervision.
      {"setSupvForce", {{"min", Kind::Doubles}, {"max", Kind::Doubles}},
       [](FC& o) { return json(o.setSupvForce(dv(0), dv(1))); }, 5, 5, 0},
      {"setSupvOrient",
       {{"frame", Kind::Doubles}, {"max_angle", Kind::Double}, {"max_rot", Kind::Double}, {"outside", Kind::Bool}},
       [](FC& o) { return json(o.setSupvOrient(dv(0), d(1), d(2), b(3))); }, 5, 5, 0},
      {"setSupvPosBox", {{"frame", Kind::Doubles}, {"box", Kind::Doubles}},
       [](FC& o) { return json(o.setSupvPosBox(dv(0), dv(1))); }, 5, 5, 0},
      {"setSupvPosCylinder", {{"frame", Kind::Doubles}, {"cylinder", Kind::Doubles}},
       [](FC& o) { return json(o.setSupvPosCylinder(dv(0), dv(1))); }, 5, 5, 0},
      {"setSupvPosSphere", {{"frame", Kind::Doubles}, {"sphere", Kind::Doubles}},
       [](FC& o) { return json(o.setSupvPosSphere(dv(0), dv(1))); }, 5, 5, 0},
      {"setSupvReoriSpeed", {{"speed_limit", Kind::Doubles}, {"outside", Kind::Bool}, {"timeout", Kind::Double}},
       [](FC& o) { return json(o.setSupvReoriSpeed(dv(0), b(1), d(2))); }, 5, 5, 0},
      {"setSupvTcpSpeed", {{"speed_limit", Kind::Doubles}, {"outside", Kind::Bool}, {"timeout", Kind::Double}},
       [](FC& o) { return json(o.setSupvTcpSpeed(dv(0), b(1), d(2))); }, 5, 5, 0},

      // Filtering, damping and speed change.
      {"setLpFilter", {{"cutoff_freq", Kind::Doubles}}, [](FC& o) { return json(o.setLpFilter(dv(0))); }, 5, 5, 0},
      {"resetLpFilter", {}, [](FC& o) { return json(o.resetLpFilter()); }, 5, 5, 0},
      {"setDamping", {{"damping", Kind::Doubles}, {"ramp_time", Kind::Double}},
       [](FC& o) { return json(o.setDamping(dv(0), d(1))); }, 5, 5, 0},
      {"resetDamping", {}, [](FC& o) { return json(o.resetDamping()); }, 5, 5, 0},
      {"speedChangeEnable", {{"ref_force", Kind::Double}}, [](FC& o) { return json(o.speedChangeEnable(d(0))); }, 5,
       5, 0},
      {"speedChangeDisable", {}, [](FC& o) { return json(o.speedChangeDisable()); }, 5, 5, 0},
      {"speedChangeTune", {{"speed_levels", Kind::Int}, {"speed_ratio_min", Kind::Double}},
       [](FC& o) { return json(o.speedChangeTune(i(0), d(1))); }, 5, 5, 0},

      // Soft float and tool contact.
      {"softFloatEnable", {}, [](FC& o) { return json(o.softFloatEnable()); }, 5, 5, 0},
      {"softFloatDisable", {}, [](FC& o) { return json(o.softFloatDisable()); }, 5, 5, 0},
      {"isSoftFloatEnabled", {}, [](FC& o) { return json(o.isSoftFloatEnabled()); }, false, false, true},
      {"setSoftFloatParams",
       {{"joint_space", Kind::Bool}, {"select", Kind::Bools}, {"stiff_percent", Kind::Doubles},
        {"stiff_damp_ratio", Kind::Doubles}, {"force_threshold", Kind::Doubles}, {"force_limit", Kind::Doubles}},
       [](FC& o) { return json(o.setSoftFloatParams(b(0), bv(1), dv(2), dv(3), dv(4), dv(5))); }, 5, 5, 0},
      {"toolContact", {{"direction", Kind::Bools}}, [](FC& o) { return json(o.toolContact(bv(0))); }, 5, 5, 0},
  };
  return cases;
}

// Its rows must name every method the header declares (remote_method_list_test).
const contract::Listed kListed("ForceControl", forceControlCases);

// Runs every row against robot1's ForceControl, obtained through getForceControl. Each remote name
// is the prefix given here followed by the row's name, for example robot1.ForceControl.fcEnable.
TEST(ForceControlContract, EveryMethod) {
  const auto& cases = forceControlCases();
  runOnRobot<ForceControl, ForceControlImpl>(&common_interface::RobotInterface::getForceControl,
                                             "robot1.ForceControl.", cases);
}

// Covers what the generic rows cannot: how each TaskFrameType is named on the wire, and that
// compliance goes out as a list of booleans.
TEST(ForceControlContract, TargetForceTypeByNameAndComplianceAsBooleans) {
  sim::SimulatedController sim;
  auto rpc = connectAndLogin(sim);
  auto force = rpc->getRobotInterface("robot1")->getForceControl();

  // Each value by its own name; a value outside the enum goes out as "NONE".
  const std::pair<TaskFrameType, const char*> names[] = {
      {TaskFrameType::NONE, "NONE"},
      {TaskFrameType::POINT_FORCE, "POINT_FORCE"},
      {TaskFrameType::FRAME_FORCE, "FRAME_FORCE"},
      {TaskFrameType::MOTION_FORCE, "MOTION_FORCE"},
      {TaskFrameType::TOOL_FORCE, "TOOL_FORCE"},
      {static_cast<TaskFrameType>(7), "NONE"},
      {static_cast<TaskFrameType>(-1), "NONE"},
  };
  // A reply of 0 is queued before each call, one per request, and expectAllScriptsUsed at the end
  // expects each queued reply to have been used.
  for (const auto& [type, name] : names) {
    SCOPED_TRACE(name);
    sim.reply("robot1.ForceControl.setTargetForce", 0);
    // Every type gets the same empty vectors, so only the type key differs between the recorded
    // requests.
    EXPECT_EQ(force->setTargetForce({}, {}, {}, {}, type), 0);
    // The values 7 and -1 lie outside the named ones and must both be sent as "NONE", the same
    // text as NONE itself.
    EXPECT_EQ(sim.requests().back().params.at("type"), name);
  }

  sim.reply("robot1.ForceControl.setTargetForce", 0);
  // A six-flag compliance list and an empty limits vector, so the full request text can be
  // compared.
  force->setTargetForce({1.0}, {true, false, true, false, false, false}, {0.5}, {}, TaskFrameType::TOOL_FORCE);
  // auto deduces a non-reference type, so this holds a copy of the last recorded request.
  const auto request = sim.requests().back();
  // The expected text lists keys alphabetically rather than in argument order, writes doubles with
  // a fractional part (1.0), and sends the empty vector as [].
  EXPECT_EQ(request.raw, requestText(request, "robot1.ForceControl.setTargetForce",
                                     R"({"compliance":[true,false,true,false,false,false],"feature":[1.0],)"
                                     R"("limits":[],"type":"TOOL_FORCE","wrench":[0.5]})"));
  expectAllScriptsUsed(sim);
}

// Checks the request bodies byte for byte for three methods whose arguments mix types.
TEST(ForceControlContract, SoftFloatToolContactAndSpeedTuneRequests) {
  sim::SimulatedController sim;
  auto rpc = connectAndLogin(sim);
  auto force = rpc->getRobotInterface("robot1")->getForceControl();

  sim.reply("robot1.ForceControl.setSoftFloatParams", 0);
  // Integer literals in the double vectors must go out as 1.0, 2.0 and so on, while select stays a
  // list of booleans.
  force->setSoftFloatParams(true, {false, true}, {1}, {2}, {3}, {4});
  auto request = sim.requests().back();
  EXPECT_EQ(request.raw, requestText(request, "robot1.ForceControl.setSoftFloatParams",
                                     R"({"force_limit":[4.0],"force_threshold":[3.0],"joint_space":true,)"
                                     R"("select":[false,true],"stiff_damp_ratio":[2.0],"stiff_percent":[1.0]})"));

  sim.reply("robot1.ForceControl.toolContact", 0);
  // An empty direction list is still sent, as an empty array.
  force->toolContact({});
  request = sim.requests().back();
  EXPECT_EQ(request.raw, requestText(request, "robot1.ForceControl.toolContact", R"({"direction":[]})"));

  sim.reply("robot1.ForceControl.speedChangeTune", 0);
  // The 1 for speed_ratio_min is widened to 1.0, while speed_levels stays the integer 3.
  force->speedChangeTune(3, 1);
  request = sim.requests().back();
  EXPECT_EQ(request.raw,
            requestText(request, "robot1.ForceControl.speedChangeTune", R"({"speed_levels":3,"speed_ratio_min":1.0})"));
  expectAllScriptsUsed(sim);
}

// getDynamicModel rejects any reply that does not supply three vectors. Extra elements are
// different: the table row shows they are dropped.
TEST(ForceControlContract, DynamicModelNeedsThreeVectors) {
  sim::SimulatedController sim;
  auto rpc = connectAndLogin(sim);
  auto force = rpc->getRobotInterface("robot1")->getForceControl();

  // Three bad replies: one vector short, not an array at all, and three elements whose third is a
  // plain number.
  const json shortReplies[] = {json::parse("[[1.0],[2.0]]"), json::object(), json::parse("[[1.0],[2.0],3.0]")};
  for (const auto& reply : shortReplies) {
    SCOPED_TRACE(reply.dump());
    sim.reply("robot1.ForceControl.getDynamicModel", reply);
    // Each bad reply must end in a failure carrying code -14, not in a partly filled result.
    const auto e = kivoFailure([&] { force->getDynamicModel(); });
    EXPECT_EQ(e.code(), -14);
    // The message must begin with the full remote name and a dash. rfind at position 0 only tests
    // a prefix, so anything may follow the dash.
    EXPECT_EQ(std::string(e.what()).rfind("robot1.ForceControl.getDynamicModel-", 0), 0u) << e.what();
  }
  expectAllScriptsUsed(sim);
}

}  // namespace
}  // namespace zarn::test::force_control_contract_test
