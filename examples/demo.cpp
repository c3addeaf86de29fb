// A first look at the client library: connect to a controller, log in, read the first
// robot's state, catch one error, then make a small, slow joint move out and back while the
// real-time stream shows the joints moving, and send a small script.
//
//   demo [host=127.0.0.1] [rpc_port=30004] [rtde_port=0] [script_port=0] [user=zarn] [password=zarn]
//
// The move turns the first joint by 0.1 rad (about 6 degrees) at 0.2 rad/s and back. Pointed
// at a real arm, it moves that arm: clear its space first. The real-time part and the script
// part run when their ports are given. The exit status is 0 only when every part did its job:
// connected, found a robot, moved it out and back to the commanded joints it started from,
// received real-time messages, saw the script's update.
//
// "Where the arm is" is the commanded position (getJointTargetPositions), not the measured one
// (getJointPositions): the measured joints stand a small servo error off the commanded ones,
// and a program that moved back to them would shift the commanded position by that error on
// every run.
//
// With the simulated controller started by scripts/demo.sh, every value printed comes from it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "example_cli.h"
#include "zarn/kivo_sdk/rpc_client.h"
#include "zarn/kivo_sdk/rtde_client.h"
#include "zarn/kivo_sdk/script_client.h"

using zarn::common_interface::KivoException;
using zarn::common_interface::RobotModeType;
using zarn::common_interface::returnValue2Str;
using namespace std::chrono_literals;

