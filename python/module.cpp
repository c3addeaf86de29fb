// The module pykivo_sdk: its entry point, the interpreter version check and the registration of
// every class, enum, value class, the exception and the module functions in their fixed order.

#include <Python.h>

#include <string>

#include "bindings.h"
#include "import_check.h"
#include "py_support.h"

namespace zarn {
namespace python {

// Registers everything on `m`, in the module's fixed order.
void bindModule(py::module_& m) {
  bindRuntimeMachine(m);
  bindSystemInfo(m);
  bindMath(m);
  bindSerial(m);
  bindSocket(m);
  bindRegisterControl(m);
  bindRobotInterface(m);
  bindRobotConfig(m);
  bindMotionControl(m);
  bindForceControl(m);
  bindIoControl(m);
  bindSyncMove(m);
  bindRobotAlgorithm(m);
  bindRobotManage(m);
  bindRobotState(m);
  bindTrace(m);
  bindKivoApi(m);
  bindRpcClient(m);
  bindRtdeClient(m);
  bindScriptClient(m);
  bindScriptWriter(m);
  bindInputParser(m);
  bindOutputBuilder(m);
  bindValuesAndEnums(m);
  bindRtdeRecorder(m);
  installInterruptTranslator();
  installExitHook();
}

}  // namespace python
}  // namespace zarn

#define ZARN_PY_STR2(x) #x
#define ZARN_PY_STR(x) ZARN_PY_STR2(x)

// No exception leaves the entry point: every failure becomes a Python error and a null result.
extern "C" PYBIND11_EXPORT PyObject* PyInit_pykivo_sdk() {
  namespace py = pybind11;
  static const char kBuiltFor[] = ZARN_PY_STR(PY_MAJOR_VERSION) "." ZARN_PY_STR(PY_MINOR_VERSION);
  try {
    const std::string mismatch = zarn::python::versionMismatch(kBuiltFor, Py_GetVersion());
    if (!mismatch.empty()) {
      PyErr_SetString(PyExc_ImportError, mismatch.c_str());
      return nullptr;
    }
    py::detail::get_internals();
    static PyModuleDef def;
    py::module_ m;
    try {
      m = py::module_::create_extension_module("pykivo_sdk", nullptr, &def);
    } catch (py::error_already_set& e) {
      e.restore();  // the interpreter's own error
      return nullptr;
    }
    zarn::python::bindModule(m);
    return m.release().ptr();
  } catch (py::error_already_set& e) {
    py::raise_from(e, PyExc_ImportError, "initialization failed");
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_ImportError, "Unknown exception while initialising pykivo_sdk");
  }
  return nullptr;
}
#undef ZARN_PY_STR
#undef ZARN_PY_STR2
