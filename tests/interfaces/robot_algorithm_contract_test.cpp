// RobotAlgorithm: every method against the contract table, the request bytes of the nested
// records and of the members that convert their own results, those conversions, and the
// name tables of the management and algorithm enums.

#include <gtest/gtest.h>

#include <cctype>

#include "jsonrpc_client/algorithm_json.h"
#include "support/contract.h"
#include "zarn/common_interface/kivo_api.h"
#include "zarn/common_interface/robot_algorithm.h"

namespace zarn::test::robot_algorithm_contract_test {
namespace {

using common_interface::Enveloping;
using common_interface::EnvelopingShape;
using common_interface::MoveAxisType;
using common_interface::OperationalModeType;
using common_interface::RobotAlgorithm;
using common_interface::RobotControlModeType;
using common_interface::TrajConfig;
using common_interface::VibrationRecalibrationParameter;
using contract::Case;
using contract::Kind;
using A = RobotAlgorithm;

// Six zeros as a JSON array; the rows below combine it into the shapes their members reply with.
const json kSix = std::vector<double>(6, 0.0);
// Six rows of six zeros, the last value of the path-planning rows below.
const json kSixRows = std::vector<std::vector<double>>(6, std::vector<double>(6, 0.0));
// A six-element vector paired with a zero code; getRobotConfiguration's {0, 0} and
// calibrateTcpForceSensor's four-part value show the same pairing as the fallbacks OwnConversions
// expects.
const json kVecCodeSample = json::array({kSix, 0});
const json kRowsCodeSample = json::array({kSixRows, 0});
// Replies of the two tuple shapes; integral floats must read back as doubles.
const json kVecCode = json::parse("[[0.5, 1, -2.25], 3]");
// The rows need not share a length: one row has two values and the next has one, and they read
// back as they stand with the code -4.
const json kRowsCode = json::parse("[[[0.5, 1], [2]], -4]");

// The request bytes in kTrajConfigJson are the encoding of exactly this value, so a change here
// needs the same change there.
TrajConfig trajConfig() {
  TrajConfig c;
  // Covers both enveloping forms: a Column with arguments and an empty stl_path, and an Stl with a
  // path and no arguments; the integral 2 goes out as 2.0.
  c.envelopings = {{EnvelopingShape::Column, {0.1, 2}, ""}, {EnvelopingShape::Stl, {}, "/data/tool.stl"}};
  c.move_axis = MoveAxisType::Joint_4_5_6;
  c.init_joint = {0, 0.5};
  c.upper_joint_bound = {3};
  c.lower_joint_bound = {-3};
  c.max_velocity = {1.5};
  // An empty list still goes out as the key with [] rather than being dropped.
  c.max_acceleration = {};
  return c;
}
// Keys in byte order; upper bound declared before lower bound in the record.
const char* kTrajConfigJson =
    R"({"envelopings":[{"ep_args":[0.1,2.0],"shape":"Column","stl_path":""},)"
    R"({"ep_args":[],"shape":"Stl","stl_path":"/data/tool.stl"}],"init_joint":[0.0,0.5],)"
    R"("lower_joint_bound":[-3.0],"max_acceleration":[],"max_velocity":[1.5],"move_axis":"Joint_4_5_6",)"
    R"("upper_joint_bound":[3.0]})";

// Only the mass varies; kVibrationJson holds "mass":2.0, so it matches vibration(2) only, the
// value both callers build.
VibrationRecalibrationParameter vibration(double mass) {
  VibrationRecalibrationParameter p;
  p.mass = mass;
  p.cog = {0, 0, 0.05};
  p.inertia = {};
  p.points = {{1, 2}, {3}};
  p.stiff_section = {};
  p.stiff_param = {{0.5}};
  return p;
}
// Keys sorted byte-wise put stiff_param before stiff_section, since 'p' sorts before 's', whatever
// order the record declares them in.
const char* kVibrationJson =
    R"({"cog":[0.0,0.0,0.05],"inertia":[],"mass":2.0,"points":[[1.0,2.0],[3.0]],"stiff_param":[[0.5]],)"
    R"("stiff_section":[]})";

// The table is a function-local static, built on the first call; kListed is given the function
// itself rather than the vector.
const std::vector<Case<A>>& cases() {
  using namespace contract;
  // Each row gives the wire name, the parameters in call order, a lambda that calls the member and
  // wraps its result in JSON, the simulated reply, the result expected from it, and a last value.
  // The index passed to dv, d, i, s, b or dm is the position of that parameter in the row's list.
  // In getPayloadIdentifyResult the reply's trailing 99 is absent from the expected value. In
  // needVibrationRecalib, param1 and param2 hold the encodings of vibration(2) and of a default
  // record, matching the arguments the lambda passes.
  static const std::vector<Case<A>> kCases = {
      // Kinematics.
      {"forwardKinematics", {{"q", Kind::Doubles}}, [](A& o) { return json(o.forwardKinematics(dv(0))); }, kVecCode,
       kVecCode, kVecCodeSample},
      {"forwardKinematics1", {{"q", Kind::Doubles}, {"tcp_offset", Kind::Doubles}},
       [](A& o) { return json(o.forwardKinematics1(dv(0), dv(1))); }, kVecCode, kVecCode, kVecCodeSample},
      {"forwardToolKinematics", {{"q", Kind::Doubles}}, [](A& o) { return json(o.forwardToolKinematics(dv(0))); },
       kVecCode, kVecCode, kVecCodeSample},
      {"forwardKinematicsAll", {{"q", Kind::Doubles}}, [](A& o) { return json(o.forwardKinematicsAll(dv(0))); },
       kRowsCode, kRowsCode, kRowsCodeSample},
      {"inverseKinematics", {{"qnear", Kind::Doubles}, {"pose", Kind::Doubles}},
       [](A& o) { return json(o.inverseKinematics(dv(0), dv(1))); }, kVecCode, kVecCode, kVecCodeSample},
      {"inverseKinematics1", {{"qnear", Kind::Doubles}, {"pose", Kind::Doubles}, {"tcp_offset", Kind::Doubles}},
       [](A& o) { return json(o.inverseKinematics1(dv(0), dv(1), dv(2))); }, kVecCode, kVecCode, kVecCodeSample},
      {"inverseKinematicsAll", {{"pose", Kind::Doubles}}, [](A& o) { return json(o.inverseKinematicsAll(dv(0))); },
       kRowsCode, kRowsCode, kRowsCodeSample},
      {"inverseKinematicsAll1", {{"pose", Kind::Doubles}, {"tcp_offset", Kind::Doubles}},
       [](A& o) { return json(o.inverseKinematicsAll1(dv(0), dv(1))); }, kRowsCode, kRowsCode, kRowsCodeSample},
      {"inverseToolKinematics", {{"qnear", Kind::Doubles}, {"pose", Kind::Doubles}},
       [](A& o) { return json(o.inverseToolKinematics(dv(0), dv(1))); }, kVecCode, kVecCode, kVecCodeSample},
      {"inverseToolKinematicsAll", {{"pose", Kind::Doubles}},
       [](A& o) { return json(o.inverseToolKinematicsAll(dv(0))); }, kRowsCode, kRowsCode, kRowsCodeSample},
      {"calcJacobian", {{"q", Kind::Doubles}, {"base_or_end", Kind::Bool}},
       [](A& o) { return json(o.calcJacobian(dv(0), b(1))); }, kVecCode, kVecCode, kVecCodeSample},
      {"getRobotConfiguration", {{"q", Kind::Doubles}}, [](A& o) { return json(o.getRobotConfiguration(dv(0))); },
       {2, 5}, {2, 5}, {0, 0}},
      // Dynamics.
      {"forwardDynamics", {{"q", Kind::Doubles}, {"torqs", Kind::Doubles}},
       [](A& o) { return json(o.forwardDynamics(dv(0), dv(1))); }, kVecCode, kVecCode, kVecCodeSample},
      {"forwardDynamics1", {{"q", Kind::Doubles}, {"torqs", Kind::Doubles}, {"tcp_offset", Kind::Doubles}},
       [](A& o) { return json(o.forwardDynamics1(dv(0), dv(1), dv(2))); }, kVecCode, kVecCode, kVecCodeSample},
      {"frictionModelIdentify",
       {{"q", Kind::Matrix}, {"qd", Kind::Matrix}, {"qdd", Kind::Matrix}, {"temp", Kind::Matrix}},
       [](A& o) { return json(o.frictionModelIdentify(dm(0), dm(1), dm(2), dm(3))); }, false, false, true},
      // Paths.
      {"pathMovej",
       {{"q1", Kind::Doubles}, {"r1", Kind::Double}, {"q2", Kind::Doubles}, {"r2", Kind::Double}, {"d", Kind::Double}},
       [](A& o) { return json(o.pathMovej(dv(0), d(1), dv(2), d(3), d(4))); }, {{1, 2}, {3}}, {{1.0, 2.0}, {3.0}},
       kSixRows},
      {"pathBlend3Points",
       {{"type", Kind::Int},
        {"q_start", Kind::Doubles},
        {"q_via", Kind::Doubles},
        {"q_to", Kind::Doubles},
        {"r", Kind::Double},
        {"d", Kind::Double}},
       [](A& o) { return json(o.pathBlend3Points(i(0), dv(1), dv(2), dv(3), d(4), d(5))); }, json::array(),
       json::array(), kSixRows},
      {"pathMoveS", {{"qs", Kind::Matrix}, {"d", Kind::Double}}, [](A& o) { return json(o.pathMoveS(dm(0), d(1))); },
       {{0.25}}, {{0.25}}, kSixRows},
      {"validatePath",
       {{"type", Kind::Int},
        {"start", Kind::Doubles},
        {"r1", Kind::Double},
        {"end", Kind::Doubles},
        {"r2", Kind::Double},
        {"d", Kind::Double}},
       [](A& o) { return json(o.validatePath(i(0), dv(1), d(2), dv(3), d(4), d(5))); }, -5, -5, 0},
      // Payload identification.
      {"payloadIdentify", {{"data_no_payload", Kind::String}, {"data_with_payload", Kind::String}},
       [](A& o) { return json(o.payloadIdentify(s(0), s(1))); }, 1, 1, 0},
      {"payloadIdentify1", {{"file_name", Kind::String}}, [](A& o) { return json(o.payloadIdentify1(s(0))); }, 2, 2,
       0},
      {"payloadCalculateFinished", {}, [](A& o) { return json(o.payloadCalculateFinished()); }, 3, 3, 0},
      {"getPayloadIdentifyResult", {}, [](A& o) { return json(o.getPayloadIdentifyResult()); },
       json::parse("[1.5, [0, 0, 0.02], [], [1, 2, 3, 4, 5, 6], 99]"),
       json::parse("[1.5, [0.0, 0.0, 0.02], [], [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]]"),
       json::array({0.0, kSix, kSix, kSix})},
      {"generatePayloadIdentifyTraj", {{"name", Kind::String}, {"TrajConfig", Kind::Custom, json::parse(kTrajConfigJson)}},
       [](A& o) { return json(o.generatePayloadIdentifyTraj(s(0), trajConfig())); }, 4, 4, 0},
      {"payloadIdentifyTrajGenFinished", {}, [](A& o) { return json(o.payloadIdentifyTrajGenFinished()); }, 5, 5, 0},
      // Force-sensor and workpiece calibration.
      {"calibrateTcpForceSensor", {{"forces", Kind::Matrix}, {"poses", Kind::Matrix}},
       [](A& o) { return json(o.calibrateTcpForceSensor(dm(0), dm(1))); },
       json::parse("[[1, 2], [3], 4, [5, 6]]"), json::parse("[[1.0, 2.0], [3.0], 4.0, [5.0, 6.0]]"),
       json::array({kSix, kSix, 0.0, kSix})},
      {"calibrateTcpForceSensor2", {{"forces", Kind::Matrix}, {"poses", Kind::Matrix}},
       [](A& o) { return json(o.calibrateTcpForceSensor2(dm(0), dm(1))); },
       json::parse("[[1], [2], 3.5, [4], 5]"), json::parse("[[1.0], [2.0], 3.5, [4.0], 5.0]"),
       json::parse("[[0.0,0.0,0.0,0.0,0.0,0.0], [0.0,0.0,0.0], 0.0, [0.0,0.0], 0.0]")},
      {"calibrateTcpForceSensor3",
       {{"forces", Kind::Matrix}, {"poses", Kind::Matrix}, {"mass", Kind::Double}, {"cog", Kind::Doubles}},
       [](A& o) { return json(o.calibrateTcpForceSensor3(dm(0), dm(1), d(2), dv(3))); }, kVecCode, kVecCode,
       kVecCodeSample},
      {"calibWorkpieceCoordinatePara", {{"q", Kind::Matrix}, {"type", Kind::Int}},
       [](A& o) { return json(o.calibWorkpieceCoordinatePara(dm(0), i(1))); }, kVecCode, kVecCode, kVecCodeSample},
      // Vibration model.
      {"calibVibrationParams",
       {{"q", Kind::Matrix},
        {"qd", Kind::Matrix},
        {"target_q", Kind::Matrix},
        {"target_qd", Kind::Matrix},
        {"target_qdd", Kind::Matrix},
        {"tool_offset", Kind::Doubles}},
       [](A& o) { return json(o.calibVibrationParams(dm(0), dm(1), dm(2), dm(3), dm(4), dv(5))); }, kRowsCode,
       kRowsCode, kRowsCodeSample},
      {"calibVibrationParams1", {{"record_cache_name", Kind::String}, {"tool_offset", Kind::Doubles}},
       [](A& o) { return json(o.calibVibrationParams1(s(0), dv(1))); }, kRowsCode, kRowsCode, kRowsCodeSample},
      {"needVibrationRecalib",
       {{"param1", Kind::Custom, json::parse(kVibrationJson)},
        {"param2", Kind::Custom, json(VibrationRecalibrationParameter{})},
        {"threshold", Kind::Double}},
       [](A& o) { return json(o.needVibrationRecalib(vibration(2), {}, d(2))); }, 1, 1, 0},
  };
  return kCases;
}

// Its rows must name every method the header declares (remote_method_list_test).
const contract::Listed kListed("RobotAlgorithm", cases);

// Runs every row against the interface returned by getRobotAlgorithm, with each row's name
// appended to the prefix to form the wire method, for example
// "robot1.RobotAlgorithm.calibrateTcpForceSensor2".
TEST(RobotAlgorithmContract, EveryMethod) {
  // The implementation type is passed next to the interface type.
  contract::runOnRobot<RobotAlgorithm, common_interface::RobotAlgorithmImpl>(
      &common_interface::RobotInterface::getRobotAlgorithm, "robot1.RobotAlgorithm.", cases());
}

// A default-constructed object is not obtained through a RobotInterface, and a call on it is
// expected to fail.
TEST(RobotAlgorithmContract, ObjectWithoutRecordFails) {
  RobotAlgorithm bare;
  expectEachFailsWithoutRecord({[&] { bare.getRobotConfiguration({}); }});
}

// Uses the fixture's rpc client and sim controller; each test starts with the algorithm of robot
// "robot1".
class RobotAlgorithmCalls : public ClientTest {
 protected:
  std::shared_ptr<RobotAlgorithm> algorithm = rpc->getRobotInterface("robot1")->getRobotAlgorithm();
};

TEST_F(RobotAlgorithmCalls, RequestsByteExact) {
  // One non-empty and one empty row, sent once as forces and once as poses, so both positions must
  // keep the empty inner list.
  const std::vector<std::vector<double>> rows = {{1, 0.5}, {}};
  // A default config goes out with every list empty and move_axis as "Joint_2_6".
  TrajConfig empty;  // no envelopes, empty lists
  TrajConfig unnamed;
  // Neither 7 as a MoveAxisType nor 0 as an EnvelopingShape has a name in the tables checked
  // below, so they go out as "Joint_2_6" and "Cube".
  unnamed.move_axis = static_cast<MoveAxisType>(7);
  unnamed.envelopings = {{static_cast<EnvelopingShape>(0), {}, ""}};
  // Each entry gives the wire name, the call, the reply the simulator returns, and the exact
  // request text. Keys sort byte-wise, so "TrajConfig" precedes "name" because uppercase 'T' sorts
  // before 'n', and "forces" precedes "poses".
  expectExactRequests<A>(sim, *algorithm, "robot1.RobotAlgorithm.", {
      {"generatePayloadIdentifyTraj", [](A& o) { o.generatePayloadIdentifyTraj("first", trajConfig()); }, 0,
       std::string(R"({"TrajConfig":)") + kTrajConfigJson + R"(,"name":"first"})"},
      {"generatePayloadIdentifyTraj", [&](A& o) { o.generatePayloadIdentifyTraj("", empty); }, 0,
       R"({"TrajConfig":{"envelopings":[],"init_joint":[],"lower_joint_bound":[],"max_acceleration":[],)"
       R"("max_velocity":[],"move_axis":"Joint_2_6","upper_joint_bound":[]},"name":""})"},
      // Values without a name go out under the first name of their table.
      {"generatePayloadIdentifyTraj", [&](A& o) { o.generatePayloadIdentifyTraj("x", unnamed); }, 0,
       R"({"TrajConfig":{"envelopings":[{"ep_args":[],"shape":"Cube","stl_path":""}],"init_joint":[],)"
       R"("lower_joint_bound":[],"max_acceleration":[],"max_velocity":[],"move_axis":"Joint_2_6",)"
       R"("upper_joint_bound":[]},"name":"x"})"},
      {"needVibrationRecalib", [](A& o) { o.needVibrationRecalib(vibration(2), {}, 1); }, 0,
       std::string(R"({"param1":)") + kVibrationJson +
           R"(,"param2":{"cog":[],"inertia":[],"mass":0.0,"points":[],"stiff_param":[],"stiff_section":[]},)"
           R"("threshold":1.0})"},
      {"getRobotConfiguration", [](A& o) { o.getRobotConfiguration({0, 1.5}); }, json::array({1, 1}),
       R"({"q":[0.0,1.5]})"},
      {"calibrateTcpForceSensor", [&](A& o) { o.calibrateTcpForceSensor(rows, {{2}}); },
       json::parse("[[],[],0,[]]"), R"({"forces":[[1.0,0.5],[]],"poses":[[2.0]]})"},
      {"calibrateTcpForceSensor2", [&](A& o) { o.calibrateTcpForceSensor2({}, rows); },
       json::parse("[[],[],0,[],0]"), R"({"forces":[],"poses":[[1.0,0.5],[]]})"},
  });
}

// The three members that read mixed arrays themselves: what each reply converts to, and
// which replies fail (-14, or the member's fallback in exception-free mode).
TEST_F(RobotAlgorithmCalls, OwnConversions) {
  using Fn = std::function<json(A&)>;
  // Each callable fixes its arguments, so only the reply changes from row to row.
  const Fn configuration = [](A& o) { return json(o.getRobotConfiguration({0})); };
  const Fn force = [](A& o) { return json(o.calibrateTcpForceSensor({}, {})); };
  const Fn force2 = [](A& o) { return json(o.calibrateTcpForceSensor2({}, {})); };
  // Rows point at one of the three callables rather than holding their own copy.
  struct Row {
    const char* what;
    const char* method;
    const Fn* call;
    json reply;
    json expected;  // null: the conversion fails
  };
  // calibrateTcpForceSensor's fallback: two six-zero vectors, a zero, then another six zeros.
  const json forceFallback = json::array({kSix, kSix, 0.0, kSix});
  const json force2Fallback = json::parse("[[0,0,0,0,0,0],[0,0,0],0.0,[0,0],0.0]");
  // From these rows, getRobotConfiguration reads the first two elements, ignores any further ones,
  // and takes true as 1 and 3.0 as 3. It fails on a shorter reply, on an object, on text, or on
  // 1e12, which does not fit an int. calibrateTcpForceSensor needs at least four elements and
  // ignores a fifth, while calibrateTcpForceSensor2 needs five.
  const Row rows[] = {
      {"configuration in order", "getRobotConfiguration", &configuration, {2, 5}, {2, 5}},
      {"extra elements ignored", "getRobotConfiguration", &configuration, {2, 5, "x"}, {2, 5}},
      {"booleans and integral floats", "getRobotConfiguration", &configuration, {true, 3.0}, {1, 3}},
      {"configuration too short", "getRobotConfiguration", &configuration, {2}, nullptr},
      {"configuration not an array", "getRobotConfiguration", &configuration, {{"a", 1}}, nullptr},
      {"configuration element a text", "getRobotConfiguration", &configuration, {2, "5"}, nullptr},
      {"configuration beyond int", "getRobotConfiguration", &configuration, {2, 1e12}, nullptr},
      {"force in order", "calibrateTcpForceSensor", &force, json::parse("[[1],[2,3],0.5,[4],true]"),
       json::parse("[[1.0],[2.0,3.0],0.5,[4.0]]")},
      {"force boolean as a double", "calibrateTcpForceSensor", &force, json::parse("[[],[],true,[]]"),
       json::parse("[[],[],1.0,[]]")},
      {"force three elements", "calibrateTcpForceSensor", &force, json::parse("[[1],[2],3]"), nullptr},
      {"force vector expected", "calibrateTcpForceSensor", &force, json::parse("[[1],5,3,[4]]"), nullptr},
      {"force null", "calibrateTcpForceSensor", &force, nullptr, nullptr},
      {"force2 in order", "calibrateTcpForceSensor2", &force2, json::parse("[[1],[2],3,[4],false]"),
       json::parse("[[1.0],[2.0],3.0,[4.0],0.0]")},
      {"force2 four elements", "calibrateTcpForceSensor2", &force2, json::parse("[[1],[2],3,[4]]"), nullptr},
      {"force2 text element", "calibrateTcpForceSensor2", &force2, json::parse(R"([[1],["2"],3,[4],5])"), nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Exception-free: the member's own fallback.
    const std::string method = row.method;
    // The fallback is chosen by method name; any method other than the first two gets
    // force2Fallback, which has six, three and two zeros in its vector positions.
    const json fallback = method == "getRobotConfiguration"     ? json{0, 0}
                          : method == "calibrateTcpForceSensor" ? forceFallback
                                                                : force2Fallback;
    // The expected value is compared when the conversion succeeds; a null expected value means the
    // reply must fail, with the fallback as the result in exception-free mode.
    expectConversion(
        sim, *rpc, "robot1.RobotAlgorithm." + method, row.reply, [&] { return (*row.call)(*algorithm); },
        row.expected, fallback);
  }
}

// A JSON-RPC error reply must surface the same way from a member that converts its own result.
TEST_F(RobotAlgorithmCalls, OwnConversionsMapErrorReplies) {
  sim.replyError("robot1.RobotAlgorithm.calibrateTcpForceSensor2", -32601, "Method not found");
  const auto e = kivoFailure([&] { algorithm->calibrateTcpForceSensor2({}, {}); });
  EXPECT_EQ(e.code(), -10);
  // The message is the full method name, a '-', the remote code and the remote text, so the code
  // -32601 gives "--32601".
  EXPECT_STREQ(e.what(), "robot1.RobotAlgorithm.calibrateTcpForceSensor2--32601: Method not found");
  sim.replyError("robot1.RobotAlgorithm.getRobotConfiguration", -32600, "Invalid request");
  // In exception-free mode the failing call returns (0, 0) instead of throwing.
  rpc->setExceptionFree(true);
  EXPECT_EQ(algorithm->getRobotConfiguration({}), std::make_tuple(0, 0));
  // The error code can still be read after exception-free mode is switched off: -32600 maps to -9,
  // where -32601 mapped to -10.
  rpc->setExceptionFree(false);
  EXPECT_EQ(rpc->errorCode(), -9);
}

// Name tables: every value to its name and back; a value without a name goes out under
// the first name, and anything unknown reads as the first value.
template <typename E>
void checkNameTable(const std::vector<std::pair<int, std::string>>& table, int unnamed) {
  // Each pair must hold both ways: the value encodes to the name, and the name decodes to the
  // value.
  for (const auto& [value, name] : table) {
    SCOPED_TRACE(name);
    EXPECT_EQ(json(static_cast<E>(value)), name);
    EXPECT_EQ(json(name).get<E>(), static_cast<E>(value));
  }
  // The first pair in the table, not value 0, is the value every unknown input decodes to.
  const E first = static_cast<E>(table.front().first);
  EXPECT_EQ(json(static_cast<E>(unnamed)), table.front().second);
  // The last name in lower case tests that decoding is case-sensitive; for MoveAxisType,
  // "joint_4_5_6" decodes to Joint_2_6.
  std::string lower = table.back().second;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // The last value given as a JSON number also decodes to the first value, as do an unknown name
  // and null, so only names are read, never numbers.
  for (const json& unknown : {json(lower), json("Nothing"), json(table.back().first), json(nullptr)}) {
    SCOPED_TRACE(unknown.dump());
    EXPECT_EQ(unknown.get<E>(), first);
  }
}

// The last argument is a value missing from the table, which must encode as the table's first
// name.
TEST(ManageAndAlgorithmEnums, NameTables) {
  checkNameTable<OperationalModeType>({{0, "Disabled"}, {1, "Automatic"}, {2, "Manual"}}, 5);
  checkNameTable<RobotControlModeType>({{0, "Unknown"},
                                        {1, "Position"},
                                        {2, "Speed"},
                                        {3, "Servo"},
                                        {4, "Freedrive"},
                                        {5, "Force"},
                                        {6, "Torque"},
                                        {7, "Collision"}},
                                       -1);
  // This table starts at 1, so the unnamed 0 encodes as "Cube" and unknown input decodes to 1.
  checkNameTable<EnvelopingShape>({{1, "Cube"}, {2, "Column"}, {3, "Stl"}}, 0);
  // 7 lies past the last entry, 3, and encodes as "Joint_2_6".
  checkNameTable<MoveAxisType>({{0, "Joint_2_6"}, {1, "Joint_3_6"}, {2, "Joint_4_6"}, {3, "Joint_4_5_6"}}, 7);
}

}  // namespace
}  // namespace zarn::test::robot_algorithm_contract_test
