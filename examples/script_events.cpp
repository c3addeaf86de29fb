// Send a script to the controller and follow what it reports: variable updates and errors.
//
//   script_events [host=127.0.0.1] [script_port=30002]

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "example_cli.h"
#include "zarn/kivo_sdk/script_client.h"

int main(int argc, char** argv) {
  if (helpAsked(argc, argv, "script_events [host=127.0.0.1] [script_port=30002]")) return 0;
  const std::string host = argc > 1 ? argv[1] : "127.0.0.1";
  const int port = portArg(argc, argv, 2, 30002);

  // Declared before the client: its callbacks use them until it is gone.
  std::mutex mutex;
  std::condition_variable changed;
  int updates = 0, errors = 0;

  zarn::kivo_sdk::ScriptClient script;
  // Callbacks run on the client's receive thread: subscribe them before connecting.
  script.subscribeVariableUpdate([&](const std::string& name, const std::string& value) {
    std::printf("variable %s = %s\n", name.c_str(), value.c_str());
    std::lock_guard<std::mutex> lock(mutex);
    ++updates;
    changed.notify_all();
  });
  script.subscribeScriptError2([&](const std::string& data, const std::string& traceback) {
    std::printf("script error %s %s\n", data.c_str(), traceback.c_str());
    std::lock_guard<std::mutex> lock(mutex);
    ++errors;
    changed.notify_all();
  });
  if (connectTo(script, host, port) != 0 || script.login("", "") != 0) {
    std::fprintf(stderr, "cannot connect to the script channel\n");
    return 1;
  }

  // A function "pick" with two variables, sent as "def pick() ... end".
  script.send("pick", [](zarn::kivo_sdk::ScriptWriter& w) {
    w.append("local count = 3").append("local label = \"tray A\"");
    return 0;
  });
  // A script that fails: the controller reports the error.
  script.sendString("error(\"gripper not ready\")");

  std::unique_lock<std::mutex> lock(mutex);
  const bool seen = changed.wait_for(lock, std::chrono::seconds(5), [&] { return updates >= 2 && errors >= 1; });
  lock.unlock();
  script.disconnect();
  return seen ? 0 : 1;
}
