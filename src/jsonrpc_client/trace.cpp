/*
 * Sends alarms, popups, text messages and notifications to the controller as JSON-RPC calls, and
 * reads logged messages back with peek. peek gives callWith the messagesFrom converter and the
 * samplePeek fallback.
 */
#include "jsonrpc_client/interface_record.h"
#include "zarn/common_interface/trace.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::call;
using jsonrpc_client::json;

namespace {

// What a failed peek returns in exception-free mode.
std::vector<RobotMsg> samplePeek() {
  RobotMsg m;
  m.timestamp = 0;
  m.level = TraceLevel::INFO;
  m.code = 0;
  m.source = "src";
  // The fallback holds six copies of the same message, each with timestamp 0, level INFO, code 0
  // and source "src".
  return std::vector<RobotMsg>(6, m);
}

// The reply's array, element by element; a malformed element is kept with code -1.
std::vector<RobotMsg> messagesFrom(const json& result) {
  std::vector<RobotMsg> messages;
  from_json(result, messages);
  return messages;
}

}  // namespace

int Trace::alarm(TraceLevel level, int code, const std::vector<std::string>& args) {
  // level is placed into the params as a TraceLevel, so this call needs a JSON conversion for that
  // enum.
  return call<int>(d_, "alarm", {{"level", level}, {"code", code}, {"args", args}});
}
int Trace::popup(TraceLevel level, const std::string& title, const std::string& msg, int mode) {
  return call<int>(d_, "popup", {{"level", level}, {"title", title}, {"msg", msg}, {"mode", mode}});
}
int Trace::textmsg(const std::string& msg) { return call<int>(d_, "textmsg", {{"msg", msg}}); }
int Trace::notify(const std::string& msg) { return call<int>(d_, "notify", {{"msg", msg}}); }

std::vector<RobotMsg> Trace::peek(uint64_t num, uint64_t last_time) {
  return jsonrpc_client::callWith(d_, "peek", {{"num", num}, {"last_time", last_time}}, messagesFrom, samplePeek());
}

}  // namespace common_interface
}  // namespace zarn
