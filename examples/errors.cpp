// How failures show: return codes of the client calls, KivoException from the interface
// methods, and exception-free mode, where a failed call returns its sample value instead
// and errorCode() tells the failure.
//
//   errors [host=127.0.0.1] [rpc_port=30004] [user=zarn] [password=zarn]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "zarn/kivo_sdk/rpc_client.h"

using zarn::common_interface::KivoException;
using zarn::common_interface::returnValue2Str;

int main(int argc, char** argv) {
  const std::string host = argc > 1 ? argv[1] : "127.0.0.1";
  const int port = argc > 2 ? std::atoi(argv[2]) : 30004;
  auto rpc = std::make_shared<zarn::kivo_sdk::RpcClient>();

  // Client calls return codes: a wrong password is refused with -7.
  rpc->connect(host, port);
  int rc = rpc->login("zarn", "wrong password");
  std::printf("login with a wrong password: %d %s\n", rc, returnValue2Str(rc));
  if (rpc->login(argc > 3 ? argv[3] : "zarn", argc > 4 ? argv[4] : "zarn") != 0) return 1;

  // Interface methods throw KivoException: its code is negative, its text names the method.
  try {
    rpc->getRobotInterface("no such robot");
  } catch (const KivoException& e) {
    std::printf("exception %d: %s\n", e.code(), e.what());
  }

  // A call on a dropped connection fails as well.
  auto state = rpc->getRobotInterface(rpc->getRobotNames().at(0))->getRobotState();
  rpc->disconnect();
  try {
    state->getJointPositions();
  } catch (const KivoException& e) {
    std::printf("exception %d: %s\n", e.code(), e.what());
  }

  // Exception-free mode: the same failure returns the sample value (six zeros for a list,
  // 0 for a number, true for a bool) and errorCode() tells what happened.
  rpc->setExceptionFree(true);
  const auto q = state->getJointPositions();
  std::printf("exception-free: %zu values, errorCode %d %s\n", q.size(), rpc->errorCode(),
              returnValue2Str(rpc->errorCode()));
  // An unknown robot gives no interface at all in this mode.
  std::printf("unknown robot gives %s\n", rpc->getRobotInterface("no such robot") ? "an interface" : "nothing");
  return rpc->errorCode() != 0 ? 0 : 1;
}
