// The RPC connection reuses its buffers: in the steady state an exchange allocates only the
// reply text it returns, nothing when it is given the same reply text each time, and a typed
// call only its result. Counts the allocations the calling thread makes inside the calls.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <asio.hpp>

#include "connector_asio/connector_asio.h"
#include "simulated_controller/simulated_controller.h"
#include "support/client_fixture.h"
#include "zarn/common_interface/motion_control.h"
#include "zarn/common_interface/robot_state.h"

namespace {
thread_local bool counting = false;
thread_local size_t allocations = 0;
}  // namespace

// The replacements pair malloc with free; the compiler cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zarn::test {
namespace {

// Allocations the calling thread makes in `call`, over 50 calls after 3 that let buffers grow.
template <typename Call>
size_t steadyAllocations(Call&& call) {
  for (int i = 0; i < 3; ++i) call();
  size_t counted = 0;
  for (int i = 0; i < 50; ++i) {
    allocations = 0;
    counting = true;
    call();
    counting = false;
    counted += allocations;
  }
  return counted;
}

// A connection to a simulated controller whose method "M" answers six doubles.
class ConnectedExchange : public testing::Test {
 protected:
  void SetUp() override {
    sim.setDefault("M", std::vector<double>{1, 2, 3, 4, 5, 6});
    connector.setLogHandler([](int, const char*, int, const std::string&) {});
    connector.setSkipLoginCheck(true);
    connector.setRequestTimeout(2000);
    ASSERT_EQ(connector.connect("127.0.0.1", sim.rpcPort()), 0);
  }
  sim::SimulatedController sim;
  kivo_sdk::ConnectorAsio connector;
  const std::string request = R"({"id":"steady-0001","jsonrpc":"2.0","method":"M","params":[]})";
  const std::string expectedReply = R"({"id":"steady-0001","jsonrpc":"2.0","result":[1.0,2.0,3.0,4.0,5.0,6.0]})";
};

// The reply returned is the one allocation (it is beyond the small-string buffer).
TEST_F(ConnectedExchange, SteadyStateAllocatesOnlyTheReply) {
  std::string reply;
  EXPECT_LE(steadyAllocations([&] { reply = connector.Send(request); }), 50u);
  EXPECT_EQ(reply, expectedReply);
}

TEST_F(ConnectedExchange, AReplyTextGivenEachTimeIsReused) {
  std::string reply;
  EXPECT_EQ(steadyAllocations([&] { connector.SendInto(request, reply); }), 0u);
  EXPECT_EQ(reply, expectedReply);
}

// A typed call reuses its thread's request and reply texts: it allocates its result only.
TEST(RpcExchangeAllocations, TypedCallsAllocateOnlyTheirResult) {
  sim::SimulatedController sim;
  const std::vector<double> pose{0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  sim.setDefault("robot1.RobotState.getTcpPose", pose);
  sim.setDefault("robot1.MotionControl.moveJoint", 0);
  auto rpc = connectAndLogin(sim);
  auto robot = rpc->getRobotInterface("robot1");
  auto state = robot->getRobotState();
  auto motion = robot->getMotionControl();
  const std::vector<double> q{0.1, -0.2, 0.3, -0.4, 0.5, -0.6};
  std::vector<double> got;
  int moved = -1;
  EXPECT_EQ(steadyAllocations([&] { got = state->getTcpPose(); }), 50u) << "one for each result";
  EXPECT_EQ(steadyAllocations([&] { moved = motion->moveJoint(q, 1.2, 0.25, 0.0, 0.0); }), 0u);
  EXPECT_EQ(got, pose);
  EXPECT_EQ(moved, 0);
}

}  // namespace
}  // namespace zarn::test
