// How failures show: return codes of the client calls, KivoException from the interface
// methods, and exception-free mode, where a failed call returns its sample value instead
// and errorCode() tells the failure.
//
//   errors [host=127.0.0.1] [rpc_port=30004] [user=zarn] [password=zarn]
//
// The exit status is 0 only when each failure showed as described: the wrong password's -7,
// the unknown robot's exception, the dropped connection's exception and error code.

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

  bool shown = true;  // every failure below showed as described
  const auto expect = [&shown](bool seen, const char* what) {
    if (!seen) {
      std::fprintf(stderr, "not as described: %s\n", what);
      shown = false;
    }
  };

  // Client calls return codes: a wrong password is refused with -7.
  if (rpc->connect(host, port) != 0) {
    std::fprintf(stderr, "cannot connect to %s:%d\n", host.c_str(), port);
    return 1;
  }
  int rc = rpc->login("zarn", "wrong password");
  std::printf("login with a wrong password: %d %s\n", rc, returnValue2Str(rc));
  expect(rc == -7, "a wrong password gives -7");
  if (rpc->login(argc > 3 ? argv[3] : "zarn", argc > 4 ? argv[4] : "zarn") != 0) return 1;

  // Interface methods and the robot directory throw KivoException with a negative code.
  bool thrown = false;
  try {
    rpc->getRobotInterface("no such robot");
  } catch (const KivoException& e) {
    std::printf("exception %d: %s\n", e.code(), e.what());
    thrown = e.code() < 0;
  }
  expect(thrown, "an unknown robot throws");

  // A call on a dropped connection fails as well.
  auto state = rpc->getRobotInterface(rpc->getRobotNames().at(0))->getRobotState();
  rpc->disconnect();
  thrown = false;
  try {
    state->getJointPositions();
  } catch (const KivoException& e) {
    std::printf("exception %d: %s\n", e.code(), e.what());
    thrown = e.code() < 0;
  }
  expect(thrown, "a call on a dropped connection throws");

  // Exception-free mode: the same failure returns the sample value (six zeros for a list,
  // 0 for a number, true for a bool) and errorCode() tells what happened.
  rpc->setExceptionFree(true);
  const auto q = state->getJointPositions();
  const int code = rpc->errorCode();
  std::printf("exception-free: %zu values, errorCode %d %s\n", q.size(), code, returnValue2Str(code));
  expect(code < 0, "exception-free mode sets a negative error code");
  // An unknown robot gives no interface at all in this mode.
  const bool none = rpc->getRobotInterface("no such robot") == nullptr;
  std::printf("unknown robot gives %s\n", none ? "nothing" : "an interface");
  expect(none, "an unknown robot gives no interface in exception-free mode");
  return shown ? 0 : 1;
}
