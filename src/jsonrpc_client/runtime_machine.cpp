/*
 * Forwards each RuntimeMachine method to a JSON-RPC call on d_ under the same method name, with
 * the arguments packed into a params object keyed by parameter name. Scalar results are read
 * through call<T>. The two plan-context getters and the two execution-status getters go through
 * tupleCall, which gives callWith a converter from Result<Tuple> and a fallback value. The methods
 * share no state besides d_, and the code here imposes no order of calls.
 */
#include "zarn/common_interface/runtime_machine.h"

#include "jsonrpc_client/interface_record.h"

namespace zarn {
namespace common_interface {

using jsonrpc_client::call;
using jsonrpc_client::callWith;
using jsonrpc_client::Result;

namespace {

// The tuple results read by position as every tuple is; their fallbacks carry the plain
// three letters "str" (and getExecutionStatus1 the number 1), not the quoted string sample.
template <typename Tuple>
Tuple tupleCall(const RuntimeMachineImpl* d, const char* method, const jsonrpc_client::json& params, Tuple fallback) {
  // Result<Tuple>::from is the converter callWith applies to the reply, and the fallback is moved
  // in rather than copied again.
  return callWith(d, method, params, Result<Tuple>::from, std::move(fallback));
}

}  // namespace

// Tasks
int RuntimeMachine::newTask(bool daemon) { return call<int>(d_, "newTask", {{"daemon", daemon}}); }
int RuntimeMachine::deleteTask(int tid) { return call<int>(d_, "deleteTask", {{"tid", tid}}); }
int RuntimeMachine::detachTask(int tid) { return call<int>(d_, "detachTask", {{"tid", tid}}); }
bool RuntimeMachine::isTaskAlive(int tid) { return call<bool>(d_, "isTaskAlive", {{"tid", tid}}); }
int RuntimeMachine::switchTask(int tid) { return call<int>(d_, "switchTask", {{"tid", tid}}); }
int RuntimeMachine::getTaskQueueSize(int tid) { return call<int>(d_, "getTaskQueueSize", {{"tid", tid}}); }

// Program pointers
int RuntimeMachine::getMainPtr(int tid) { return call<int>(d_, "getMainPtr", {{"tid", tid}}); }
int RuntimeMachine::getAdvancePtr(int tid) { return call<int>(d_, "getAdvancePtr", {{"tid", tid}}); }
int RuntimeMachine::getInterpPtr(int tid) { return call<int>(d_, "getInterpPtr", {{"tid", tid}}); }

// Plan context and jumps
PlanContextResult RuntimeMachine::getPlanContext(int tid) {
  // The fallback is (0, 0, "str"), the same one getAdvancePlanContext uses below, so the two calls
  // differ only in the method name sent.
  return tupleCall(d_, "getPlanContext", {{"tid", tid}}, PlanContextResult(0, 0, "str"));
}
PlanContextResult RuntimeMachine::getAdvancePlanContext(int tid) {
  return tupleCall(d_, "getAdvancePlanContext", {{"tid", tid}}, PlanContextResult(0, 0, "str"));
}
int RuntimeMachine::setPlanContext(int tid, int lineno, const std::string& comment) {
  return call<int>(d_, "setPlanContext", {{"tid", tid}, {"lineno", lineno}, {"comment", comment}});
}
int RuntimeMachine::setLabel(int tid, const std::string& label) {
  return call<int>(d_, "setLabel", {{"tid", tid}, {"lineno", label}});
}
// gotoLine sends only lineno and no tid, unlike the plan-context setters above.
int RuntimeMachine::gotoLine(int lineno) { return call<int>(d_, "gotoLine", {{"lineno", lineno}}); }
// Methods without arguments use the form of call that takes no params.
int RuntimeMachine::nop() { return call<int>(d_, "nop"); }

// Programs
int RuntimeMachine::loadProgram(const std::string& program) {
  return call<int>(d_, "loadProgram", {{"program", program}});
}
// The index sent here is the same key getPreloadProgram sends, while clearPreloadPrograms sends no
// index at all.
int RuntimeMachine::preloadProgram(int index, const std::string& program) {
  return call<int>(d_, "preloadProgram", {{"index", index}, {"program", program}});
}
std::string RuntimeMachine::getPreloadProgram(int index) {
  return call<std::string>(d_, "getPreloadProgram", {{"index", index}});
}
int RuntimeMachine::clearPreloadPrograms() { return call<int>(d_, "clearPreloadPrograms"); }
int RuntimeMachine::runProgram() { return call<int>(d_, "runProgram"); }

// Run control
int RuntimeMachine::start() { return call<int>(d_, "start"); }
int RuntimeMachine::stop() { return call<int>(d_, "stop"); }
int RuntimeMachine::abort() { return call<int>(d_, "abort"); }
int RuntimeMachine::pause() { return call<int>(d_, "pause"); }
int RuntimeMachine::step() { return call<int>(d_, "step"); }
int RuntimeMachine::resume() { return call<int>(d_, "resume"); }
int RuntimeMachine::arbitraryResume() { return call<int>(d_, "arbitraryResume"); }
int RuntimeMachine::setResumeWait(bool wait) { return call<int>(d_, "setResumeWait", {{"wait", wait}}); }

// State
RuntimeState RuntimeMachine::getStatus() { return call<RuntimeState>(d_, "getStatus"); }
RuntimeState RuntimeMachine::getRuntimeState() { return call<RuntimeState>(d_, "getRuntimeState"); }
ExecutionStatus RuntimeMachine::getExecutionStatus() {
  // No params are sent, and the reply's tuple is read by position into the two string fields.
  return tupleCall(d_, "getExecutionStatus", {}, ExecutionStatus("str", "str"));
}
ExecutionStatus1 RuntimeMachine::getExecutionStatus1() {
  return tupleCall(d_, "getExecutionStatus1", {}, ExecutionStatus1("str", "str", 1));
}

// Critical sections
int RuntimeMachine::enterCritical(double timeout) { return call<int>(d_, "enterCritical", {{"timeout", timeout}}); }
int RuntimeMachine::exitCritical() { return call<int>(d_, "exitCritical"); }

// Break points
int RuntimeMachine::setBreakPoint(int lineno) { return call<int>(d_, "setBreakPoint", {{"lineno", lineno}}); }
int RuntimeMachine::removeBreakPoint(int lineno) { return call<int>(d_, "removeBreakPoint", {{"lineno", lineno}}); }
int RuntimeMachine::clearBreakPoints() { return call<int>(d_, "clearBreakPoints"); }

// Timers
int RuntimeMachine::timerStart(const std::string& name) { return call<int>(d_, "timerStart", {{"name", name}}); }
int RuntimeMachine::timerStop(const std::string& name) { return call<int>(d_, "timerStop", {{"name", name}}); }
int RuntimeMachine::timerReset(const std::string& name) { return call<int>(d_, "timerReset", {{"name", name}}); }
int RuntimeMachine::timerDelete(const std::string& name) { return call<int>(d_, "timerDelete", {{"name", name}}); }
double RuntimeMachine::getTimer(const std::string& name) { return call<double>(d_, "getTimer", {{"name", name}}); }

// Triggers
int RuntimeMachine::triggBegin(double distance, double delay) {
  // distance and delay are sent as doubles under those names, and triggInterrupt sends the same
  // pair to a different method.
  return call<int>(d_, "triggBegin", {{"distance", distance}, {"delay", delay}});
}
int RuntimeMachine::triggEnd() { return call<int>(d_, "triggEnd"); }
int RuntimeMachine::triggInterrupt(double distance, double delay) {
  return call<int>(d_, "triggInterrupt", {{"distance", distance}, {"delay", delay}});
}
// The reply must decode as a JSON array of ints.
std::vector<int> RuntimeMachine::getTriggInterrupts() { return call<std::vector<int>>(d_, "getTriggInterrupts"); }

}  // namespace common_interface
}  // namespace zarn
