#include "zarn/kivo_sdk/rtde_client.h"

#include "connector_rtde_tcp/connector_rtde_tcp.h"
#include "log/log.h"
#include "process/owner_process.h"
#include "transport/stream_socket.h"

namespace zarn {
namespace kivo_sdk {

// The TCP transport is the only one; the local-socket and UDP transports are not built.
// Every entry first asks whether the client was made in another process: such a client
// answers at once, before any lock of its maker (OwnerProcess).
struct RtdeClient::Impl {
  const OwnerProcess owner;
  std::shared_ptr<rtde::ConnectorRtdeTcp> tcp = rtde::ConnectorRtdeTcp::create();
  ~Impl() { tcp->shutdown(); }
  bool inert() const { return owner.inherited(); }
};

RtdeClient::RtdeClient() : d_(new Impl) {}
RtdeClient::~RtdeClient() = default;

void RtdeClient::setLogHandler(LogHandler handler) {
  if (d_->inert()) return;
  d_->tcp->setLogHandler(std::move(handler));
}
int RtdeClient::connect(const std::string& ip, int port) {
  if (d_->inert()) {
    // Only the process-wide handler: the client's own is kept under a lock of its maker. No
    // allocation on the way: a _Fork child may find the allocator's locks held.
    logWithoutAllocating(LogError, "connector_rtde_tcp.cpp", __LINE__,
                         {"RTDE client connect info FAILED: ", kMadeInAnotherProcess});
    return -1;
  }
  checkEndpoint(ip, port);
  // The connection outlives the call even when the client is destroyed meanwhile (which ends
  // the connect at once).
  const auto tcp = d_->tcp;
  return tcp->connect(ip, port);
}
int RtdeClient::disconnect() {
  if (d_->inert()) return 0;  // the connection is the maker's
  return d_->tcp->disconnect();
}
bool RtdeClient::hasConnected() {
  if (d_->inert()) return false;
  return d_->tcp->hasConnected();
}
bool RtdeClient::hasConnected1(std::function<void(bool)> callback) {
  if (d_->inert()) return false;
  return d_->tcp->hasConnected1(std::move(callback));
}
int RtdeClient::login(const std::string&, const std::string&) {
  if (d_->inert()) return -1;
  return d_->tcp->login();
}
int RtdeClient::logout() {
  if (d_->inert()) return 0;
  return d_->tcp->logout();
}
bool RtdeClient::hasLogined() {
  if (d_->inert()) return false;
  return d_->tcp->hasLogined();
}
int RtdeClient::getProtocolVersion() {
  if (d_->inert()) return -1;
  return d_->tcp->getProtocolVersion();
}
std::map<std::string, int> RtdeClient::getInputMaps() {
  if (d_->inert()) return {};
  return d_->tcp->getInputMaps();
}
std::map<std::string, int> RtdeClient::getOutputMaps() {
  if (d_->inert()) return {};
  return d_->tcp->getOutputMaps();
}

int RtdeClient::setTopic(bool to_server, const std::vector<std::string>& names, double frequency, int channel) {
  if (d_->inert()) return -1;
  return d_->tcp->setTopic(to_server, names, frequency, channel);
}
int RtdeClient::removeTopic(bool to_server, int channel) {
  if (d_->inert()) return 1;  // as when not connected
  return d_->tcp->removeTopic(to_server, channel);
}
std::unordered_map<int, RtdeRecipe> RtdeClient::getRegisteredInputRecipe() {
  if (d_->inert()) return {};
  return d_->tcp->getRegisteredInputRecipe();
}
std::unordered_map<int, RtdeRecipe> RtdeClient::getRegisteredOutputRecipe() {
  if (d_->inert()) return {};
  return d_->tcp->getRegisteredOutputRecipe();
}
int RtdeClient::subscribe(int channel, SubscribeCallback callback) {
  if (d_->inert()) return -1;
  return d_->tcp->subscribe(channel, std::move(callback));
}
int RtdeClient::publish(int channel, PublishCallback callback) {
  if (d_->inert()) return -1;
  return d_->tcp->publish(channel, callback);
}

}  // namespace kivo_sdk
}  // namespace zarn
