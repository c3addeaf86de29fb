#pragma once
// The controller's program runtime: tasks, program pointers, programs, run control, state,
// critical sections, break points, timers and triggers. The controller keeps all of that
// state; the client checks no task id, line, index, name or time.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/runtime_types.h"
#include "zarn/common_interface/type_def.h"
#include "zarn/export.h"

namespace zarn {
namespace common_interface {

struct RuntimeMachineImpl;

// Every method is one remote call. Failures throw KivoException (or, in the client's
// exception-free mode, return the result type's sample value). Int results of the control
// and set operations are the controller's result code (0 for success).
class ZARN_API RuntimeMachine {
 public:
  RuntimeMachine() = default;
  virtual ~RuntimeMachine() = default;
  RuntimeMachine(const RuntimeMachine&) = delete;
  RuntimeMachine& operator=(const RuntimeMachine&) = delete;

  // Tasks.
  int newTask(bool daemon);  // a daemon task when `daemon` is set; returns the task's number
  int deleteTask(int tid);
  int detachTask(int tid);
  bool isTaskAlive(int tid);
  int switchTask(int tid);
  // Number of commands queued in the task.
  int getTaskQueueSize(int tid);

  // Program pointers of a task, as the controller counts them.
  int getMainPtr(int tid);
  int getAdvancePtr(int tid);
  int getInterpPtr(int tid);

  // Plan context and jumps.
  PlanContextResult getPlanContext(int tid);
  PlanContextResult getAdvancePlanContext(int tid);
  int setPlanContext(int tid, int lineno, const std::string& comment);
  // Sent with the label text under the key "lineno", as the controller expects it.
  int setLabel(int tid, const std::string& label);
  int gotoLine(int lineno);
  int nop();

  // Programs.
  int loadProgram(const std::string& program);
  int preloadProgram(int index, const std::string& program);
  std::string getPreloadProgram(int index);
  int clearPreloadPrograms();
  int runProgram();

  // Run control.
  int start();
  int stop();
  int abort();
  int pause();
  int step();
  int resume();
  int arbitraryResume();
  int setResumeWait(bool wait);

  // State. getStatus and getRuntimeState both read the runtime state (Stopped after a
  // failure in exception-free mode).
  RuntimeState getStatus();
  RuntimeState getRuntimeState();
  ExecutionStatus getExecutionStatus();
  ExecutionStatus1 getExecutionStatus1();

  // Critical sections.
  int enterCritical(double timeout);
  int exitCritical();

  // Break points.
  int setBreakPoint(int lineno);
  int removeBreakPoint(int lineno);
  int clearBreakPoints();

  // Named timers.
  int timerStart(const std::string& name);
  int timerStop(const std::string& name);
  int timerReset(const std::string& name);
  int timerDelete(const std::string& name);
  double getTimer(const std::string& name);

  // Distance or delay triggers.
  int triggBegin(double distance, double delay);
  int triggEnd();
  int triggInterrupt(double distance, double delay);
  std::vector<int> getTriggInterrupts();

 protected:
  RuntimeMachineImpl* d_ = nullptr;
};

using RuntimeMachinePtr = std::shared_ptr<RuntimeMachine>;

}  // namespace common_interface
}  // namespace zarn
