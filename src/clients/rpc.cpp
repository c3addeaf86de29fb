// RpcClient: connection, version check, login and the directory of interface objects.

#include <atomic>
#include <map>
#include <mutex>

#include "connector_asio/connector_asio.h"
#include "jsonrpc_client/interface_record.h"
#include "log/log.h"
#include "rpc/login_digest.h"
#include "transport/stream_socket.h"
#include "transport/wait_interrupt.h"
#include "zarn/kivo_sdk/rpc_client.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::JsonRpcClient;
using jsonrpc_client::RemoteObject;
using ClientPtr = std::shared_ptr<JsonRpcClient>;
using json = nlohmann::json;

struct RobotInterface::Impl {
  std::string name;
  ClientPtr client;
  std::shared_ptr<RobotConfig> robotConfig;
  std::shared_ptr<MotionControl> motionControl;
  std::shared_ptr<ForceControl> forceControl;
  std::shared_ptr<IoControl> ioControl;
  std::shared_ptr<SyncMove> syncMove;
  std::shared_ptr<RobotAlgorithm> robotAlgorithm;
  std::shared_ptr<RobotManage> robotManage;
  std::shared_ptr<RobotState> robotState;
  std::shared_ptr<Trace> trace;
};

struct AxisInterface::Impl {
  ClientPtr client;
  std::string name;
  std::shared_ptr<SyncMove> syncMove;
  std::shared_ptr<Trace> trace;
};

RobotInterface::~RobotInterface() { delete d_; }
AxisInterface::~AxisInterface() { delete d_; }

namespace {

template <typename Interface>
std::shared_ptr<Interface> make(const ClientPtr& client, const std::string& name) {
  return std::make_shared<RemoteObject<Interface>>(client, name);
}

class RobotInterface1 : public RobotInterface {
 public:
  RobotInterface1(const std::string& name, const ClientPtr& client) {
    d_ = new Impl{name,
                  client,
                  make<RobotConfig>(client, name),
                  make<MotionControl>(client, name),
                  make<ForceControl>(client, name),
                  make<IoControl>(client, name),
                  make<SyncMove>(client, name),
                  make<RobotAlgorithm>(client, name),
                  make<RobotManage>(client, name),
                  make<RobotState>(client, name),
                  make<Trace>(client, name)};
  }
};

class AxisInterface1 : public AxisInterface {
 public:
  AxisInterface1(const std::string& name, const ClientPtr& client) {
    d_ = new Impl{client, name, make<SyncMove>(client, name), make<Trace>(client, name)};
  }
  const Impl& impl() const { return *d_; }
};

const RobotInterface::Impl& robotImpl(const RobotInterface::Impl* d) {
  if (!d) throw KivoException(-1, "RobotInterface has no implementation");
  return *d;
}

}  // namespace

std::shared_ptr<RobotConfig> RobotInterface::getRobotConfig() { return robotImpl(d_).robotConfig; }
std::shared_ptr<MotionControl> RobotInterface::getMotionControl() { return robotImpl(d_).motionControl; }
std::shared_ptr<ForceControl> RobotInterface::getForceControl() { return robotImpl(d_).forceControl; }
std::shared_ptr<IoControl> RobotInterface::getIoControl() { return robotImpl(d_).ioControl; }
std::shared_ptr<SyncMove> RobotInterface::getSyncMove() { return robotImpl(d_).syncMove; }
std::shared_ptr<RobotAlgorithm> RobotInterface::getRobotAlgorithm() { return robotImpl(d_).robotAlgorithm; }
std::shared_ptr<RobotManage> RobotInterface::getRobotManage() { return robotImpl(d_).robotManage; }
std::shared_ptr<RobotState> RobotInterface::getRobotState() { return robotImpl(d_).robotState; }
std::shared_ptr<Trace> RobotInterface::getTrace() { return robotImpl(d_).trace; }

