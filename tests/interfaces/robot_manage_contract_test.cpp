// RobotManage: every method against the contract table, then the request bytes and result
// conversions of the members that convert their own results.

#include <gtest/gtest.h>

#include "jsonrpc_client/algorithm_json.h"
#include "support/contract.h"
#include "zarn/common_interface/kivo_api.h"
#include "zarn/common_interface/robot_manage.h"

namespace zarn::test::robot_manage_contract_test {
namespace {

using common_interface::OperationalModeType;
using common_interface::RobotControlModeType;
using common_interface::RobotManage;
using contract::Case;
using contract::Kind;
using M = RobotManage;

// Six zeros are the exception-free sample for getHandguideFreeAxes, whatever length the reply has.
const json kSixInts = std::vector<int>(6, 0);
// Six 0.0 values are the exception-free sample for getHandguideFeature.
const json kSixDoubles = std::vector<double>(6, 0.0);

// Plain int command without parameters: the controller's code passes through.
Case<M> command(const char* method, int (M::*f)()) {
  // The reply 7 passes through as the result, and the sample is 0.
  return {method, {}, [f](M& o) { return json((o.*f)()); }, 7, 7, 0};
}
// The reply is false and the sample true, so returning the sample instead of the converted reply
// fails the row.
Case<M> query(const char* method, bool (M::*f)()) {
  return {method, {}, [f](M& o) { return json((o.*f)()); }, false, false, true};
}

// A function-local static is built on the first call and returned by reference, so kListed and the
// test share one table that lives for the whole run.
const std::vector<Case<M>>& cases() {
  using namespace contract;
  // Rows name the remote method, its parameter keys and kinds, the call, then reply, result and
  // sample. Mode rows expect the enum by name: setOperationalMode must send Manual, and the
  // fallbacks of the two getters are Automatic and Unknown.
  static const std::vector<Case<M>> kCases = {
      // Power, start-up, brakes and stops.
      command("poweron", &M::poweron),
      command("startup", &M::startup),
      command("releaseRobotBrake", &M::releaseRobotBrake),
      command("lockRobotBrake", &M::lockRobotBrake),
      command("poweroff", &M::poweroff),
      command("setUnlockProtectiveStop", &M::setUnlockProtectiveStop),
      // Drive modes, simulation and link mode.
      {"backdrive", {{"enable", Kind::Bool}}, [](M& o) { return json(o.backdrive(b(0))); }, -3, -3, 0},
      query("isBackdriveEnabled", &M::isBackdriveEnabled),
      {"freedrive", {{"enable", Kind::Bool}}, [](M& o) { return json(o.freedrive(b(0))); }, 1, 1, 0},
      query("isFreedriveEnabled", &M::isFreedriveEnabled),
      {"setSim", {{"enable", Kind::Bool}}, [](M& o) { return json(o.setSim(b(0))); }, 2, 2, 0},
      query("isSimulationEnabled", &M::isSimulationEnabled),
      {"setLinkModeEnable", {{"enable", Kind::Bool}}, [](M& o) { return json(o.setLinkModeEnable(b(0))); }, 3, 3, 0},
      query("isLinkModeEnabled", &M::isLinkModeEnabled),
      // Hand guiding.
      {"setHandguideParams", {{"freeAxes", Kind::Ints}, {"feature", Kind::Doubles}},
       [](M& o) { return json(o.setHandguideParams(iv(0), dv(1))); }, 4, 4, 0},
      {"handguideMode", {{"freeAxes", Kind::Ints}, {"feature", Kind::Doubles}},
       [](M& o) { return json(o.handguideMode(iv(0), dv(1))); }, 5, 5, 0},
      command("exitHandguideMode", &M::exitHandguideMode),
      command("getHandguideStatus", &M::getHandguideStatus),
      command("getHandguideTrigger", &M::getHandguideTrigger),
      query("isHandguideEnabled", &M::isHandguideEnabled),
      {"getHandguideFreeAxes", {}, [](M& o) { return json(o.getHandguideFreeAxes()); }, {1, 0, 1}, {1, 0, 1},
       kSixInts},
      {"getHandguideFeature", {}, [](M& o) { return json(o.getHandguideFeature()); }, {0.5, 1}, {0.5, 1.0},
       kSixDoubles},
      // Operational and control modes.
      {"setOperationalMode", {{"mode", Kind::Custom, "Manual"}},
       [](M& o) { return json(o.setOperationalMode(OperationalModeType::Manual)); }, 6, 6, 0},
      {"getOperationalMode", {}, [](M& o) { return json(o.getOperationalMode()); }, "Manual", "Manual", "Automatic"},
      {"getRobotControlMode", {}, [](M& o) { return json(o.getRobotControlMode()); }, "Collision", "Collision",
       "Unknown"},
      // Recording.
      {"startRecord", {{"file_name", Kind::String}}, [](M& o) { return json(o.startRecord(s(0))); }, 8, 8, 0},
      command("stopRecord", &M::stopRecord),
      {"pauseRecord", {{"pause", Kind::Bool}}, [](M& o) { return json(o.pauseRecord(b(0))); }, 9, 9, 0},
      {"startRecordCache", {{"name", Kind::String}}, [](M& o) { return json(o.startRecordCache(s(0))); }, 10, 10, 0},
      command("stopRecordCache", &M::stopRecordCache),
      {"pauseRecordCache", {{"pause", Kind::Bool}}, [](M& o) { return json(o.pauseRecordCache(b(0))); }, 11, 11, 0},
      {"recordCacheFree", {{"name", Kind::String}}, [](M& o) { return json(o.recordCacheFree(s(0))); }, 12, 12, 0},
      // Maintenance and diagnosis.
      command("restartInterfaceBoard", &M::restartInterfaceBoard),
      {"generateDiagnoseFile", {{"reason", Kind::String}}, [](M& o) { return json(o.generateDiagnoseFile(s(0))); },
       13, 13, 0},
  };
  return kCases;
}

// Its rows must name every method the header declares (remote_method_list_test).
const contract::Listed kListed("RobotManage", cases);

TEST(RobotManageContract, EveryMethod) {
  // The remote name of each row is robot1.RobotManage. followed by the row's name, on the object
  // that getRobotManage returns.
  contract::runOnRobot<RobotManage, common_interface::RobotManageImpl>(&common_interface::RobotInterface::getRobotManage,
                                                                       "robot1.RobotManage.", cases());
}

TEST(RobotManageContract, ObjectWithoutRecordFails) {
  // Built directly rather than through a robot interface, so it has no record to send with.
  RobotManage bare;
  expectEachFailsWithoutRecord({[&] { bare.poweron(); }});
}

// The request exactly as written, with the id the client drew.
std::string wire(const sim::Request& r, const std::string& method, const std::string& params = "") {
  // Builds the expected text with the id the client actually drew, so no id needs replacing before
  // the comparison.
  return requestText(r, "robot1.RobotManage." + method, params);
}

class RobotManageCalls : public ClientTest {
 protected:
  // Taken from the robot1 interface, so requests go out as robot1.RobotManage.*.
  std::shared_ptr<RobotManage> manage = rpc->getRobotInterface("robot1")->getRobotManage();

