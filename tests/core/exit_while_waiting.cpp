// Calls exit(9) while another thread waits in a global client: connects to an address that
// does not answer, or sends a large script to a peer that stopped reading. The process must
// end at once with that status. Before the exit of a send it prints the steady clock's time
// in nanoseconds (the system's monotonic clock, the same in every process).
// Usage: zarn_exit_while_waiting rpc|rtde|script|script-send PORT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/unanswered_listener.h"
#include "zarn/kivo_sdk/rpc_client.h"
#include "zarn/kivo_sdk/rtde_client.h"
#include "zarn/kivo_sdk/script_client.h"

namespace {

zarn::kivo_sdk::RpcClient rpc;
zarn::kivo_sdk::RtdeClient rtde;
zarn::kivo_sdk::ScriptClient script;

// Polls `condition` every 2 ms for at most 10 s.
template <class Condition>
bool waitUntil(Condition condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string kind = argv[1];
  const int port = std::atoi(argv[2]);
  const auto quiet = [](int, const char*, int, const std::string&) {};
  rpc.setLogHandler(quiet);
  rtde.setLogHandler(quiet);
  script.setLogHandler(quiet);
  if (kind == "script-send") {
    if (script.connect("127.0.0.1", port) != 0 || script.login("", "") != 0) return 4;
    std::thread([] { script.sendString(std::string(32u << 20, 'x')); }).detach();
    // Exits once the send has filled the buffers (it waits for room then, or is about to).
    if (!waitUntil([&] { return zarn::test::sendQueueBytes(port) > 0; })) return 3;
    std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                      std::chrono::steady_clock::now().time_since_epoch())
                                                      .count()));
    std::fflush(stdout);
    std::exit(9);
  }
  const int before = zarn::test::synSentCount(port);
  std::thread([kind, port] {
    if (kind == "rpc") rpc.connect("127.0.0.1", port);
    if (kind == "rtde") rtde.connect("127.0.0.1", port);
    if (kind == "script") script.connect("127.0.0.1", port);
  }).detach();
  // Exits once the connect's handshake is under way.
  if (!waitUntil([&] { return zarn::test::synSentCount(port) > before; })) return 3;
  std::exit(9);
}
