/*
 * Forwards every RtdeClient call to one TCP connector that is created with the client and held
 * through a shared pointer in Impl; the client keeps no state of its own. connect checks the
 * endpoint before it reaches the connector, and destroying the client shuts the connector down
 * through Impl's destructor. login drops both its arguments and calls the connector's login with
 * none.
 */
#include "zarn/kivo_sdk/rtde_client.h"

#include "connector_rtde_tcp/connector_rtde_tcp.h"
#include "transport/stream_socket.h"

namespace zarn {
namespace kivo_sdk {

// The TCP transport is the only one; the local-socket and UDP transports are not built.
struct RtdeClient::Impl {
  std::shared_ptr<rtde::ConnectorRtdeTcp> tcp = rtde::ConnectorRtdeTcp::create();
  // Shutdown runs before Impl's shared pointer is released, so another holder, such as a connect
  // still running on its own copy, is left with a connector that is shut down but not destroyed.
  ~Impl() { tcp->shutdown(); }
};

RtdeClient::RtdeClient() : d_(new Impl) {}
RtdeClient::~RtdeClient() = default;

void RtdeClient::setLogHandler(LogHandler handler) { d_->tcp->setLogHandler(std::move(handler)); }
int RtdeClient::connect(const std::string& ip, int port) {
  checkEndpoint(ip, port);
  // The connection outlives the call even when the client is destroyed meanwhile (which ends
  // the connect at once).
  const auto tcp = d_->tcp;
  return tcp->connect(ip, port);
}
int RtdeClient::disconnect() { return d_->tcp->disconnect(); }
bool RtdeClient::hasConnected() { return d_->tcp->hasConnected(); }
bool RtdeClient::hasConnected1(std::function<void(bool)> callback) { return d_->tcp->hasConnected1(std::move(callback)); }
// Neither the user nor the password reaches the connector, whatever is passed.
int RtdeClient::login(const std::string&, const std::string&) { return d_->tcp->login(); }
int RtdeClient::logout() { return d_->tcp->logout(); }
bool RtdeClient::hasLogined() { return d_->tcp->hasLogined(); }
int RtdeClient::getProtocolVersion() { return d_->tcp->getProtocolVersion(); }
std::map<std::string, int> RtdeClient::getInputMaps() { return d_->tcp->getInputMaps(); }
std::map<std::string, int> RtdeClient::getOutputMaps() { return d_->tcp->getOutputMaps(); }

int RtdeClient::setTopic(bool to_server, const std::vector<std::string>& names, double frequency, int channel) {
  return d_->tcp->setTopic(to_server, names, frequency, channel);
}
int RtdeClient::removeTopic(bool to_server, int channel) { return d_->tcp->removeTopic(to_server, channel); }
std::unordered_map<int, RtdeRecipe> RtdeClient::getRegisteredInputRecipe() { return d_->tcp->getRegisteredInputRecipe(); }
std::unordered_map<int, RtdeRecipe> RtdeClient::getRegisteredOutputRecipe() { return d_->tcp->getRegisteredOutputRecipe(); }
int RtdeClient::subscribe(int channel, SubscribeCallback callback) { return d_->tcp->subscribe(channel, std::move(callback)); }
int RtdeClient::publish(int channel, PublishCallback callback) { return d_->tcp->publish(channel, callback); }

}  // namespace kivo_sdk
}  // namespace zarn