  // Copies the most recent request, so at least one call must have been made first.
  sim::Request last() { return sim.requests().back(); }
};

TEST_F(RobotManageCalls, ModeRequestsByteExact) {
  sim.reply("robot1.RobotManage.getOperationalMode", "Manual");
  manage->getOperationalMode();
  // A member without parameters sends no params key at all.
  EXPECT_EQ(last().raw, wire(last(), "getOperationalMode"));

  sim.reply("robot1.RobotManage.getRobotControlMode", "Servo");
  manage->getRobotControlMode();
  EXPECT_EQ(last().raw, wire(last(), "getRobotControlMode"));

  // A value without a name goes out under the table's first name.
  sim.reply("robot1.RobotManage.setOperationalMode", 0);
  // 5 is cast to OperationalModeType and has no name; the reply 0 is there only so that the call
  // returns.
  manage->setOperationalMode(static_cast<OperationalModeType>(5));
  EXPECT_EQ(last().raw, wire(last(), "setOperationalMode", R"({"mode":"Disabled"})"));

  sim.reply("robot1.RobotManage.pauseRecordCache", 0);
  manage->pauseRecordCache(false);
  // false is still sent as a parameter rather than being left out.
  EXPECT_EQ(last().raw, wire(last(), "pauseRecordCache", R"({"pause":false})"));

  // Lists go out as given: integers stay integers, 1 is written as a float, nothing is padded.
  sim.reply("robot1.RobotManage.handguideMode", 0);
  manage->handguideMode({1, 0, 1}, {0.5, 1});
  // feature comes before freeAxes because keys go out in alphabetical order.
  EXPECT_EQ(last().raw, wire(last(), "handguideMode", R"({"feature":[0.5,1.0],"freeAxes":[1,0,1]})"));
}

TEST_F(RobotManageCalls, ModeResultsByName) {
  struct Row {
    json reply;
    OperationalModeType operational;
    RobotControlModeType control;
  };
  // Any reply that matches no name gives Disabled for the operational mode and Unknown for the
  // control mode. Disabled differs from the Automatic fallback used on failure, so an unknown name
  // can be told apart from a failed call.
  const Row rows[] = {
      {"Manual", OperationalModeType::Manual, RobotControlModeType::Unknown},
      {"Automatic", OperationalModeType::Automatic, RobotControlModeType::Unknown},
      {"Collision", OperationalModeType::Disabled, RobotControlModeType::Collision},
      {"Freedrive", OperationalModeType::Disabled, RobotControlModeType::Freedrive},
      {"manual", OperationalModeType::Disabled, RobotControlModeType::Unknown},  // names are case-sensitive
      {2, OperationalModeType::Disabled, RobotControlModeType::Unknown},         // numbers are no names
      {nullptr, OperationalModeType::Disabled, RobotControlModeType::Unknown},
      {json::array({"Manual"}), OperationalModeType::Disabled, RobotControlModeType::Unknown},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reply.dump());
    // Both getters get the same reply so that one row checks both conversions.
    sim.reply("robot1.RobotManage.getOperationalMode", row.reply);
    sim.reply("robot1.RobotManage.getRobotControlMode", row.reply);
    // An unknown name is no failure: with exceptions on, a failure would throw here.
    EXPECT_EQ(manage->getOperationalMode(), row.operational);
    EXPECT_EQ(manage->getRobotControlMode(), row.control);
  }
}

TEST_F(RobotManageCalls, ModeFailuresMapLikeTheTypedCall) {
  struct Row {
    const char* what;
    sim::Step step;
    int code;
  };
  // Each kind of failure maps to its own client code: method not found gives -10, the server error
  // range gives -13, and a reply that is not JSON gives -14.
  const Row rows[] = {
      {"method not found", sim::error(-32601, "Method not found"), -10},
      {"server error range", sim::error(-32050, "busy"), -13},
      {"not JSON", sim::text("{oops"), -14},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string name = "robot1.RobotManage.getOperationalMode";
    // Checks the code and, with exceptions off, the throw; in exception-free mode it checks the
    // Automatic fallback.
    expectFailure(
        *rpc, name, row.code, [&] { sim.script(name, {row.step}); }, [&] { return manage->getOperationalMode(); },
        OperationalModeType::Automatic);
    rpc->setExceptionFree(true);
    // The same failure on getRobotControlMode gives Unknown in exception-free mode and sets the
    // same code.
    sim.script("robot1.RobotManage.getRobotControlMode", {row.step});
    EXPECT_EQ(manage->getRobotControlMode(), RobotControlModeType::Unknown);
    EXPECT_EQ(rpc->errorCode(), row.code);
    rpc->setExceptionFree(false);
  }
  // The method-not-found text carries the controller's code and message.
  sim.replyError("robot1.RobotManage.getRobotControlMode", -32601, "Method not found");
  // kivoFailure returns the thrown exception, whose text combines the full remote name, the
  // controller's code and its message.
  EXPECT_STREQ(kivoFailure([&] { manage->getRobotControlMode(); }).what(),
               "robot1.RobotManage.getRobotControlMode--32601: Method not found");
  // A later success leaves the last code in place.
  sim.reply("robot1.RobotManage.getOperationalMode", "Manual");
  // A success still converts normally after the earlier failures.
  EXPECT_EQ(manage->getOperationalMode(), OperationalModeType::Manual);
  // errorCode keeps -10 from the last failure, the method-not-found error above, because a success
  // does not clear it.
  EXPECT_EQ(rpc->errorCode(), -10);
}

}  // namespace
}  // namespace zarn::test::robot_manage_contract_test
