// Controller-wide services: the runtime machine, system information, remote pose arithmetic,
// serial ports and sockets.
// Members are bound in the module's registration order; blank lines separate groups that share
// one signature.

#include "bindings.h"
#include "py_support.h"

#include "zarn/common_interface/runtime_machine.h"
#include "zarn/common_interface/system_info.h"
#include "zarn/common_interface/math_interface.h"
#include "zarn/common_interface/serial_interface.h"
#include "zarn/common_interface/socket_interface.h"

namespace zarn {
namespace python {

using namespace zarn::common_interface;

// Binds RuntimeMachine on the class object that interfaceClass registers in module m. Each def
// maps one member function pointer to a Python method of the same name. No py::arg names are
// given, so Python callers pass every argument by position.
void bindRuntimeMachine(py::module_& m) {
  auto c = interfaceClass<RuntimeMachine>(m, "RuntimeMachine");
  c.def("newTask", &RuntimeMachine::newTask);
  c.def("setResumeWait", &RuntimeMachine::setResumeWait);

  // Each member is taken by plain address, which compiles only while that name has a single C++
  // overload. If one gains a second overload, its def needs an explicit cast to the wanted
  // signature.
  c.def("deleteTask", &RuntimeMachine::deleteTask);
  c.def("detachTask", &RuntimeMachine::detachTask);
  c.def("getTaskQueueSize", &RuntimeMachine::getTaskQueueSize);
  c.def("switchTask", &RuntimeMachine::switchTask);
  c.def("gotoLine", &RuntimeMachine::gotoLine);
  c.def("getAdvancePtr", &RuntimeMachine::getAdvancePtr);
  c.def("getMainPtr", &RuntimeMachine::getMainPtr);
  c.def("getInterpPtr", &RuntimeMachine::getInterpPtr);
  c.def("setBreakPoint", &RuntimeMachine::setBreakPoint);
  c.def("removeBreakPoint", &RuntimeMachine::removeBreakPoint);

  c.def("isTaskAlive", &RuntimeMachine::isTaskAlive);

  c.def("nop", &RuntimeMachine::nop);
  c.def("clearPreloadPrograms", &RuntimeMachine::clearPreloadPrograms);
  c.def("runProgram", &RuntimeMachine::runProgram);
  c.def("start", &RuntimeMachine::start);
  c.def("stop", &RuntimeMachine::stop);
  c.def("abort", &RuntimeMachine::abort);
  c.def("pause", &RuntimeMachine::pause);
  c.def("step", &RuntimeMachine::step);
  c.def("resume", &RuntimeMachine::resume);
  c.def("exitCritical", &RuntimeMachine::exitCritical);
  c.def("arbitraryResume", &RuntimeMachine::arbitraryResume);
  c.def("clearBreakPoints", &RuntimeMachine::clearBreakPoints);
  c.def("triggEnd", &RuntimeMachine::triggEnd);

  c.def("setLabel", &RuntimeMachine::setLabel);
  c.def("preloadProgram", &RuntimeMachine::preloadProgram);

  c.def("setPlanContext", &RuntimeMachine::setPlanContext);

  c.def("getAdvancePlanContext", &RuntimeMachine::getAdvancePlanContext);
  c.def("getPlanContext", &RuntimeMachine::getPlanContext);

  c.def("getExecutionStatus", &RuntimeMachine::getExecutionStatus);

  // getExecutionStatus and getExecutionStatus1 stay two separate Python methods, because pybind11
  // joins defs into one overload set only when they share a name.
  c.def("getExecutionStatus1", &RuntimeMachine::getExecutionStatus1);

  c.def("loadProgram", &RuntimeMachine::loadProgram);
  c.def("timerStart", &RuntimeMachine::timerStart);
  c.def("timerStop", &RuntimeMachine::timerStop);
  c.def("timerReset", &RuntimeMachine::timerReset);
  c.def("timerDelete", &RuntimeMachine::timerDelete);

  c.def("getPreloadProgram", &RuntimeMachine::getPreloadProgram);

  c.def("enterCritical", &RuntimeMachine::enterCritical);

  // getStatus and getRuntimeState share one signature and are bound side by side. The group
  // boundaries only mirror signatures and do not change how pybind11 registers the methods.
  c.def("getStatus", &RuntimeMachine::getStatus);
  c.def("getRuntimeState", &RuntimeMachine::getRuntimeState);

  c.def("getTimer", &RuntimeMachine::getTimer);

  c.def("triggBegin", &RuntimeMachine::triggBegin);
  c.def("triggInterrupt", &RuntimeMachine::triggInterrupt);

  c.def("getTriggInterrupts", &RuntimeMachine::getTriggInterrupts);
}

// SystemInfo follows the same one-to-one scheme: the string is the name Python sees. Renaming a
// member in C++ leaves Python with the old name until the string here changes too.
void bindSystemInfo(py::module_& m) {
  auto c = interfaceClass<SystemInfo>(m, "SystemInfo");
  c.def("getControlSoftwareVersionCode", &SystemInfo::getControlSoftwareVersionCode);
  c.def("getInterfaceVersionCode", &SystemInfo::getInterfaceVersionCode);
  c.def("getControlSystemTime", &SystemInfo::getControlSystemTime);

  c.def("getControlSoftwareFullVersion", &SystemInfo::getControlSoftwareFullVersion);
  c.def("getControlSoftwareBuildDate", &SystemInfo::getControlSoftwareBuildDate);
  c.def("getControlSoftwareVersionHash", &SystemInfo::getControlSoftwareVersionHash);
}

// Math members are bound as methods of the Math object they are called on. The binding adds no
// arithmetic of its own; pybind11's casters convert the arguments and results by the members'
// parameter and return types.
void bindMath(py::module_& m) {
  auto c = interfaceClass<Math>(m, "Math");
  c.def("poseAdd", &Math::poseAdd);
  c.def("poseSub", &Math::poseSub);
  c.def("poseTrans", &Math::poseTrans);
  c.def("poseTransInv", &Math::poseTransInv);
  c.def("poseRotation", &Math::poseRotation);
  c.def("forceTrans", &Math::forceTrans);
  c.def("deltaPoseTrans", &Math::deltaPoseTrans);
  c.def("deltaPoseAdd", &Math::deltaPoseAdd);

  c.def("interpolatePose", &Math::interpolatePose);

  c.def("poseInverse", &Math::poseInverse);
  c.def("rpyToQuaternion", &Math::rpyToQuaternion);
  c.def("quaternionToRpy", &Math::quaternionToRpy);

  c.def("poseDistance", &Math::poseDistance);
  c.def("poseAngleDistance", &Math::poseAngleDistance);

  c.def("poseEqual", &Math::poseEqual);

  c.def("transferRefFrame", &Math::transferRefFrame);

  c.def("tcpOffsetIdentify", &Math::tcpOffsetIdentify);

  c.def("calibrateCoordinate", &Math::calibrateCoordinate);

  // calculateCircleFourthPoint is exposed on its own. Defining the same name a second time on c
  // would add an overload rather than replace this binding.
  c.def("calculateCircleFourthPoint", &Math::calculateCircleFourthPoint);

  c.def("getDeltaPoseBySensorDistance", &Math::getDeltaPoseBySensorDistance);
}

// Serial is bound member for member, so a method added to the interface is reachable from Python
// only after a def line for it is added here.
void bindSerial(py::module_& m) {
  auto c = interfaceClass<Serial>(m, "Serial");
  c.def("serialOpen", &Serial::serialOpen);

  c.def("serialClose", &Serial::serialClose);

  c.def("serialReadByte", &Serial::serialReadByte);
  c.def("serialSendByte", &Serial::serialSendByte);
  c.def("serialSendLine", &Serial::serialSendLine);
  c.def("serialSendString", &Serial::serialSendString);

  c.def("serialReadByteList", &Serial::serialReadByteList);

  c.def("serialReadString", &Serial::serialReadString);

  c.def("serialSendInt", &Serial::serialSendInt);

  c.def("serialSendAllString", &Serial::serialSendAllString);
}

// Socket is bound the same way. Each def is its own statement on c rather than part of one chain,
// so a line can be inserted at the member's place in the registration order without touching its
// neighbours.
void bindSocket(py::module_& m) {
  auto c = interfaceClass<Socket>(m, "Socket");
  c.def("socketOpen", &Socket::socketOpen);

  c.def("socketClose", &Socket::socketClose);

  c.def("socketReadAsciiFloat", &Socket::socketReadAsciiFloat);
  c.def("socketReadBinaryInteger", &Socket::socketReadBinaryInteger);
  c.def("socketReadByteList", &Socket::socketReadByteList);

  c.def("socketReadString", &Socket::socketReadString);

  c.def("socketReadAllString", &Socket::socketReadAllString);
  c.def("socketSendByte", &Socket::socketSendByte);
  c.def("socketSendLine", &Socket::socketSendLine);
  c.def("socketSendString", &Socket::socketSendString);

  c.def("socketSendInt", &Socket::socketSendInt);

  c.def("socketSendAllString", &Socket::socketSendAllString);

  c.def("socketHasConnected", &Socket::socketHasConnected);
}

}  // namespace python
}  // namespace zarn
