#include "zarn/kivo_sdk/script_client.h"

#include "connector_script_tcp/connector_script_tcp.h"
#include "log/log.h"
#include "process/owner_process.h"
#include "transport/stream_socket.h"

namespace zarn {
namespace kivo_sdk {

// The TCP connector is the only transport. Every entry first asks whether the client was
// made in another process: such a client answers at once, before any lock of its maker
// (OwnerProcess).
struct ScriptClient::Impl {
  const OwnerProcess owner;
  std::shared_ptr<script::ConnectorScriptTcp> tcp = script::ConnectorScriptTcp::create();
  std::shared_ptr<script::ConnectorScript> connector = tcp;
  ~Impl() { tcp->shutdown(); }
  bool inert() const { return owner.inherited(); }
};

ScriptClient::ScriptClient() : d_(new Impl) {}
ScriptClient::~ScriptClient() = default;

void ScriptClient::setLogHandler(LogHandler handler) {
  if (d_->inert()) return;
  d_->connector->setLogHandler(std::move(handler));
}
int ScriptClient::connect(const std::string& ip, int port) {
  if (d_->inert()) {
    // Only the process-wide handler: the client's own is kept under a lock of its maker. No
    // allocation on the way: a _Fork child may find the allocator's locks held.
    logWithoutAllocating(LogError, "connector_script_tcp.cpp", __LINE__,
                         {"SCRIPT client connected FAILED: ", kMadeInAnotherProcess});
    return -1;
  }
  checkEndpoint(ip, port);
  // The connection outlives the call even when the client is destroyed meanwhile (which ends
  // the connect at once).
  const auto connector = d_->connector;
  return connector->connect(ip, port);
}
bool ScriptClient::hasConnected() {
  if (d_->inert()) return false;
  return d_->connector->hasConnected();
}
int ScriptClient::disconnect() {
  if (d_->inert()) return 0;  // the connection is the maker's
  return d_->connector->disconnect();
}
int ScriptClient::login(const std::string& user, const std::string& password) {
  if (d_->inert()) return -1;
  return d_->connector->login(user, password);
}
bool ScriptClient::hasLogined() {
  if (d_->inert()) return false;
  return d_->connector->hasLogined();
}
int ScriptClient::logout() {
  if (d_->inert()) return 0;
  return d_->connector->logout();
}
// A send, like a connect, keeps the connector for the call: the destructor in another thread
// ends the send at once and the call returns -1 on it.
int ScriptClient::sendFile(const std::string& path) {
  if (d_->inert()) return -1;
  const auto connector = d_->connector;
  return connector->sendFile(path);
}
int ScriptClient::sendString(const std::string& script) {
  if (d_->inert()) return -1;
  const auto connector = d_->connector;
  return connector->sendString(script);
}
int ScriptClient::send(const std::string& name, ScriptBodyCallback body) {
  if (d_->inert()) return -1;
  const auto connector = d_->connector;
  return connector->send(name, body);
}
int ScriptClient::subscribeVariableUpdate(VariableUpdateCallback callback) {
  if (d_->inert()) return -1;
  return d_->connector->subscribeVariableUpdate(std::move(callback));
}
int ScriptClient::subscribeScriptError(ScriptErrorCallback callback) {
  if (d_->inert()) return -1;
  return d_->connector->subscribeScriptError(std::move(callback));
}
int ScriptClient::subscribeScriptError2(ScriptError2Callback callback) {
  if (d_->inert()) return -1;
  return d_->connector->subscribeScriptError2(std::move(callback));
}

}  // namespace kivo_sdk
}  // namespace zarn