namespace {

// Set by Ctrl-C: the moves are stopped instead of left running on the controller.
volatile std::sig_atomic_t interrupted = 0;

// Log lines of the clients: warnings and errors only.
void printWarnings(int level, const char* file, int line, const std::string& text) {
  if (level <= zarn::LogWarning) std::fprintf(stderr, "[%s:%d] %s\n", file, line, text.c_str());
}

void printVector(const char* label, const std::vector<double>& values) {
  std::printf("  %-22s", label);
  for (double v : values) std::printf(" %8.4f", v);
  std::printf("\n");
}

// Largest difference of two joint vectors; infinity when their sizes differ.
double largestDifference(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return HUGE_VAL;
  double d = 0.0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

// The robot mode's name, as the controller calls it.
const char* modeName(RobotModeType mode) {
  static const char* const kNames[] = {"NoController", "Disconnected", "ConfirmSafety", "Booting", "PowerOff",
                                       "PowerOn",      "Idle",         "BrakeReleasing", "BackDrive", "Running",
                                       "Maintaince",   "Error",        "PowerOffing"};
  const int index = static_cast<int>(mode) + 1;  // NoController is -1
  return index >= 0 && index < static_cast<int>(sizeof kNames / sizeof *kNames) ? kNames[index] : "unknown";
}

// Follows the first robot's joint positions on the real-time stream, printing each message.
class JointStream {
 public:
  // Connects and subscribes; false (with the reason printed) when that failed.
  bool start(const std::string& host, int port) {
    rtde_.setLogHandler(printWarnings);
    if (connectTo(rtde_, host, port) != 0 || rtde_.login("", "") != 0) {
      std::fprintf(stderr, "real-time connection to %s:%d failed\n", host.c_str(), port);
      return false;
    }
    channel_ = rtde_.setTopic(false, {"R1_actual_q"}, 10.0, 0);
    if (channel_ < 0) {
      std::fprintf(stderr, "real-time topic refused: %d\n", channel_);
      return false;
    }
    rtde_.subscribe(channel_, [this](zarn::kivo_sdk::InputParser& p) {
      const std::vector<double> q = p.popVectorDouble();
      const int n = ++messages_;
      std::lock_guard<std::mutex> lock(printing_);
      std::printf("  real-time #%-3d q", n);
      for (double v : q) std::printf(" %8.4f", v);
      std::printf("\n");
    });
    return true;
  }
  int messages() const { return messages_; }
  void stop() {
    if (channel_ >= 0) rtde_.removeTopic(false, channel_);
    rtde_.logout();
    rtde_.disconnect();
  }

 private:
  std::mutex printing_;  // declared before the client: its callback uses them until it is gone
  std::atomic<int> messages_{0};
  zarn::kivo_sdk::RtdeClient rtde_;
  int channel_ = -1;
};

// Moves the first joint out by `step` and back, printing the execution id while each move
// runs. False when a move was refused, did not end within `bound` or Ctrl-C stopped it.
bool moveOutAndBack(zarn::common_interface::MotionControl& motion, const std::vector<double>& start, double step,
                    double speed, double acceleration, std::chrono::seconds bound) {
  std::vector<double> out = start;
  out[0] += step;
  const std::vector<double>* const targets[] = {&out, &start};
  for (const auto* target : targets) {
    const int rc = motion.moveJoint(*target, acceleration, speed, 0.0, 0.0);
    if (rc != 0) {
      std::fprintf(stderr, "moveJoint refused: %d (%s)\n", rc, returnValue2Str(rc));
      motion.stopJoint(1.0);
      return false;
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int shown = -1;
  for (;;) {
    const int id = motion.getExecId();
    if (id != shown) {
      if (id == -1) {
        std::printf("  moves done\n");
        return true;
      }
      std::printf("  execution id %d running\n", id);
      shown = id;
    }
    if (interrupted || std::chrono::steady_clock::now() > deadline) {
      if (interrupted)
        std::fprintf(stderr, "interrupted; stopping the arm\n");
      else
        std::fprintf(stderr, "the moves did not end within %lld s; stopping\n", static_cast<long long>(bound.count()));
      motion.stopJoint(1.0);
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }
}

// Sends a small script and waits for the variable update it causes; false when none came.
bool runScript(const std::string& host, int port) {
  std::printf("\nScript to %s:%d:\n", host.c_str(), port);
  std::mutex mutex;  // declared before the client: its callbacks use them until it is gone
  std::condition_variable updated;
  std::vector<std::string> updates;
  zarn::kivo_sdk::ScriptClient script;
  script.setLogHandler(printWarnings);
  script.subscribeVariableUpdate([&](const std::string& name, const std::string& value) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      updates.push_back(name + " = " + value);
    }
    updated.notify_all();
  });
  script.subscribeScriptError2([](const std::string& data, const std::string& traceback) {
    std::printf("  script error: %s %s\n", data.c_str(), traceback.c_str());
  });
  if (connectTo(script, host, port) != 0 || script.login("", "") != 0) {
    std::fprintf(stderr, "script connection to %s:%d failed\n", host.c_str(), port);
    return false;
  }
  const int sent = script.send("demo", [](zarn::kivo_sdk::ScriptWriter& w) {
    w.append("local greeting = \"hello\"").append("sleep(0.1)");
    return 0;
  });
  std::printf("  send(\"demo\") returned %d\n", sent);
  std::unique_lock<std::mutex> lock(mutex);
  const bool seen = updated.wait_for(lock, 2s, [&] { return !updates.empty(); });
  for (const auto& u : updates) std::printf("  update: %s\n", u.c_str());
  if (!seen) std::fprintf(stderr, "no variable update within 2 s\n");
  lock.unlock();
  script.disconnect();
  return seen;
}

}  // namespace

int main(int argc, char** argv) {
  if (helpAsked(argc, argv,
                "demo [host=127.0.0.1] [rpc_port=30004] [rtde_port=0] [script_port=0] [user=zarn] [password=zarn]\n"
                "Moves joint 1 of the first robot by 0.1 rad and back: clear the arm's space first."))
    return 0;
  const std::string host = argc > 1 ? argv[1] : "127.0.0.1";
  const int rpcPort = portArg(argc, argv, 2, 30004);
  const int rtdePort = portArg(argc, argv, 3, 0);
  const int scriptPort = portArg(argc, argv, 4, 0);
  const std::string user = argc > 5 ? argv[5] : "zarn";
  const std::string password = argc > 6 ? argv[6] : "zarn";
  constexpr double kStep = 0.1, kSpeed = 0.2, kAcceleration = 0.5;  // rad, rad/s, rad/s^2

  auto rpc = std::make_shared<zarn::kivo_sdk::RpcClient>();
  rpc->setLogHandler(printWarnings);
  rpc->setRequestTimeout(1000);

  std::printf("This demo reads the state of the controller at %s:%d and then moves its first robot:\n"
              "joint 1 by %+.2f rad at %.2f rad/s and back. On a real arm, clear its space first.\n\n",
              host.c_str(), rpcPort, kStep, kSpeed);
  std::printf("Connecting to %s:%d ...\n", host.c_str(), rpcPort);
  const int connected = connectTo(*rpc, host, rpcPort);
  if (connected != 0) {
    std::fprintf(stderr, "connect failed: %d\n", connected);
    return 1;
  }
  const int loggedIn = rpc->login(user, password);
  if (loggedIn != 0) {
    std::fprintf(stderr, "login failed: %d\n", loggedIn);
    return 1;
  }

  bool ok = true;
  try {
    const int version = rpc->getSystemInfo()->getInterfaceVersionCode();
    std::printf("Controller interface version %d.%d.%d\n", version / 1000000, version % 1000000 / 1000,
                version % 1000);

    const auto robots = rpc->getRobotNames();
    if (robots.empty()) {
      std::fprintf(stderr, "the controller reports no robot\n");
      return 1;
    }
    std::printf("Robots:");
    for (const auto& name : robots) std::printf(" %s", name.c_str());
    std::printf("\n");

    auto robot = rpc->getRobotInterface(robots.front());
    auto state = robot->getRobotState();
    const std::vector<double> start = state->getJointTargetPositions();
    std::printf("\n%s\n", robots.front().c_str());
    std::printf("  %-22s %s\n", "model", robot->getRobotConfig()->getRobotType().c_str());
    std::printf("  %-22s %s\n", "mode", modeName(state->getRobotModeType()));
    printVector("TCP pose [m, rad]", state->getTcpPose());
    printVector("joint positions [rad]", state->getJointPositions());
    printVector("commanded joints [rad]", start);
    printVector("joint temperatures", state->getJointTemperatures());

    // Failures of interface methods are exceptions with a negative code.
    try {
      rpc->getRobotInterface("no such robot");
      std::fprintf(stderr, "an unknown robot name was not refused\n");
      ok = false;
    } catch (const KivoException& e) {
      std::printf("\nCaught the expected error %d: %s\n", e.code(), e.what());
    }

    // Real-time joint positions while the arm moves.
    JointStream stream;
    const bool streaming = rtdePort > 0 && stream.start(host, rtdePort);
    if (rtdePort > 0 && !streaming) ok = false;

    std::printf("\nThis demo now moves %s: joint 1 by %+.2f rad at %.2f rad/s, then back to where it is.\n",
                robots.front().c_str(), kStep, kSpeed);
    std::signal(SIGINT, [](int) { interrupted = 1; });
    if (moveOutAndBack(*robot->getMotionControl(), start, kStep, kSpeed, kAcceleration, 30s)) {
      // Back where it started: the commanded joints are the ones it started from.
      const double off = largestDifference(state->getJointTargetPositions(), start);
      std::printf("  commanded joints end %.2g rad from where they started\n", off);
      if (!(off <= 1e-6)) {
        std::fprintf(stderr, "the arm did not come back to where it started\n");
        ok = false;
      }
    } else {
      ok = false;
    }
    std::signal(SIGINT, SIG_DFL);
    if (streaming) {
      stream.stop();
      std::printf("  %d real-time messages received\n", stream.messages());
      if (stream.messages() == 0) {
        std::fprintf(stderr, "no real-time message received\n");
        ok = false;
      }
    }
  } catch (const KivoException& e) {
    std::fprintf(stderr, "remote call failed (%d): %s\n", e.code(), e.what());
    return 1;
  }

  if (!interrupted && scriptPort > 0 && !runScript(host, scriptPort)) ok = false;

  rpc->logout();
  rpc->disconnect();
  std::printf(ok ? "\nDone.\n" : "\nDone, with failures (above).\n");
  return ok ? 0 : 1;
}
