#pragma once
// Registration of the pykivo_sdk module: one function per registered class (or group), called by
// the module's entry point in the module's fixed registration order.

#include <pybind11/pybind11.h>

namespace zarn {
namespace python {

namespace py = pybind11;

// Controller-wide, robot and client classes, in registration order.
void bindRuntimeMachine(py::module_& m);
void bindSystemInfo(py::module_& m);
void bindMath(py::module_& m);
void bindSerial(py::module_& m);
void bindSocket(py::module_& m);
void bindRegisterControl(py::module_& m);
void bindRobotInterface(py::module_& m);
void bindRobotConfig(py::module_& m);
void bindMotionControl(py::module_& m);
void bindForceControl(py::module_& m);
void bindIoControl(py::module_& m);
void bindSyncMove(py::module_& m);
void bindRobotAlgorithm(py::module_& m);
void bindRobotManage(py::module_& m);
void bindRobotState(py::module_& m);
void bindTrace(py::module_& m);
void bindKivoApi(py::module_& m);
void bindRpcClient(py::module_& m);

// Streaming classes.
void bindRtdeClient(py::module_& m);
void bindScriptClient(py::module_& m);
void bindScriptWriter(py::module_& m);
void bindInputParser(py::module_& m);
void bindOutputBuilder(py::module_& m);
// The recorder over the real-time client, registered after everything above.
void bindRtdeRecorder(py::module_& m);

// Enums, value classes, the second confirmSafetyParameters overload, the exception and the
// module functions.
void bindValuesAndEnums(py::module_& m);

}  // namespace python
}  // namespace zarn