struct KivoApi::Impl {
  std::shared_ptr<kivo_sdk::ConnectorAsio> connector = std::make_shared<kivo_sdk::ConnectorAsio>();
  ClientPtr client = std::make_shared<JsonRpcClient>(connector);
  std::vector<std::string> robotNames;
  std::vector<std::string> axisNames;
  std::shared_ptr<Math> math = make<Math>(client, "");
  std::shared_ptr<Socket> socket = make<Socket>(client, "");
  std::shared_ptr<Serial> serial = make<Serial>(client, "");
  std::shared_ptr<SystemInfo> systemInfo = make<SystemInfo>(client, "");
  std::shared_ptr<RuntimeMachine> runtimeMachine = make<RuntimeMachine>(client, "");
  std::shared_ptr<RegisterControl> registerControl = make<RegisterControl>(client, "");
  std::shared_ptr<GripperInterface> gripper = make<GripperInterface>(client, "");
  std::map<std::string, std::shared_ptr<RobotInterface1>> robots;
  std::map<std::string, std::shared_ptr<AxisInterface1>> axes;
  std::mutex directoryMutex;
  // The open connection passed its version check (a failed check leaves it open).
  std::atomic<bool> versionChecked{false};
  // Held by connect throughout (its owner's thread may re-enter it from an interrupt check),
  // so that the destructor, having ended the connect, waits for it to leave.
  std::recursive_mutex connectMutex;

  bool exceptionFree() const { return connector->exceptionFree; }

  // Fetches a name list, throwing in either mode: a swallowed failure would fill the
  // directory with sample names.
  std::vector<std::string> fetchNames(const char* method) {
    try {
      return client->callNamedStrict<std::vector<std::string>>(jsonrpc_client::makeRequestId(), method, {});
    } catch (const std::exception& e) {
      throw KivoException(-1, method, e.what());
    }
  }

  // Fetches the robot list, then the axis list. Returns 0 once the robot list is in; when its
  // fetch fails, throws, or in exception-free mode returns the failed call's code (left in
  // lastErrorCode too). A failed axis fetch is dropped in both modes.
  int refreshInterfaces() {
    // The lines of the two calls reach the handler after the directory is unlocked.
    LogAfterLock<std::mutex> lock(directoryMutex);
    int result = 0;
    try {
      robotNames = fetchNames("getRobotNames");
      for (const auto& name : robotNames) robots[name] = std::make_shared<RobotInterface1>(name, client);
    } catch (const KivoException&) {
      if (!exceptionFree()) throw;
      const int code = jsonrpc_client::lastErrorCode();
      result = code < 0 ? code : -1;
    }
    try {
      axisNames = fetchNames("getAxisNames");
      for (const auto& name : axisNames) axes[name] = std::make_shared<AxisInterface1>(name, client);
    } catch (const KivoException&) {
    }
    if (result != 0) jsonrpc_client::lastErrorCode() = result;  // not the axis fetch's code
    return result;
  }
};

namespace {

KivoApi::Impl& apiImpl(KivoApi::Impl* d) {
  if (!d) throw KivoException(-1, "KivoApi has no implementation");
  return *d;
}

// True for a client made in another process: the first question of every public entry, asked
// before any lock (OwnerProcess).
bool inert(const KivoApi::Impl* d) { return d && d->connector->inherited(); }

[[noreturn]] void throwNotConnected() { throw KivoException(-1, "RPC client has not connected"); }

}  // namespace

std::shared_ptr<Math> KivoApi::getMath() { return apiImpl(d_).math; }
std::shared_ptr<Socket> KivoApi::getSocket() { return apiImpl(d_).socket; }
std::shared_ptr<Serial> KivoApi::getSerial() { return apiImpl(d_).serial; }
std::shared_ptr<SystemInfo> KivoApi::getSystemInfo() { return apiImpl(d_).systemInfo; }
std::shared_ptr<RuntimeMachine> KivoApi::getRuntimeMachine() { return apiImpl(d_).runtimeMachine; }
std::shared_ptr<RegisterControl> KivoApi::getRegisterControl() { return apiImpl(d_).registerControl; }
std::shared_ptr<GripperInterface> KivoApi::getGripperInterface() { return apiImpl(d_).gripper; }

