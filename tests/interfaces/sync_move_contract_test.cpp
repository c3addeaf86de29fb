// Contract of SyncMove, on a robot and on an external axis, then the task-set encoding.

#include <gtest/gtest.h>

#include "support/contract.h"
#include "zarn/common_interface/sync_move.h"

namespace zarn::test::sync_move_contract_test {
namespace {

using namespace contract;
using common_interface::SyncMove;
using common_interface::SyncMoveImpl;
using SM = SyncMove;
using TaskSet = std::unordered_set<std::string>;

// Fallback for pose and position vectors: six zeros.
const json kSixZeros = json(std::vector<double>(6, 0.0));
// Fallback for name lists: six copies of the quoted text.
const json kSixStrings = json(std::vector<std::string>(6, "\"str\""));
// A three-entry reply, fewer than six, that must come back unchanged as the result.
const json kDoublesReply = {1.5, -2.0, 0.0};

// A one-name set, so that the array has one order only.
TaskSet tasks(int pos) { return {s(pos)}; }
// Expected JSON for a Custom "taskset" parameter: an array holding only the name s(pos).
json tasksJson(int pos) { return {s(pos)}; }

// Built once as a static and shared by the robot run, the axis run and the method-list check.
const std::vector<Case<SM>>& syncMoveCases() {
  // Taskset rows use Kind::Custom with their own expected array, because a set has no built-in
  // kind. Bool rows reply false and fall back to true. String rows fall back to the quoted text.
  static const std::vector<Case<SM>> cases = {
      // Synchronised motion.
      {"syncMoveOn", {{"syncident", Kind::String}, {"taskset", Kind::Custom, tasksJson(1)}},
       [](SM& o) { return json(o.syncMoveOn(s(0), tasks(1))); }, 5, 5, 0},
      {"syncMoveOff", {{"syncident", Kind::String}}, [](SM& o) { return json(o.syncMoveOff(s(0))); }, 5, 5, 0},
      {"syncMoveSegment", {{"id", Kind::Int}}, [](SM& o) { return json(o.syncMoveSegment(i(0))); }, false, false,
       true},
      {"syncMoveSuspend", {}, [](SM& o) { return json(o.syncMoveSuspend()); }, 5, 5, 0},
      {"syncMoveResume", {}, [](SM& o) { return json(o.syncMoveResume()); }, 5, 5, 0},
      {"syncMoveUndo", {}, [](SM& o) { return json(o.syncMoveUndo()); }, 5, 5, 0},
      {"isSyncMoveOn", {}, [](SM& o) { return json(o.isSyncMoveOn()); }, false, false, true},
      {"waitSyncTasks", {{"syncident", Kind::String}, {"taskset", Kind::Custom, tasksJson(1)}},
       [](SM& o) { return json(o.waitSyncTasks(s(0), tasks(1))); }, 5, 5, 0},

      // Frames.
      {"frameAdd", {{"name", Kind::String}, {"pose", Kind::Doubles}, {"ref_name", Kind::String}},
       [](SM& o) { return json(o.frameAdd(s(0), dv(1), s(2))); }, 5, 5, 0},
      {"frameMove", {{"name", Kind::String}, {"pose", Kind::Doubles}, {"ref_name", Kind::String}},
       [](SM& o) { return json(o.frameMove(s(0), dv(1), s(2))); }, 5, 5, 0},
      {"frameDelete", {{"name", Kind::String}}, [](SM& o) { return json(o.frameDelete(s(0))); }, 5, 5, 0},
      {"frameDeleteAll", {}, [](SM& o) { return json(o.frameDeleteAll()); }, 5, 5, 0},
      {"frameExist", {{"name", Kind::String}}, [](SM& o) { return json(o.frameExist(s(0))); }, false, false, true},
      {"frameAttach", {{"child", Kind::String}, {"parent", Kind::String}},
       [](SM& o) { return json(o.frameAttach(s(0), s(1))); }, 5, 5, 0},
      {"frameGetParent", {{"name", Kind::String}}, [](SM& o) { return json(o.frameGetParent(s(0))); }, "base",
       "base", "\"str\""},
      {"frameGetChildren", {{"name", Kind::String}}, [](SM& o) { return json(o.frameGetChildren(s(0))); },
       {"f1", "f2"}, {"f1", "f2"}, kSixStrings},
      {"frameGetPose", {{"name", Kind::String}, {"rel_frame", Kind::String}, {"ref_frame", Kind::String}},
       [](SM& o) { return json(o.frameGetPose(s(0), s(1), s(2))); }, kDoublesReply, kDoublesReply, kSixZeros},
      {"frameConvertPose", {{"pose", Kind::Doubles}, {"from_frame", Kind::String}, {"to_frame", Kind::String}},
       [](SM& o) { return json(o.frameConvertPose(dv(0), s(1), s(2))); }, kDoublesReply, kDoublesReply, kSixZeros},

      // Axis groups.
      {"axisGroupAdd", {{"name", Kind::String}, {"pose", Kind::Doubles}, {"ref_frame", Kind::String}},
       [](SM& o) { return json(o.axisGroupAdd(s(0), dv(1), s(2))); }, 5, 5, 0},
      {"axisGroupDelete", {{"name", Kind::String}}, [](SM& o) { return json(o.axisGroupDelete(s(0))); }, 5, 5, 0},
      {"axisGroupAddAxis",
       {{"group_name", Kind::String}, {"name", Kind::String}, {"parent", Kind::String}, {"pose", Kind::Doubles}},
       [](SM& o) { return json(o.axisGroupAddAxis(s(0), s(1), s(2), dv(3))); }, 5, 5, 0},
      {"axisGroupUpdateAxis", {{"name", Kind::String}, {"pose", Kind::Doubles}},
       [](SM& o) { return json(o.axisGroupUpdateAxis(s(0), dv(1))); }, 5, 5, 0},
      {"axisGroupGetAxisIndex", {{"name", Kind::String}}, [](SM& o) { return json(o.axisGroupGetAxisIndex(s(0))); },
       5, 5, 0},
      {"axisGroupGetAxisName", {{"index", Kind::Int}}, [](SM& o) { return json(o.axisGroupGetAxisName(i(0))); },
       "axis_a", "axis_a", "\"str\""},
      {"axisGroupOffsetPositions", {{"group_name", Kind::String}, {"offset", Kind::Doubles}},
       [](SM& o) { return json(o.axisGroupOffsetPositions(s(0), dv(1))); }, 5, 5, 0},
      {"axisGroupMoveJoint", {{"group_name", Kind::String}, {"q", Kind::Doubles}, {"a", Kind::Double}, {"v", Kind::Double}},
       [](SM& o) { return json(o.axisGroupMoveJoint(s(0), dv(1), d(2), d(3))); }, 5, 5, 0},
      {"axisGroupSpeedJoint",
       {{"group_name", Kind::String}, {"qd", Kind::Doubles}, {"a", Kind::Double}, {"t", Kind::Double}},
       [](SM& o) { return json(o.axisGroupSpeedJoint(s(0), dv(1), d(2), d(3))); }, 5, 5, 0},
      {"axisGroupGetActualPositions", {{"group_name", Kind::String}},
       [](SM& o) { return json(o.axisGroupGetActualPositions(s(0))); }, kDoublesReply, kDoublesReply, kSixZeros},
      {"axisGroupGetTargetPositions", {{"group_name", Kind::String}},
       [](SM& o) { return json(o.axisGroupGetTargetPositions(s(0))); }, kDoublesReply, kDoublesReply, kSixZeros},
  };
  // Returns the shared table by reference.
  return cases;
}

// Its rows must name every method the header declares (remote_method_list_test).
const contract::Listed kListed("SyncMove", syncMoveCases);

// Runs the same table twice: once on robot1's SyncMove and once on the SyncMove of axis axis1.
TEST(SyncMoveContract, EveryMethodOnRobotAndAxis) {
  sim::SimulatedController sim;
  // Registers axis1, so that getSyncMove("axis1") has an object to return.
  sim.setAxes({"axis1"});
  auto rpc = connectAndLogin(sim);
  const auto& cases = syncMoveCases();
  // The sample goes only to the robot run; the axis run passes none.
  auto sample = makeSampleObject<SyncMove, SyncMoveImpl>();
  {
    SCOPED_TRACE("robot");
    run(sim, *rpc, *rpc->getRobotInterface("robot1")->getSyncMove(), "robot1.SyncMove.", cases, sample.get());
  }
  {
    SCOPED_TRACE("axis");
    auto axis = rpc->getSyncMove("axis1");
    ASSERT_NE(axis, nullptr);
    // The axis object must be a different object from robot1's.
    EXPECT_NE(axis, rpc->getSyncMove("robot1"));
    // Remote names for this run start with the axis name, e.g. "axis1.SyncMove.frameAdd".
    run(sim, *rpc, *axis, "axis1.SyncMove.", cases);
  }
}

// Checks that a task set is sent as a plain JSON array of its names.
TEST(SyncMoveContract, TaskSetGoesOutAsItsNamesOnce) {
  sim::SimulatedController sim;
  auto rpc = connectAndLogin(sim);
  auto sync = rpc->getRobotInterface("robot1")->getSyncMove();

  // The reply is scripted before the call that consumes it.
  sim.reply("robot1.SyncMove.syncMoveOn", 0);
  EXPECT_EQ(sync->syncMoveOn("sync1", {"T1"}), 0);
  auto request = sim.requests().back();
  // A one-name set gives ["T1"], so the whole request text can be compared exactly.
  EXPECT_EQ(request.raw, requestText(request, "robot1.SyncMove.syncMoveOn", R"({"syncident":"sync1","taskset":["T1"]})"));

  sim.reply("robot1.SyncMove.waitSyncTasks", 0);
  // An empty set goes out as an empty array, not as null or a missing key.
  sync->waitSyncTasks("sync1", {});
  request = sim.requests().back();
  EXPECT_EQ(request.raw, requestText(request, "robot1.SyncMove.waitSyncTasks", R"({"syncident":"sync1","taskset":[]})"));

  // Several names: each once, nothing else, in the set's own iteration order.
  const TaskSet several = {"T1", "T2", "T3", "T4", "T5"};
  // Both methods that take a task set get the same check.
  for (const char* method : {"syncMoveOn", "waitSyncTasks"}) {
    SCOPED_TRACE(method);
    sim.reply(std::string("robot1.SyncMove.") + method, 0);
    // The ternary calls the method named by this pass of the loop.
    std::string(method) == "syncMoveOn" ? sync->syncMoveOn("s", several) : sync->waitSyncTasks("s", several);
    // The expected array comes from the same set, so the check holds whatever order the
    // unordered_set iterates in. It still demands each name once and nothing more.
    EXPECT_EQ(sim.requests().back().params.at("taskset"), json(std::vector<std::string>(several.begin(), several.end())));
  }
  // Every reply scripted in this test must have been consumed.
  expectAllScriptsUsed(sim);
}

// Checks the exact requests that go out through the axis object.
TEST(SyncMoveContract, AxisObjectRequests) {
  sim::SimulatedController sim;
  sim.setAxes({"axis1"});
  auto rpc = connectAndLogin(sim);
  auto axis = rpc->getSyncMove("axis1");
  ASSERT_NE(axis, nullptr);

  sim.reply("axis1.SyncMove.frameDeleteAll", 0);
  EXPECT_EQ(axis->frameDeleteAll(), 0);
  auto request = sim.requests().back();
  // With no parameters, requestText takes only the method name.
  EXPECT_EQ(request.raw, requestText(request, "axis1.SyncMove.frameDeleteAll"));

  sim.reply("axis1.SyncMove.axisGroupMoveJoint", 0);
  // The empty vector must go out as []. The ints 1 and 2 must go out as 1.0 and 2.0, with keys in
  // alphabetical order.
  axis->axisGroupMoveJoint("g", {}, 1, 2);
  request = sim.requests().back();
  EXPECT_EQ(request.raw,
            requestText(request, "axis1.SyncMove.axisGroupMoveJoint", R"({"a":1.0,"group_name":"g","q":[],"v":2.0})"));

  // A true reply must come back as true from the axis object.
  sim.reply("axis1.SyncMove.syncMoveSegment", true);
  EXPECT_TRUE(axis->syncMoveSegment(7));
  request = sim.requests().back();
  EXPECT_EQ(request.raw, requestText(request, "axis1.SyncMove.syncMoveSegment", R"({"id":7})"));
  // No scripted reply may be left over.
  expectAllScriptsUsed(sim);
}

}  // namespace
}  // namespace zarn::test::sync_move_contract_test
