// Uses a global ServiceInterface from a global guard's destructor, after main returned (a
// "stop the arm at exit" pattern): reads the joint angles and logs out, and makes a client
// whose failed connect logs through the process-wide handler the program set in main.
// Usage: zarn_exit_from_static CREDENTIAL BASE_PORT (user name and password alike).
// Exits 0 once the guard's calls ended, whatever they returned; 2 when the login failed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zarn/kivo_sdk/rpc_client.h"
#include "zarn/legacy/service_interface.h"
#include "zarn/log.h"

namespace {

kivo_robot_namespace::ServiceInterface service;

struct Guard {
  ~Guard() {
    kivo_robot_namespace::wayPoint_S waypoint{};
    const int read = service.robotServiceGetCurrentWaypointInfo(waypoint);
    const int logout = service.robotServiceLogout();
    zarn::kivo_sdk::RpcClient client;
    const int connect = client.connect("127.0.0.1", 1);
    std::fprintf(stderr, "at exit: read %d, logout %d, connect %d\n", read, logout, connect);
  }
} guard;  // destroyed before the service

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  // A handler with state of its own on the heap: a use after it was freed shows.
  const std::string prefix(64, '>');
  zarn::setGlobalLogHandler([prefix](int, const char*, int, const std::string& message) {
    std::fprintf(stderr, "%.2s %s\n", prefix.c_str(), message.c_str());
  });
  if (service.robotServiceLogin("127.0.0.1", std::atoi(argv[2]), argv[1], argv[1]) != 0) return 2;
  kivo_robot_namespace::wayPoint_S waypoint{};
  return service.robotServiceGetCurrentWaypointInfo(waypoint) == 0 ? 0 : 2;
}
