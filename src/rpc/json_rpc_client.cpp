#include "rpc/json_rpc_client.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <random>

#include "rpc/peer_json.h"
#include "zarn/common_interface/error_stack.h"

namespace jsonrpccxx {

JsonRpcException::JsonRpcException(int code, std::string message)
    : code_(code), message_(std::move(message)), what_(std::to_string(code_) + ": " + message_) {}

JsonRpcException::JsonRpcException(int code, std::string message, nlohmann::json data)
    : code_(code), message_(std::move(message)), data_(std::move(data)) {
  what_ = std::to_string(code_) + ": " + message_ + ", data: " + data_.dump();
}

}  // namespace jsonrpccxx

namespace zarn {
namespace jsonrpc_client {

using common_interface::KivoException;
using jsonrpccxx::JsonRpcException;

std::string makeRequestId() {
  static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // One generator per thread, seeded once from the random device: no lock around the draws.
  thread_local std::mt19937 generator = [] {
    std::random_device device("default");
    return std::mt19937(device());
  }();
  constexpr uint32_t q = 4294967295u / 62u;
  std::string id(18, '-');
  size_t at = 0;
  for (int step = 0; step < 8; ++step) {
    for (int k = 0; k < 2; ++k) {
      uint32_t v;
      do v = generator(); while (v >= 62u * q);
      id[at++] = kAlphabet[v / q];
    }
    if (step == 3 || step == 5) ++at;  // the hyphens at the 9th and 14th place
  }
  return id;
}

int& lastErrorCode() {
  thread_local int code = 0;
  return code;
}

namespace {

// Appends `text` as a JSON string, as the JSON library's compact dump writes it: UTF-8 as
// it is, quotation mark, backslash and control characters escaped.
void appendJsonString(std::string& out, const std::string& text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](unsigned char ch) {
    return ch >= 0x20 && ch < 0x80 && ch != '"' && ch != '\\';
  });
  if (!plain) {
    out += json(text).dump();
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

// A JSON value; plain integers (most results are the controller's int codes) are read
// directly, as the JSON parser would read them (unsigned unless negative).
json parseValue(const char* begin, const char* end) {
  const bool negative = begin != end && *begin == '-';
  const char* digits = begin + (negative ? 1 : 0);
  if (digits != end && end - digits < 19 && std::all_of(digits, end, [](char c) { return c >= '0' && c <= '9'; }) &&
      (*digits != '0' || end - digits == 1)) {
    uint64_t value = 0;
    std::from_chars(digits, end, value);
    if (negative) return json(-static_cast<int64_t>(value));
    return json(value);
  }
  return parsePeerJson(begin, static_cast<size_t>(end - begin));
}

// Replies normally read {"id":"<id>","jsonrpc":"2.0","result":<value>}: then only the value
// is parsed. Anything else (or a value that does not parse) takes the general path.
std::optional<RpcReply> parseUsualReply(const std::string& text) {
  static const std::string kHead = R"({"id":")";
  static const std::string kMiddle = R"(","jsonrpc":"2.0","result":)";
  if (text.size() < kHead.size() + kMiddle.size() + 2 || text.compare(0, kHead.size(), kHead) != 0 ||
      text.back() != '}')
    return std::nullopt;
  const size_t idEnd = text.find('"', kHead.size());
  if (idEnd == std::string::npos || text.find('\\', kHead.size()) < idEnd ||
      text.compare(idEnd, kMiddle.size(), kMiddle) != 0)
    return std::nullopt;
  const size_t valueBegin = idEnd + kMiddle.size();
  try {
    RpcReply reply;
    reply.result = parseValue(text.data() + valueBegin, text.data() + text.size() - 1);
    reply.id = text.substr(kHead.size(), idEnd - kHead.size());
    return reply;
  } catch (const PeerJsonError&) {
    return std::nullopt;
  }
}

}  // namespace

RpcReply JsonRpcClient::invoke(const std::string& id, const std::string& method, const json& params) {
  // The compact dump of {"id","jsonrpc","method","params"}: members in byte order, "params"
  // only when it has members. Written directly to spare building the object.
  std::string request;
  request.reserve(64 + method.size());
  request += R"({"id":)";
  appendJsonString(request, id);
  request += R"(,"jsonrpc":"2.0","method":)";
  appendJsonString(request, method);
  if (params.is_object() && !params.empty()) {
    request += R"(,"params":)";
    request += params.dump();
  }
  request += '}';

  json reply;
  try {
    const std::string replyText = connector_->Send(request);
    if (auto usual = parseUsualReply(replyText)) return std::move(*usual);
    reply = parsePeerJson(replyText);
  } catch (const PeerJsonError& e) {
    // Also when the connection found the reply unreadable while matching its id.
    throw JsonRpcException(-32700, std::string("invalid JSON response from server: ") + e.what());
  }

  if (reply.is_object()) {
    auto error = reply.find("error");
    if (error != reply.end() && error->is_object()) {
      auto code = error->find("code");
      auto message = error->find("message");
      if (code == error->end() || !code->is_number_integer() || code->is_number_unsigned() ||
          message == error->end() || !message->is_string())
        throw JsonRpcException(
            -32603, R"(invalid error response: "code" (negative number) and "message" (string) are required)");
      const int c = static_cast<int>(code->get<int64_t>());
      auto data = error->find("data");
      if (data != error->end()) throw JsonRpcException(c, message->get<std::string>(), *data);
      throw JsonRpcException(c, message->get<std::string>());
    }
    if (error != reply.end() && error->is_string()) throw JsonRpcException(-32603, error->get<std::string>());
    auto result = reply.find("result");
    auto replyId = reply.find("id");
    if (result != reply.end() && replyId != reply.end()) {
      RpcReply out;
      if (replyId->is_string())
        out.id = replyId->get<std::string>();
      else
        out.id = toInt(*replyId);
      out.result = std::move(*result);
      return out;
    }
  }
  throw JsonRpcException(-32603, R"(invalid server response: neither "result" nor "error" fields found)");
}

namespace {

// Result code of a JSON-RPC error code. Codes outside the standard ones (the controller's
// own) are reported as server errors.
int mapJsonRpcCode(int code) {
  switch (code) {
    case -32601: return -10;
    case -32600: return -9;
    case -32602: return -11;
    case -32603: return -12;
    case -32700: return -14;
    default: return -13;
  }
}

}  // namespace

void JsonRpcClient::handleFailure(const std::string& name, bool swallow) {
  try {
    throw;
  } catch (const JsonRpcException& e) {
    lastErrorCode() = mapJsonRpcCode(e.Code());
    if (!swallow) throw KivoException(lastErrorCode(), name, e.what());
  } catch (const KivoException& e) {
    lastErrorCode() = e.code();
    if (!swallow) throw;
  } catch (const std::exception& e) {
    lastErrorCode() = -14;
    if (!swallow) throw KivoException(-14, name, e.what());
  } catch (...) {
    lastErrorCode() = -14;
    if (!swallow) throw KivoException(-14, name, "Unkown exception");
  }
}

}  // namespace jsonrpc_client
}  // namespace zarn
