// Replies of the RPC channel: arbitrary reply texts through the JSON-RPC client's reply
// checks and the typed conversions of results (failures swallowed as in exception-free mode),
// and the fast reading of usual replies against the general path: whatever the fast path
// accepts, the general path accepts too, with the same value (doubles bit for bit).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "rpc/json_rpc_client.h"
#include "rpc/usual_reply.h"
#include "../tests/support/same_value.h"

namespace {

using namespace zarn::jsonrpc_client;

struct Echo : IClientConnector {
  std::string reply;
  std::string Send(const std::string&) override { return reply; }
};

using zarn::test::same;

template <typename T>
void compareFastWithGeneral(const std::string& reply, const char* type) {
  const std::optional<T> fast = readUsualReply<T>(reply);
  if (!fast) return;  // the fast path gave up: the general path decides alone
  std::optional<T> general;
  std::string error;
  try {
    general = Result<T>::from(JsonRpcClient::parseReply(reply).result);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!general) {
    std::fprintf(stderr, "%s: the fast path accepted a reply the general path refuses: %s\n", type, error.c_str());
    std::abort();
  }
  if (!same(*fast, *general)) {
    std::fprintf(stderr, "%s: the fast path read %s, the general path %s\n", type, json(*fast).dump().c_str(),
                 json(*general).dump().c_str());
    std::abort();
  }
}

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

  compareFastWithGeneral<double>(echo->reply, "double");
  compareFastWithGeneral<int>(echo->reply, "int");
  compareFastWithGeneral<bool>(echo->reply, "bool");
  compareFastWithGeneral<std::string>(echo->reply, "string");
  compareFastWithGeneral<std::vector<double>>(echo->reply, "vector of double");
  compareFastWithGeneral<std::vector<int>>(echo->reply, "vector of int");
  return 0;
}
