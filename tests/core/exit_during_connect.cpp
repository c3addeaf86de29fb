// Calls exit(9) while another thread connects a global client to an address that does not
// answer; the process must end at once with that status.
// Usage: zarn_exit_during_connect rpc|rtde|script PORT
#include <chrono>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string kind = argv[1];
  const int port = std::atoi(argv[2]);
  const auto quiet = [](int, const char*, int, const std::string&) {};
  rpc.setLogHandler(quiet);
  rtde.setLogHandler(quiet);
  script.setLogHandler(quiet);
  const int before = zarn::test::synSentCount(port);
  std::thread([kind, port] {
    if (kind == "rpc") rpc.connect("127.0.0.1", port);
    if (kind == "rtde") rtde.connect("127.0.0.1", port);
    if (kind == "script") script.connect("127.0.0.1", port);
  }).detach();
  // Exits once the connect's handshake is under way.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (zarn::test::synSentCount(port) <= before) {
    if (std::chrono::steady_clock::now() > until) return 3;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::exit(9);
}
