#pragma once
// The transport interface behind ScriptClient.

#include <functional>
#include <string>

#include "zarn/kivo_sdk/script_client.h"

namespace zarn {
namespace script {

using kivo_sdk::ScriptClient;

class ConnectorScript {
 public:
  virtual ~ConnectorScript() = default;
  virtual void setLogHandler(LogHandler handler) = 0;
  virtual int connect(const std::string& ip, int port) = 0;
  virtual bool hasConnected() = 0;
  virtual int login(const std::string& user, const std::string& password) = 0;
  virtual bool hasLogined() = 0;
  virtual int logout() = 0;
  virtual int disconnect() = 0;
  virtual int sendFile(const std::string& path) = 0;
  virtual int sendString(const std::string& script) = 0;
  virtual int send(const std::string& name, const ScriptClient::ScriptBodyCallback& body) = 0;
  virtual int subscribeVariableUpdate(ScriptClient::VariableUpdateCallback callback) = 0;
  virtual int subscribeScriptError(ScriptClient::ScriptErrorCallback callback) = 0;
  virtual int subscribeScriptError2(ScriptClient::ScriptError2Callback callback) = 0;
  // Called with 1, once, when a connection ends: disconnect, a send in progress ended by
  // disconnect or by the destructor, a closed peer found by hasConnected, the receive
  // thread's failed read, a failed sendFile write.
  virtual int setConnectionLostCallback(std::function<void(int)> callback) = 0;
};

}  // namespace script
}  // namespace zarn
