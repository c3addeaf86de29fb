/*
 * Runs JSON-RPC calls and turns their failures into result codes. A call borrows the thread's
 * reusable texts through CallTexts. exchange writes the request and lets the connector fill the
 * reply, and parseReply yields id and result or throws JsonRpcException. handleFailure, run inside
 * a catch handler, stores a code in lastErrorCode and throws KivoException unless swallowing.
 */
#include "rpc/json_rpc_client.h"

#include "rpc/peer_json.h"
#include "transport/text.h"
#include "transport/thread_slot.h"
#include "transport/wait_interrupt.h"
#include "zarn/common_interface/error_stack.h"

namespace jsonrpccxx {

JsonRpcException::JsonRpcException(int code, std::string message)
    : code_(code), message_(std::move(message)), what_(std::to_string(code_) + ": " + message_) {}

JsonRpcException::JsonRpcException(int code, std::string message, nlohmann::json data)
    : code_(code), message_(std::move(message)), data_(std::move(data)) {
  // The replace handler turns invalid UTF-8 in the data into replacement characters instead of
  // letting dump throw inside the constructor.
  what_ = std::to_string(code_) + ": " + message_ + ", data: " +
          zarn::escaped(data_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace jsonrpccxx

namespace zarn {
namespace jsonrpc_client {

using common_interface::KivoException;
using jsonrpccxx::JsonRpcException;

std::string makeRequestId() { return std::string(RequestId().view()); }

int& lastErrorCode() {
  // thread_local, so a failure on one thread never changes the code another thread reads.
  thread_local int code = 0;
  return code;
}

struct JsonRpcClient::CallTexts::Slot {
  std::string request, reply;
  bool inUse = false;
};

JsonRpcClient::CallTexts::CallTexts() : slot_(threadSlot<Slot>()) {
  // A null slot, or one an outer call on this thread still holds, leaves slot_ null, and the texts
  // fall back to this object's own strings.
  if (slot_ && slot_->inUse) slot_ = nullptr;
  if (slot_) slot_->inUse = true;
}

JsonRpcClient::CallTexts::~CallTexts() {
  if (!slot_) return;
  slot_->inUse = false;
  // Large texts give their memory back.
  constexpr size_t kKeepBytes = 1u << 20;
  // Texts up to 1 MiB keep their storage for the next call; a 5 MB reply's buffer is released by
  // swapping with an empty string.
  if (slot_->request.capacity() > kKeepBytes) std::string().swap(slot_->request);
  if (slot_->reply.capacity() > kKeepBytes) std::string().swap(slot_->reply);
}

std::string& JsonRpcClient::CallTexts::request() { return slot_ ? slot_->request : ownRequest_; }
std::string& JsonRpcClient::CallTexts::reply() { return slot_ ? slot_->reply : ownReply_; }

const std::string& JsonRpcClient::exchange(CallTexts& texts, std::string_view id, const MethodName& method,
                                           const Params& params) {
  writeRequest(texts.request(), id, method, params);
  try {
    // Only PeerJsonError is converted, to -32700 (result code -14); other connector exceptions
    // pass unchanged.
    connector_->SendInto(texts.request(), texts.reply());
  } catch (const PeerJsonError& e) {
    // The connection found the reply unreadable while matching its id.
    throw JsonRpcException(-32700, std::string("invalid JSON response from server: ") + e.what());
  }
  return texts.reply();
}

RpcReply JsonRpcClient::invoke(std::string_view id, const MethodName& method, const Params& params) {
  // The texts live until parseReply has read the reply, since exchange returns a reference into
  // them.
  CallTexts texts;
  return parseReply(exchange(texts, id, method, params));
}

RpcReply JsonRpcClient::parseReply(const std::string& replyText) {
  json reply;
  try {
    reply = parsePeerJson(replyText);
  } catch (const PeerJsonError& e) {
    throw JsonRpcException(-32700, std::string("invalid JSON response from server: ") + e.what());
  }

  if (reply.is_object()) {
    auto error = reply.find("error");
    if (error != reply.end() && error->is_object()) {
      auto code = error->find("code");
      auto message = error->find("message");
      // Non-negative integers are stored as unsigned, so only negative codes pass; e.g. code
      // -32601 with a string message throws JsonRpcException(-32601), which handleFailure maps to
      // -10.
      if (code == error->end() || !code->is_number_integer() || code->is_number_unsigned() ||
          message == error->end() || !message->is_string())
        throw JsonRpcException(
            -32603, R"(invalid error response: "code" (negative number) and "message" (string) are required)");
      // The controller's message goes into texts escaped and bounded, as the parser's does.
      const int c = static_cast<int>(code->get<int64_t>());
      const std::string& text = message->get_ref<const std::string&>();
      auto data = error->find("data");
      if (data != error->end()) throw JsonRpcException(c, escaped(text), *data);
      throw JsonRpcException(c, escaped(text));
    }
    // A plain string error carries no code and is reported as -32603.
    if (error != reply.end() && error->is_string())
      throw JsonRpcException(-32603, escaped(error->get_ref<const std::string&>()));
    auto result = reply.find("result");
    auto replyId = reply.find("id");
    // An error of any other kind is ignored, so such a reply still needs result and id.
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
  // Reached by non-object replies and by objects lacking result or id.
  throw JsonRpcException(-32603, R"(invalid server response: neither "result" nor "error" fields found)");
}

namespace {

// Result code of a JSON-RPC error code. Codes outside the standard ones (the controller's
// own) are reported as server errors.
int mapJsonRpcCode(int code) {
  // A controller code such as -32000 falls to the default, -13.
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
    // Rethrows the exception being handled, so this must run inside a catch handler; with none in
    // flight, throw; calls std::terminate.
    throw;
  } catch (const WaitInterrupted&) {
    throw;  // the caller stopped the call: not a failure of it, in either mode
  } catch (const JsonRpcException& e) {
    lastErrorCode() = mapJsonRpcCode(e.Code());
    if (!swallow) throw KivoException(lastErrorCode(), name, e.what());
  } catch (const KivoException& e) {
    // A KivoException keeps its own code and, unless swallowed, is rethrown unchanged.
    lastErrorCode() = e.code();
    if (!swallow) throw;
  } catch (const std::exception& e) {
    // Any other standard exception, including JSON type errors from conversion, counts as -14.
    lastErrorCode() = -14;
    if (!swallow) throw KivoException(-14, name, e.what());
  } catch (...) {
    lastErrorCode() = -14;
    if (!swallow) throw KivoException(-14, name, "Unkown exception");
  }
}

}  // namespace jsonrpc_client
}  // namespace zarn
