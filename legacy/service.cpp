// The service object: construction, login with its topics, logout, handshake, shutdown and
// the small accessors.

#include <climits>
#include <system_error>
#include <thread>

#include "console.h"
#include "legacy_events.h"
#include "service_impl.h"

namespace kivo_robot_namespace {

using zarn::common_interface::RobotModeType;

// ---- Impl ----

ServiceInterface::Impl::Impl()
    : rpcClient(std::make_shared<zarn::kivo_sdk::RpcClient>()),
      rtdeClient(std::make_shared<zarn::kivo_sdk::RtdeClient>()),
      sleepFor([](std::chrono::milliseconds t) { std::this_thread::sleep_for(t); }) {}

ServiceInterface::Impl::~Impl() {
  // Members go in reverse order; release the clients in the order robot, real-time, RPC.
  setRobot(nullptr);
  rtdeClient.reset();
  rpcClient.reset();
}

zarn::common_interface::RobotInterfacePtr ServiceInterface::Impl::robot() const {
  // The door of every method that reaches the robot: a service made in another process is
  // not connected, answered before its lock (OwnerProcess).
  if (owner.inherited()) throw LegacyFailure{LegacySocketDisconnect};
  std::lock_guard<std::mutex> lock(stateLock);
  if (!robotInterface) throw LegacyFailure{10004};
  return robotInterface;
}

void ServiceInterface::Impl::setRobot(zarn::common_interface::RobotInterfacePtr robot) {
  std::lock_guard<std::mutex> lock(stateLock);
  robotInterface = std::move(robot);
}

std::shared_ptr<const KinematicsTables> ServiceInterface::Impl::kinematics() const {
  std::lock_guard<std::mutex> lock(kinematicsLock);
  return kinematicsTables;
}

void ServiceInterface::Impl::setKinematics(std::shared_ptr<const KinematicsTables> tables) {
  std::lock_guard<std::mutex> lock(kinematicsLock);
  kinematicsTables = std::move(tables);
}

void ServiceInterface::Impl::refreshKinematics() {
  const auto config = robot()->getRobotConfig();
  auto tables = std::make_shared<KinematicsTables>();
  for (auto& [key, values] : config->getKinematicsParam(true)) tables->real[key] = values;
  for (auto& [key, values] : config->getKinematicsParam(false)) tables->nominal[key] = values;
  for (auto& [key, values] : config->getKinematicsCompensate(20.0)) tables->compensate[key] = values;
  setKinematics(std::move(tables));
}

// ---- Construction ----

ServiceInterface::ServiceInterface() : d_(std::make_shared<Impl>()) {}

ServiceInterface::~ServiceInterface() {
  // In a forked child the service, its clients and its callback lock (which a thread of the
  // maker may have held at the fork) are the maker's: nothing of them is touched.
  if (d_->owner.inherited()) {
    zarn::leaveAlone(d_);
    return;
  }
  // Wait for a running topic callback, then keep later ones out: they hold the gate, not
  // this object's state.
  {
    std::lock_guard<std::mutex> lock(d_->gate->callbackLock);
    d_->gate->alive = false;
  }
  // The clients log while they go ("RPC Client logout"): none of it reaches the caller's
  // log callback, whose argument may already be gone.
  if (d_->logBridgeSet) d_->rpcClient->setLogHandler([](int, const char*, int, const std::string&) {});
  d_.reset();
}

// ---- Login ----

namespace {

constexpr int kLegacyRequestTimeoutMs = 1000;

// Subscribes `handler` to `channel`; the handler runs under the gate's lock while the
// service is alive.
int subscribeTopic(ServiceInterface::Impl& d, int channel,
                   void (*handler)(ServiceInterface::Impl&, zarn::kivo_sdk::InputParser&)) {
  auto gate = d.gate;
  ServiceInterface::Impl* self = &d;
  return d.rtdeClient->subscribe(channel, [gate, self, handler](zarn::kivo_sdk::InputParser& parser) {
    std::lock_guard<std::mutex> lock(gate->callbackLock);
    if (!gate->alive) return;
    handler(*self, parser);
  });
}

// Ends both connections and forgets the robot, the topics and the login's target.
void dropConnections(ServiceInterface::Impl& d) {
  d.setRobot(nullptr);
  d.rpcClient->logout();
  d.rpcClient->disconnect();
  d.rtdeClient->logout();
  d.rtdeClient->disconnect();
  for (int* channel : {&d.stateChannel, &d.messageChannel, &d.ioChannel, &d.safetyChannel}) *channel = -1;
  d.loginHost.clear();
  d.loginPort = -1;
}

int loginSteps(ServiceInterface::Impl& d, const std::string& host, int port, const std::string& user,
               const std::string& password) {
  // RPC: without a connection and a login there is no robot to go on with.
  int rc = d.rpcClient->connect(host, port + 4);
  if (rc == 0) rc = d.rpcClient->login(user, password);
  if (rc != 0) {
    d.setRobot(nullptr);
    return 10003;
  }
  d.loginHost = host;
  d.loginPort = port;
  const auto names = d.rpcClient->getRobotNames();
  if (names.empty()) {
    d.setRobot(nullptr);
    return 10024;
  }
  auto robot = d.rpcClient->getRobotInterface(names.front());
  if (!robot) return 10004;
  d.setRobot(robot);
  auto offset = robot->getRobotConfig()->getTcpOffset();
  requireLength(offset, 6);
  offset.resize(6);
  d.setToolOffset(std::move(offset));

  // Real-time stream: an already connected client is logged in again.
  int result = 10003;
  int connected = -1;
  try {
    connected = d.rtdeClient->connect(host, port + 10);
  } catch (const std::system_error& e) {
    printErr(e.what());
  }
  if (connected == 0 || connected == 1) result = d.rtdeClient->login(user, password) == 0 ? 0 : 10003;

  // Topics of an earlier login go first, so that no message is delivered twice.
  for (int* channel : {&d.stateChannel, &d.messageChannel, &d.ioChannel, &d.safetyChannel}) {
    if (*channel >= 0) d.rtdeClient->removeTopic(false, *channel);
    *channel = -1;
  }

  d.stateChannel = d.rtdeClient->setTopic(
      false,
      {"R1_robot_mode", "R1_actual_q", "R1_actual_current", "R1_target_q", "R1_target_qd", "R1_joint_temperatures",
       "R1_actual_TCP_pose", "R1_actual_qd", "R1_actual_joint_voltage", "R1_target_current", "R1_actual_TCP_speed"},
      50, 0);
  if (d.stateChannel >= 0) subscribeTopic(d, d.stateChannel, onRobotStateTopic);

  d.messageChannel = d.rtdeClient->setTopic(false, {"R1_message"}, 200, 0);
  if (d.messageChannel < 0) {
    printOut("Set message topic fail!");
    return -1;
  }
  subscribeTopic(d, d.messageChannel, onMessageTopic);

  d.ioChannel =
      d.rtdeClient->setTopic(false, {"R1_standard_digital_input_bits", "R1_standard_digital_output_bits"}, 10, 0);
  if (d.ioChannel < 0) {
    printOut("Set io topic fail!");
    return -1;
  }
  if (subscribeTopic(d, d.ioChannel, onIoBitsTopic) != 0) printOut("Subscribe to io state FAILED");

  d.safetyChannel = d.rtdeClient->setTopic(false, {"R1_safety_mode"}, 20, 0);
  if (d.safetyChannel < 0) {
    printOut("Set safety mode topic fail!");
    return -1;
  }
  if (subscribeTopic(d, d.safetyChannel, onSafetyModeTopic) != 0)
    printOut("Subscribe to safety mode FAILED");

  // Legacy robot type and, for a running robot, the kinematics tables.
  d.robotType = lookupRobotType(robot->getRobotConfig()->getRobotType(), d.robotType);
  if (robot->getRobotState()->getRobotModeType() == RobotModeType::Running) d.refreshKinematics();
  return result;
}

// A login to another controller never goes on with the connections to the one before
// (its clients would answer "already connected" and keep driving that arm); when it fails,
// nothing stays connected. A login to the same controller keeps its connections.
int login(ServiceInterface::Impl& d, const std::string& host, int port, const std::string& user,
          const std::string& password) {
  if (port < 0 || port > 65535 - 10) return 10003;
  d.rpcClient->setRequestTimeout(kLegacyRequestTimeoutMs);
  d.robotModeReported = false;
  const bool otherTarget = !d.loginHost.empty() && (d.loginHost != host || d.loginPort != port);
  if (otherTarget) dropConnections(d);
  try {
    const int result = loginSteps(d, host, port, user, password);
    if (result != 0 && otherTarget) dropConnections(d);
    return result;
  } catch (...) {
    if (otherTarget) dropConnections(d);
    throw;
  }
}

}  // namespace

int ServiceInterface::robotServiceLogin(const std::string& host, int port, const std::string& userName,
                                        const std::string& password) {
  if (d_->owner.inherited()) return LegacySocketDisconnect;
  return guarded([&] { return login(*d_, host, port, userName, password); });
}

int ServiceInterface::robotServiceLogin(const std::string& host, int port, const std::string& userName,
                                        const std::string& password, RobotType& robotType, RobotDhPara& dhPara) {
  const int rc = robotServiceLogin(host, port, userName, password);
  if (rc != 0) return rc;
  return guarded([&] {
    auto table = d_->robot()->getRobotConfig()->getKinematicsCompensate(20.0);
    const auto row = [&](const char* key) {
      auto it = table.find(key);
      return it != table.end() && it->second.size() == 6 ? it->second : std::vector<double>(6, 0.0);
    };
    const auto alpha = row("alpha"), a = row("a"), d = row("d"), theta = row("theta");
    for (int i = 0; i < 6; ++i) {
      dhPara.alpha[i] = alpha[i];
      dhPara.a[i] = a[i];
      dhPara.d[i] = d[i];
      dhPara.theta[i] = theta[i];
    }
    robotType = d_->robotType;
    return 0;
  });
}

int ServiceInterface::robotServiceLogout() {
  if (d_->owner.inherited()) return 0;
  return guarded([&] {
    d_->rpcClient->logout();
    d_->rtdeClient->logout();
    return 0;
  });
}

int ServiceInterface::robotServiceGetConnectStatus(bool& connected) {
  if (d_->owner.inherited()) {
    connected = false;
    return 0;
  }
  connected = d_->rpcClient->hasLogined();
  return connected ? 1 : 0;
}

// ---- Power ----

int ServiceInterface::robotServiceRobotHandShake(bool wait) {
  return guarded([&] {
    const auto robot = d_->robot();
    const auto manage = robot->getRobotManage();
    const auto state = robot->getRobotState();
    const auto idle = [&] { return state->getRobotModeType() == RobotModeType::Idle; };
    const auto second = std::chrono::milliseconds(1000);
    int r = manage->poweron();
    if (wait) {
      for (int attempt = 0; attempt < 10; ++attempt) {
        if (r == 0 && idle()) {
          printOut("power on success!");
          r = manage->startup();
          if (r == 0) {
            printOut("Robot start up success!");
            return 0;
          }
          printOut("Robot start up failed!");
        } else {
          printOut("Robot power on failed!");
        }
        d_->sleepFor(second);
      }
      return r;
    }
    if (r != 0) {
      for (int i = 0; i < 10; ++i) d_->sleepFor(second);
      return r;
    }
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (idle()) {
        manage->startup();
        return 0;
      }
      d_->sleepFor(second);
    }
    return 0;
  });
}

int ServiceInterface::robotServiceRobotShutdown(bool wait) {
  return guarded([&] {
    const auto robot = d_->robot();
    d_->rpcClient->getRuntimeMachine()->stop();
    robot->getRobotManage()->poweroff();
    if (!wait) return 0;
    const auto state = robot->getRobotState();
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (state->getRobotModeType() == RobotModeType::PowerOff) return 0;
      d_->sleepFor(std::chrono::milliseconds(100));
    }
    return 0;
  });
}

// ---- Accessors ----

std::string ServiceInterface::getVersion() { return "0.26.0"; }
std::shared_ptr<zarn::kivo_sdk::RpcClient> ServiceInterface::getRpcClient() { return d_->rpcClient; }
std::shared_ptr<zarn::kivo_sdk::RtdeClient> ServiceInterface::getRtdeClient() { return d_->rtdeClient; }
int ServiceInterface::getRobotType() { return d_->robotType; }

}  // namespace kivo_robot_namespace
