#pragma once
// A simulated controller laid out as the legacy login expects it (RPC on base + 4,
// real-time data on base + 10), a service with a counting sleep, and recorders for the
// C callbacks.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "legacy/service_impl.h"
#include "simulated_controller/default_robot.h"
#include "simulated_controller/motion_model.h"
#include "simulated_controller/rtde_channel.h"
#include "simulated_controller/simulated_controller.h"
#include "zarn/legacy/service_interface.h"

namespace zarn::test {

using namespace std::chrono_literals;
using json = nlohmann::json;
using namespace kivo_robot_namespace;

struct LegacyPorts {
  bool rpc = true;     // serve RPC on base + 4
  bool rtde = true;    // serve real-time data on base + 10
  bool stream = false;  // stream announced recipes (off: tests push frames themselves)
  // Serve the simulated robot (its moving arm streamed as the executable does) in place of
  // the fixed answers of an idle robot.
  bool robot = false;
  std::string user = "zarn", password = "zarn";  // login the controller accepts
};

// Both servers on loopback ports that line up with the legacy port offsets.
class LegacyController {
 public:
  explicit LegacyController(LegacyPorts ports = {}) {
    for (int attempt = 0; attempt < 100 && !base; ++attempt) {
      sim::RtdeChannel::Options ro;
      ro.stream = ports.stream;
      auto channel = std::make_unique<sim::RtdeChannel>(ro);
      if (channel->port() < 1034) continue;
      const int candidate = channel->port() - 10;
      if (ports.rpc) {
        sim::SimulatedController::Options so;
        so.rpcPort = static_cast<uint16_t>(candidate + 4);
        so.user = ports.user;
        so.password = ports.password;
        try {
          rpc = std::make_unique<sim::SimulatedController>(so);
        } catch (const std::system_error&) {
          continue;
        }
        if (ports.robot)
          model = sim::serveDefaultRobot(*rpc, *channel);
        else
          installDefaults();
      }
      if (ports.rtde || ports.robot) rtde = std::move(channel);
      base = candidate;
    }
    if (!base) ADD_FAILURE() << "no free port pair";
  }

  // Answers the login's queries: an idle robot without tool offset.
  void installDefaults() {
    const json zeros = json::array({0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    rpc->setDefault("robot1.RobotConfig.getTcpOffset", zeros);
    rpc->setDefault("robot1.RobotConfig.getRobotType", "sim6");
    rpc->setDefault("robot1.RobotState.getRobotModeType", "Idle");
    rpc->setDefault("robot1.RobotState.getJointPositions", zeros);
    rpc->setDefault("RuntimeMachine.getStatus", "Stopped");
  }

  // Requests of one method, in order.
  std::vector<sim::Request> requestsOf(const std::string& method) const {
    std::vector<sim::Request> out;
    for (auto& r : rpc->requests())
      if (r.method == method) out.push_back(r);
    return out;
  }

  int base = 0;
  std::unique_ptr<sim::SimulatedController> rpc;
  std::unique_ptr<sim::RtdeChannel> rtde;  // goes before rpc, whose answers it may stream
  std::shared_ptr<sim::MotionModel> model;  // the simulated robot's arm, when served
};

// Everything the C callbacks were given, with bounded waits.
struct Recorder {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::vector<JointStatus>> joints;
  std::vector<wayPoint_S> waypoints;
  std::vector<double> speeds;
  std::vector<int> steps;
  std::vector<RobotEventInfo> events;
  std::vector<std::pair<int, std::string>> logs;

  template <typename F>
  void add(F&& f) {
    {
      std::lock_guard<std::mutex> l(lock);
      f();
    }
    changed.notify_all();
  }
  // Waits until `done` holds (under the lock), at most 5 s.
  template <typename Pred>
  bool waitUntil(Pred done) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, 5s, done);
  }

  static void onJoints(const JointStatus* s, int n, void* arg) {
    auto* r = static_cast<Recorder*>(arg);
    r->add([&] { r->joints.emplace_back(s, s + n); });
  }
  static void onWaypoint(const wayPoint_S* w, void* arg) {
    auto* r = static_cast<Recorder*>(arg);
    r->add([&] { r->waypoints.push_back(*w); });
  }
  static void onSpeed(double v, void* arg) {
    auto* r = static_cast<Recorder*>(arg);
    r->add([&] { r->speeds.push_back(v); });
  }
  static void onStep(int step, void* arg) {
    auto* r = static_cast<Recorder*>(arg);
    r->add([&] { r->steps.push_back(step); });
  }
  static void onEvent(const RobotEventInfo* e, void* arg) {
    auto* r = static_cast<Recorder*>(arg);
    r->add([&] { r->events.push_back(*e); });
  }
  static void onLog(LOG_LEVEL level, const char* text, void* arg) {
    auto* r = static_cast<Recorder*>(arg);
    r->add([&] { r->logs.emplace_back(level, text); });
  }

  void registerAll(ServiceInterface& s) {
    s.robotServiceRegisterRealTimeJointStatusCallback(onJoints, this);
    s.robotServiceRegisterRealTimeRoadPointCallback(onWaypoint, this);
    s.robotServiceRegisterRealTimeEndSpeedCallback(onSpeed, this);
    s.robotServiceRegisterMovepStepNumNotifyCallback(onStep, this);
    s.robotServiceRegisterRobotEventInfoCallback(onEvent, this);
  }
};

// A service whose waits count their sleeps instead of sleeping.
class LegacyTest : public ::testing::Test {
 protected:
  explicit LegacyTest(LegacyPorts ports = {}) : ctl(ports) {
    impl().sleepFor = [this](std::chrono::milliseconds t) {
      ++sleeps;
      sleptMs += t.count();
    };
  }

  ServiceInterface::Impl& impl() { return ServiceAccess::of(service); }
  int login(const std::string& password = "zarn") {
    return service.robotServiceLogin("127.0.0.1", ctl.base, "zarn", password);
  }
  // Pushes [channel, values...] to the client as the controller streams it.
  void push(int channel, json values) {
    json message = json::array({channel});
    for (auto& v : values) message.push_back(v);
    ctl.rtde->sendRaw(sim::rtdeFrame(message));
  }

  LegacyController ctl;
  Recorder rec;  // outlives the service, whose callbacks may still run while it goes
  ServiceInterface service;
  std::atomic<int> sleeps{0};
  std::atomic<long> sleptMs{0};
};

}  // namespace zarn::test