std::vector<std::string> KivoApi::getRobotNames() {
  if (inert(d_)) return {};
  auto& d = apiImpl(d_);
  std::lock_guard<std::mutex> lock(d.directoryMutex);
  return d.robotNames;
}

std::vector<std::string> KivoApi::getAxisNames() {
  if (inert(d_)) return {};
  auto& d = apiImpl(d_);
  std::lock_guard<std::mutex> lock(d.directoryMutex);
  return d.axisNames;
}

RobotInterfacePtr KivoApi::getRobotInterface(const std::string& name) {
  if (inert(d_)) {
    if (!d_->exceptionFree()) throwNotConnected();
    return nullptr;
  }
  auto& d = apiImpl(d_);
  {
    std::lock_guard<std::mutex> lock(d.directoryMutex);
    auto it = d.robots.find(name);
    if (it != d.robots.end()) return it->second;
  }
  if (!d.exceptionFree()) throw KivoException(-1, "No candidate robot names");
  return nullptr;
}

AxisInterfacePtr KivoApi::getAxisInterface(const std::string& name) {
  if (inert(d_)) return nullptr;
  auto& d = apiImpl(d_);
  std::lock_guard<std::mutex> lock(d.directoryMutex);
  auto it = d.axes.find(name);
  return it != d.axes.end() ? it->second : nullptr;
}

// Robots first, then axes, in both modes.
std::shared_ptr<SyncMove> KivoApi::getSyncMove(const std::string& name) {
  if (inert(d_)) return nullptr;
  auto& d = apiImpl(d_);
  std::lock_guard<std::mutex> lock(d.directoryMutex);
  if (auto it = d.robots.find(name); it != d.robots.end()) return it->second->getSyncMove();
  if (auto it = d.axes.find(name); it != d.axes.end()) return it->second->impl().syncMove;
  return nullptr;
}

std::shared_ptr<Trace> KivoApi::getTrace(const std::string& name) {
  if (inert(d_)) return nullptr;
  auto& d = apiImpl(d_);
  std::lock_guard<std::mutex> lock(d.directoryMutex);
  if (auto it = d.robots.find(name); it != d.robots.end()) return it->second->getTrace();
  if (auto it = d.axes.find(name); it != d.axes.end()) return it->second->impl().trace;
  return nullptr;
}

}  // namespace common_interface

