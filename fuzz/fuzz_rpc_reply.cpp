// Replies of the RPC channel: arbitrary reply texts through the JSON-RPC client's reply
// checks and the typed conversions of results (failures swallowed as in exception-free mode).

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "rpc/json_rpc_client.h"

namespace {

using namespace zarn::jsonrpc_client;

struct Echo : IClientConnector {
  std::string reply;
  std::string Send(const std::string&) override { return reply; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto echo = std::make_shared<Echo>();
  echo->reply.assign(reinterpret_cast<const char*>(data), size);
  echo->exceptionFree = true;
  JsonRpcClient client(echo);
  const json params = {{"a", 1}};
  const std::string id = "fuzz-id";
  try {
    client.invoke(id, "m", params);
  } catch (const std::exception&) {
  }
  client.callNamed<int>(id, "m", params);
  client.callNamed<double>(id, "m", params);
  client.callNamed<bool>(id, "m", params);
  client.callNamed<uint64_t>(id, "m", params);
  client.callNamed<std::string>(id, "m", params);
  client.callNamed<std::vector<double>>(id, "m", params);
  client.callNamed<std::vector<std::vector<double>>>(id, "m", params);
  client.callNamed<std::unordered_map<std::string, std::vector<double>>>(id, "m", params);
  client.callNamed<std::tuple<std::vector<double>, int>>(id, "m", params);
  client.callNamed<zarn::common_interface::RuntimeState>(id, "m", params);
  return 0;
}
