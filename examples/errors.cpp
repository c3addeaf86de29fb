// How failures show: return codes of the client calls, KivoException from the interface
// methods, and exception-free mode, where a failed call returns its sample value instead
// and errorCode() tells the failure.
//
// The negative codes of connect, login and a failed call are the client's own (the README's
// table); returnValue2Str() gives the controller's texts for its result codes, which mean
// other things ("Cannot access" for 7), so this program names the client's codes itself.
//
//   errors [host=127.0.0.1] [rpc_port=30004] [user=zarn] [password=zarn]
//
// The exit status is 0 only when each failure showed as described: the wrong password's -7,
// the unknown robot's exception, the dropped connection's exception and error code.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "example_cli.h"
#include "zarn/kivo_sdk/rpc_client.h"

using zarn::common_interface::KivoException;

namespace {

// What the client's own codes mean.
const char* clientCodeMeaning(int code) {
  switch (code) {
    case 0: return "success";
    case -1: return "not connected";
    case -2: return "not logged in";
    case -3: return "socket not open";
    case -4: return "busy: another call held the connection";
    case -5: return "send failed";
    case -6: return "no reply within the time-out";
    case -7: return "receive failed, or connect/login refused";
    case -8: return "connection refused";
    case -9: return "the controller answered: invalid request";
    case -10: return "the controller answered: method not found";
    case -11: return "the controller answered: invalid parameters";
    case -12: return "the controller answered: internal error";
    case -13: return "the controller answered: server error";
    case -14: return "reply not understood, or a parameter that cannot be sent";
    case -15: return "incompatible controller version";
    default: return "not one of the client's own codes";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (helpAsked(argc, argv, "errors [host=127.0.0.1] [rpc_port=30004] [user=zarn] [password=zarn]")) return 0;
  const std::string host = argc > 1 ? argv[1] : "127.0.0.1";
  const int port = portArg(argc, argv, 2, 30004);
  auto rpc = std::make_shared<zarn::kivo_sdk::RpcClient>();

  bool shown = true;  // every failure below showed as described
  const auto expect = [&shown](bool seen, const char* what) {
    if (!seen) {
      std::fprintf(stderr, "not as described: %s\n", what);
      shown = false;
    }
  };

  // Client calls return codes: a wrong password is refused with -7.
  if (connectTo(*rpc, host, port) != 0) {
    std::fprintf(stderr, "cannot connect to %s:%d\n", host.c_str(), port);
    return 1;
  }
  int rc = rpc->login("zarn", "wrong password");
  std::printf("login with a wrong password: %d (%s)\n", rc, clientCodeMeaning(rc));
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
    std::printf("exception %d (%s): %s\n", e.code(), clientCodeMeaning(e.code()), e.what());
    thrown = e.code() < 0;
  }
  expect(thrown, "a call on a dropped connection throws");

  // Exception-free mode: the same failure returns the sample value (six zeros for a list,
  // 0 for a number, true for a bool) and errorCode() tells what happened.
  rpc->setExceptionFree(true);
  const auto q = state->getJointPositions();
  const int code = rpc->errorCode();
  std::printf("exception-free: %zu values, errorCode %d (%s)\n", q.size(), code, clientCodeMeaning(code));
  expect(code < 0, "exception-free mode sets a negative error code");
  // An unknown robot gives no interface at all in this mode.
  const bool none = rpc->getRobotInterface("no such robot") == nullptr;
  std::printf("unknown robot gives %s\n", none ? "nothing" : "an interface");
  expect(none, "an unknown robot gives no interface in exception-free mode");
  return shown ? 0 : 1;
}
