// The RPC connection reuses its buffers: in the steady state an exchange allocates only the
// reply text it returns. Counts the allocations the calling thread makes inside Send.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <asio.hpp>

#include "connector_asio/connector_asio.h"
#include "simulated_controller/simulated_controller.h"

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

TEST(RpcExchangeAllocations, SteadyStateAllocatesOnlyTheReply) {
  sim::SimulatedController sim;
  sim.setDefault("M", std::vector<double>{1, 2, 3, 4, 5, 6});
  kivo_sdk::ConnectorAsio connector;
  connector.setLogHandler([](int, const char*, int, const std::string&) {});
  connector.setSkipLoginCheck(true);
  connector.setRequestTimeout(2000);
  ASSERT_EQ(connector.connect("127.0.0.1", sim.rpcPort()), 0);
  const std::string request = R"({"id":"steady-0001","jsonrpc":"2.0","method":"M","params":[]})";
  for (int i = 0; i < 3; ++i) connector.Send(request);  // buffers grow to size once

  constexpr int kCalls = 50;
  size_t counted = 0;
  for (int i = 0; i < kCalls; ++i) {
    allocations = 0;
    counting = true;
    const std::string reply = connector.Send(request);
    counting = false;
    counted += allocations;
    ASSERT_GT(reply.size(), 15u);  // beyond the small-string buffer: the one allocation
  }
  EXPECT_LE(counted, static_cast<size_t>(kCalls));
}

}  // namespace
}  // namespace zarn::test
