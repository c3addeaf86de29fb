#pragma once
// The RPC channel's transport interface.

#include <functional>
#include <string>

#include "rpc/json_rpc_client.h"
#include "zarn/log.h"

namespace zarn {
namespace kivo_sdk {

class Connector : public jsonrpc_client::IClientConnector {
 public:
  virtual void setLogHandler(const LogHandler& handler) = 0;
  // Called with 1 when the connection is dropped.
  virtual int setEventHandler(const std::function<void(int)>& handler) = 0;
  virtual int connect(const std::string& ip, int port) = 0;
  virtual bool hasConnected() = 0;
  virtual int login(const std::string& user, const std::string& password) = 0;
  virtual bool hasLogined() = 0;
  virtual int setRequestTimeout(int ms) = 0;
  virtual int logout() = 0;
  virtual int disconnect() = 0;
  virtual void setSkipLoginCheck(bool skip) = 0;
  virtual LogHandler getLogHandler() = 0;
};

}  // namespace kivo_sdk
}  // namespace zarn