namespace kivo_sdk {

using common_interface::KivoException;

namespace {
constexpr const char* kRpcLogFile = "rpc.cpp";
}

bool RpcClient::inherited() const { return d_->connector->inherited(); }

RpcClient::RpcClient() { d_ = new Impl(); }

RpcClient::~RpcClient() {
  if (!inherited()) {  // a forked child leaves its maker's connection alone
    // A connect in progress in another thread ends at once; it is waited for to leave.
    d_->connector->endConnects();
    d_->connector->logout();
    d_->connector->disconnect();
    std::lock_guard<std::recursive_mutex> connecting(d_->connectMutex);
  }
  delete d_;
  d_ = nullptr;
}

int RpcClient::connect(const std::string& ip, int port) {
  if (inherited()) {
    // Only the process-wide handler: the client's own is kept under a lock of its maker. No
    // allocation on the way: a _Fork child may find the allocator's locks held.
    logWithoutAllocating(LogError, kRpcLogFile, __LINE__, {"Connect FAILED: ", kMadeInAnotherProcess});
    return -common_interface::KIVO_CONN_REFUSED;
  }
  const bool local = port == 0 && (ip.empty() || ip[0] == '/');
  checkEndpoint(ip, port, local ? AddressKind::LocalPath : AddressKind::IpLiteral);
  std::lock_guard<std::recursive_mutex> connecting(d_->connectMutex);
  // Only a connection whose version check passed counts as made; any other is replaced.
  if (d_->versionChecked && hasConnected()) return 0;
  d_->versionChecked = false;
  const int r = d_->connector->connect(ip.empty() && port == 0 ? ConnectorAsio::kDefaultLocalSocket : ip, port);
  if (r != 0) return r;

  const LogHandler log = d_->connector->getLogHandler();
  int version = 0;
  d_->connector->setSkipLoginCheck(true);
  try {
    version = d_->client->callNamedStrict<int>(jsonrpc_client::makeRequestId(), "SystemInfo.getInterfaceVersionCode", {});
    d_->connector->setSkipLoginCheck(false);
  } catch (const KivoException& e) {
    d_->connector->setSkipLoginCheck(false);
    ZARN_LOG_AS(log, LogInfo, kRpcLogFile) << "SDK getInterfaceVersionCode error: " << e.what();
    if (e.code() == -10) return -common_interface::KIVO_NOT_IMPLETEMENT;
    if (e.code() >= -14 && e.code() <= -1) return -common_interface::KIVO_NO_ACCESS;
  } catch (const WaitInterrupted&) {
    d_->connector->setSkipLoginCheck(false);
    throw;
  } catch (...) {
    d_->connector->setSkipLoginCheck(false);
    ZARN_LOG_AS(log, LogInfo, kRpcLogFile) << "SDK getInterfaceVersionCode unkown error";
    return -common_interface::KIVO_ERR_UNKOWN;
  }

  const int major = version / 1000000, minor = (version % 1000000) / 1000, patch = version % 1000;
  ZARN_LOG_AS(log, LogInfo, kRpcLogFile) << "SDK INTERFACE VERSION: " << kInterfaceVersionText;
  ZARN_LOG_AS(log, LogInfo, kRpcLogFile) << "SERVER INTERFACE VERSION: " << major << "." << minor << "." << patch;
  if (major != 0) {
    d_->connector->disconnect();
    return -common_interface::KIVO_VERSION_INCOMPAT;
  }
  d_->versionChecked = true;
  return 0;
}

int RpcClient::disconnect() {
  if (inherited()) return 0;  // the connection is the maker's
  return d_->connector->disconnect();
}
bool RpcClient::hasConnected() {
  if (inherited()) return false;
  return d_->connector->hasConnected();
}
bool RpcClient::hasLogined() {
  if (inherited()) return false;
  return d_->connector->hasLogined();
}
int RpcClient::setRequestTimeout(int milliseconds) {
  if (inherited()) return -1;
  return d_->connector->setRequestTimeout(milliseconds);
}
void RpcClient::setLogHandler(const LogHandler& handler) {
  if (inherited()) return;
  d_->connector->setLogHandler(handler);
}
int RpcClient::errorCode() { return jsonrpc_client::lastErrorCode(); }

int RpcClient::setExceptionFree(bool enable) {
  if (inherited()) return -1;
  d_->connector->exceptionFree = enable;
  return 0;
}

int RpcClient::login(const std::string& user, const std::string& password) {
  if (inherited()) return -1;
  const int r = d_->connector->login(user, password);
  if (r != 0) return r;  // a rejected login fetches no directory
  return d_->refreshInterfaces();
}

int RpcClient::logout() {
  if (inherited()) return 0;
  {
    std::lock_guard<std::mutex> lock(d_->directoryMutex);
    d_->robotNames.clear();
    d_->robots.clear();
  }
  return d_->connector->logout();
}

int RpcClient::shutdown() {
  if (inherited()) return -1;
  if (hasLogined()) d_->connector->Send("__tp_shutdown__");
  return 0;
}

}  // namespace kivo_sdk
}  // namespace zarn
