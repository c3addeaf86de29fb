// zarn_simulated_controller: serves a plausible controller with one robot "robot1" until
// SIGINT or SIGTERM. Once listening, it writes the ports as shell assignments (NAME=port, one
// per line) to stdout and, atomically, to the ready file.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "simulated_controller/default_robot.h"
#include "simulated_controller/rtde_channel.h"
#include "simulated_controller/script_channel.h"
#include "simulated_controller/simulated_controller.h"

namespace {

struct Arguments {
  zarn::sim::SimulatedController::Options rpc;
  std::string readyFile;
};

[[noreturn]] void usage(const char* program, const std::string& problem) {
  std::cerr << program << ": " << problem << "\n"
            << "usage: " << program << " [--rpc-port N] [--user U] [--password P] [--ready-file PATH]\n";
  std::exit(2);
}

Arguments parseArguments(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") usage(argv[0], "serves the RPC channel of a simulated controller");
    if (i + 1 >= argc) usage(argv[0], "missing value for " + flag);
    const std::string value = argv[++i];
    if (flag == "--rpc-port") {
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || port < 0 || port > 65535) usage(argv[0], "bad port " + value);
      args.rpc.rpcPort = static_cast<uint16_t>(port);
    } else if (flag == "--user") {
      args.rpc.user = value;
    } else if (flag == "--password") {
      args.rpc.password = value;
    } else if (flag == "--ready-file") {
      args.readyFile = value;
    } else {
      usage(argv[0], "unknown option " + flag);
    }
  }
  // A server that runs for a long time keeps no record of requests, only their count.
  args.rpc.recordRequests = false;
  return args;
}

// Written to a temporary name in the same directory, then renamed, so a reader sees either
// no file or the whole of it.
bool writeReadyFile(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp." + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::trunc);
    out << text;
    out.flush();
    if (!out) return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments args = parseArguments(argc, argv);

  // Block the stop signals before any thread starts, so that every thread inherits the mask
  // and only sigwait below receives them. A shell starts background jobs with SIGINT
  // ignored, which would discard it, so both get their default action back first.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    zarn::sim::SimulatedController rpc(args.rpc);
    zarn::sim::installDefaultRobot(rpc);
    zarn::sim::RtdeChannel rtde;
    zarn::sim::installDemoRobot(rtde);
    zarn::sim::ScriptChannel script;
    // Each script is answered with the number of scripts run so far.
    script.setScriptHandler([count = 0](const std::string&) mutable {
      return std::vector<nlohmann::json>{{{"event", "updateVariable"}, {"name", "scripts_run"}, {"value", ++count}}};
    });

    // Every channel the controller serves, in the order they are reported. A channel that is
    // not simulated yet reports port 0.
    struct Channel {
      const char* name;
      std::function<uint16_t()> port;
    };
    const std::vector<Channel> channels = {
        {"RPC_PORT", [&rpc] { return rpc.rpcPort(); }},
        {"RTDE_PORT", [&rtde] { return rtde.port(); }},
        {"SCRIPT_PORT", [&script] { return script.port(); }},
    };

    std::ostringstream ready;
    for (const Channel& channel : channels) ready << channel.name << '=' << channel.port() << '\n';
    if (!args.readyFile.empty() && !writeReadyFile(args.readyFile, ready.str())) {
      std::cerr << argv[0] << ": cannot write " << args.readyFile << ": " << std::strerror(errno) << '\n';
      return 1;
    }
    std::cout << ready.str() << std::flush;

    int stopSignal = 0;
    sigwait(&stopSignals, &stopSignal);
  } catch (const std::exception& e) {
    std::cerr << argv[0] << ": " << e.what() << '\n';
    return 1;
  }
  return 0;
}
