// zarn_simulated_controller: serves a plausible controller with one robot "robot1" until
// SIGINT or SIGTERM: the RPC channel with every remote method and a moving arm, the
// real-time channel streaming the same arm, and the script channel. Once listening, it
// writes the ports as shell assignments (NAME=port, one per line) to stdout and,
// atomically, to the ready file.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "simulated_controller/default_robot.h"
#include "simulated_controller/rtde_channel.h"
#include "simulated_controller/script_channel.h"
#include "simulated_controller/script_model.h"
#include "simulated_controller/simulated_controller.h"

namespace {

struct Arguments {
  zarn::sim::SimulatedController::Options rpc;
  zarn::sim::RtdeChannel::Options rtde;
  zarn::sim::ScriptChannel::Options script;
  std::string readyFile;
};

const char kUsage[] = " [--rpc-port N] [--rtde-port N] [--script-port N] [--user U] [--password P] [--ready-file PATH]\n";

void help(const char* program) {
  const zarn::sim::SimulatedController::Options defaults;
  std::cout << "usage: " << program << kUsage << "\n"
            << "Serves a simulated robot-arm controller on 127.0.0.1 until interrupted (Ctrl-C or SIGTERM):\n"
            << "one robot \"robot1\" whose arm moves when commanded, every remote method answered.\n\n"
            << "  --rpc-port N     port of the RPC channel (remote calls)\n"
            << "  --rtde-port N    port of the real-time data channel\n"
            << "  --script-port N  port of the script channel\n"
            << "                   every port defaults to 0: a free port chosen by the system\n"
            << "  --user U         user name the login accepts (default \"" << defaults.user << "\")\n"
            << "  --password P     password the login accepts (default \"" << defaults.password << "\")\n"
            << "  --ready-file F   once listening, write the ports to F as RPC_PORT=..., RTDE_PORT=...,\n"
            << "                   SCRIPT_PORT=... (also printed to standard output)\n\n"
            << "SIGUSR1 drops every open connection (to try a program's reconnect) and serves on.\n"
            << "Example: " << program << " --rpc-port 30004 --rtde-port 30010 --script-port 30002\n"
            << "then connect with RpcClient::connect(\"127.0.0.1\", 30004) and login(\"" << defaults.user
            << "\", \"" << defaults.password << "\").\n";
  std::exit(0);
}

[[noreturn]] void usage(const char* program, const std::string& problem) {
  std::cerr << program << ": " << problem << "\n"
            << "usage: " << program << kUsage << "(--help tells more)\n";
  std::exit(2);
}

uint16_t port(const char* program, const std::string& value) {
  char* end = nullptr;
  const long port = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || port < 0 || port > 65535) usage(program, "bad port " + value);
  return static_cast<uint16_t>(port);
}

Arguments parseArguments(int argc, char** argv) {
  Arguments args;
  const char* const program = argv[0];
  // Every option that takes a value, and what it sets.
  const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> options = {
      {"--rpc-port", [&](const std::string& v) { args.rpc.rpcPort = port(program, v); }},
      {"--rtde-port", [&](const std::string& v) { args.rtde.port = port(program, v); }},
      {"--script-port", [&](const std::string& v) { args.script.port = port(program, v); }},
      {"--user", [&](const std::string& v) { args.rpc.user = v; }},
      {"--password", [&](const std::string& v) { args.rpc.password = v; }},
      {"--ready-file", [&](const std::string& v) { args.readyFile = v; }},
  };
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") help(program);
    const auto option = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.first == flag; });
    if (option == options.end()) usage(program, "unknown option " + flag);
    if (i + 1 >= argc) usage(program, "missing value for " + flag);
    option->second(argv[++i]);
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

// Starts one channel's server; a listener that cannot be set up (the port taken) fails with
// a text that names the channel and the port.
template <typename Server, typename Options>
std::unique_ptr<Server> serve(const char* channel, uint16_t port, const Options& options) {
  try {
    return std::make_unique<Server>(options);
  } catch (const std::system_error& e) {
    throw std::runtime_error(std::string("cannot serve the ") + channel + " channel on 127.0.0.1 port " +
                             (port == 0 ? std::string("(any free one)") : std::to_string(port)) + ": " + e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments args = parseArguments(argc, argv);

  // Block the handled signals before any thread starts, so that every thread inherits the
  // mask and only sigwait below receives them. A shell starts background jobs with SIGINT
  // ignored, which would discard it, so the stop signals get their default action back first.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    const auto rpcServer = serve<zarn::sim::SimulatedController>("RPC", args.rpc.rpcPort, args.rpc);
    auto& rpc = *rpcServer;
    const auto rtdeServer = serve<zarn::sim::RtdeChannel>("real-time", args.rtde.port, args.rtde);
    auto& rtde = *rtdeServer;
    zarn::sim::serveDefaultRobot(rpc, rtde);
    const auto scriptServer = serve<zarn::sim::ScriptChannel>("script", args.script.port, args.script);
    auto& script = *scriptServer;
    zarn::sim::installScriptModel(script);

    // Every channel the controller serves, in the order they are reported.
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

    // SIGUSR1 drops every open connection (as a network outage would) and serves on.
    for (int received = 0; sigwait(&signals, &received) == 0 && received == SIGUSR1;) {
      rpc.dropAllConnections();
      rtde.closeConnections();
      script.closeConnections();
    }
  } catch (const std::exception& e) {
    std::cerr << argv[0] << ": " << e.what() << '\n';
    return 1;
  }
  return 0;
}
