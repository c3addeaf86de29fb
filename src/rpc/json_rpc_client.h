#pragma once
// The JSON-RPC 2.0 client of the RPC channel and the typed remote call that every
// interface method goes through.

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "rpc/json_convert.h"
#include "rpc/request_text.h"
#include "rpc/usual_reply.h"

namespace jsonrpccxx {

// A protocol-level failure: the JSON-RPC error code, its message and optional data.
// what() is "<code>: <message>", then ", data: " and the data as compact JSON when there is
// data. The message is taken as given (the client escapes and bounds the controller's text
// before); the data's text is escaped and bounded here.
class JsonRpcException : public std::exception {
 public:
  JsonRpcException(int code, std::string message);
  JsonRpcException(int code, std::string message, nlohmann::json data);
  int Code() const noexcept { return code_; }
  const std::string& Message() const noexcept { return message_; }
  const nlohmann::json& Data() const noexcept { return data_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int code_;
  std::string message_;
  nlohmann::json data_;
  std::string what_;
};

// Carries request texts to the peer and returns reply texts.
class IClientConnector {
 public:
  virtual ~IClientConnector() = default;
  virtual std::string Send(const std::string& request) = 0;
  // The same with the reply put into `reply`, whose storage the connector may keep for a later
  // reply: a caller that passes the same string each time allocates nothing in the steady
  // state. Fails as Send does; `reply` then holds nothing of use.
  virtual void SendInto(const std::string& request, std::string& reply) { reply = Send(request); }
};

}  // namespace jsonrpccxx

namespace zarn {
namespace jsonrpc_client {

// A connector with the client's exception-free flag: while set, failed typed calls return
// their sample value instead of throwing.
class IClientConnector : public jsonrpccxx::IClientConnector {
 public:
  std::atomic<bool> exceptionFree{false};
};

// A new request id: 8, 4 and 4 letters or digits joined by hyphens.
std::string makeRequestId();

// The calling thread's code of its last failed remote call (0 before any failure).
int& lastErrorCode();

struct RpcReply {
  std::variant<int, std::string> id;
  json result;
};

class JsonRpcClient {
 public:
  explicit JsonRpcClient(std::shared_ptr<IClientConnector> connector) : connector_(std::move(connector)) {}

  // Sends one request and checks the reply. Throws JsonRpcException for error replies and
  // unreadable replies; the connector's own exceptions pass unchanged.
  RpcReply invoke(std::string_view id, const MethodName& method, const Params& params);

  // The typed call: invoke, then convert the result to T.
  template <typename T>
  T callNamed(std::string_view id, const MethodName& name, const Params& params) {
    try {
      CallTexts texts;
      return resultOf<T>(exchange(texts, id, name, params));
    } catch (...) {
      handleFailure(name.str(), exceptionFree());
      return Result<T>::sample();
    }
  }

  // The typed call that throws in either mode (for the client's own queries, where a
  // sample value would read as a real answer).
  template <typename T>
  T callNamedStrict(std::string_view id, const MethodName& name, const Params& params) {
    try {
      CallTexts texts;
      return resultOf<T>(exchange(texts, id, name, params));
    } catch (...) {
      handleFailure(name.str(), false);
      throw;  // not reached: handleFailure throws
    }
  }

  // For members with a conversion of their own: invoke, then `convert` the result; a failure
  // swallowed in exception-free mode returns `fallback`.
  template <typename R, typename Convert>
  R callWith(std::string_view id, const MethodName& name, const Params& params, Convert convert, R fallback) {
    try {
      return convert(invoke(id, name, params).result);
    } catch (...) {
      handleFailure(name.str(), exceptionFree());
      return fallback;
    }
  }

  // Maps the exception in flight to a result code, stores it in lastErrorCode and throws the
  // KivoException, or returns when `swallow` is set.
  void handleFailure(const std::string& name, bool swallow);

  // The checks of a reply text on the general path: parses it and returns its id and result,
  // or throws JsonRpcException.
  static RpcReply parseReply(const std::string& text);

  // A reply's result converted to T: straight from the text for the usual reply shape,
  // through the general path for anything else.
  template <typename T>
  static T resultOf(const std::string& reply) {
    if constexpr (UsualReader<T>::kAvailable) {
      if (auto value = readUsualReply<T>(reply)) return std::move(*value);
    }
    return Result<T>::from(parseReply(reply).result);
  }

  bool exceptionFree() const { return connector_->exceptionFree; }
  const std::shared_ptr<IClientConnector>& connector() const { return connector_; }

 private:
  // The calling thread's request and reply texts, reused from call to call: a call allocates
  // neither in the steady state. A call made while another one of the same thread is inside
  // its exchange (from a handler called there), or after the thread's texts are gone (from an
  // atexit handler or a static destructor), gets texts of its own.
  class CallTexts {
   public:
    CallTexts();
    ~CallTexts();
    CallTexts(const CallTexts&) = delete;
    CallTexts& operator=(const CallTexts&) = delete;
    std::string& request();
    std::string& reply();

   private:
    struct Slot;
    Slot* slot_;
    std::string ownRequest_, ownReply_;
  };

  // Writes the request, sends it and returns the reply text (in `texts`).
  const std::string& exchange(CallTexts& texts, std::string_view id, const MethodName& method, const Params& params);

  std::shared_ptr<IClientConnector> connector_;
};

}  // namespace jsonrpc_client
}  // namespace zarn
