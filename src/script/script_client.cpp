/*
 * Forwards every ScriptClient call to a TCP connector made with the client. Impl keeps that
 * connector twice: as its concrete type, used only for shutdown when the client is destroyed, and
 * as the ConnectorScript base that every other call goes through. connect checks the endpoint
 * before it copies the shared pointer, and login passes the user and password on unchanged.
 */
#include "zarn/kivo_sdk/script_client.h"

#include "connector_script_tcp/connector_script_tcp.h"
#include "transport/stream_socket.h"

namespace zarn {
namespace kivo_sdk {

// The TCP connector is the only transport.
struct ScriptClient::Impl {
  std::shared_ptr<script::ConnectorScriptTcp> tcp = script::ConnectorScriptTcp::create();
  // Both pointers share one object, so the connector lives until both are released.
  std::shared_ptr<script::ConnectorScript> connector = tcp;
  // Shutdown runs before either pointer is released, so a connect still holding its own copy sees
  // a connector that is shut down.
  ~Impl() { tcp->shutdown(); }
};

ScriptClient::ScriptClient() : d_(new Impl) {}
ScriptClient::~ScriptClient() = default;

void ScriptClient::setLogHandler(LogHandler handler) { d_->connector->setLogHandler(std::move(handler)); }
int ScriptClient::connect(const std::string& ip, int port) {
  checkEndpoint(ip, port);
  // The connection outlives the call even when the client is destroyed meanwhile (which ends
  // the connect at once).
  const auto connector = d_->connector;
  return connector->connect(ip, port);
}
bool ScriptClient::hasConnected() { return d_->connector->hasConnected(); }
int ScriptClient::disconnect() { return d_->connector->disconnect(); }
int ScriptClient::login(const std::string& user, const std::string& password) {
  return d_->connector->login(user, password);
}
bool ScriptClient::hasLogined() { return d_->connector->hasLogined(); }
int ScriptClient::logout() { return d_->connector->logout(); }
int ScriptClient::sendFile(const std::string& path) { return d_->connector->sendFile(path); }
int ScriptClient::sendString(const std::string& script) { return d_->connector->sendString(script); }
int ScriptClient::send(const std::string& name, ScriptBodyCallback body) { return d_->connector->send(name, body); }
int ScriptClient::subscribeVariableUpdate(VariableUpdateCallback callback) {
  return d_->connector->subscribeVariableUpdate(std::move(callback));
}
int ScriptClient::subscribeScriptError(ScriptErrorCallback callback) {
  return d_->connector->subscribeScriptError(std::move(callback));
}
int ScriptClient::subscribeScriptError2(ScriptError2Callback callback) {
  return d_->connector->subscribeScriptError2(std::move(callback));
}

}  // namespace kivo_sdk
}  // namespace zarn
