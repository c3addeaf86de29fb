// A Python log handler called while a Python error is set (a log line written while an
// exception propagates, on the thread that raised it) leaves that error in place: afterwards
// it has its type and text, whether the handler returned or raised. Runs the module's handler
// wrapper in an embedded interpreter, where the error can be set right before the call.

#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <string>

#include "py_support.h"

namespace py = pybind11;

namespace {

TEST(PythonLogHandler, LeavesAPendingErrorInPlace) {
  py::scoped_interpreter interpreter;
  py::dict scope;
  py::exec(R"(
seen = []
def returns(level, file, line, text):
    seen.append(text)
def raises(level, file, line, text):
    seen.append(text)
    raise RuntimeError("the handler's own")
)",
           scope);
  // The handler's own error goes to the unraisable hook; kept quiet here.
  py::module_::import("sys").attr("unraisablehook") = scope["returns"];
  for (const char* name : {"returns", "raises"}) {
    SCOPED_TRACE(name);
    scope["seen"].attr("clear")();
    zarn::python::PyLogHandler handler{std::make_shared<zarn::python::CallableRef>(scope[name])};
    const zarn::LogHandler log = zarn::python::makeLogHandler(handler);
    PyErr_SetString(PyExc_ValueError, "kept as it was");
    log(zarn::LogWarning, "source.cpp", 7, "a line");
    ASSERT_NE(PyErr_Occurred(), nullptr) << "the error is gone";
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_ValueError));
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    PyErr_NormalizeException(&type, &value, &trace);
    const py::object error = py::reinterpret_steal<py::object>(value);
    Py_XDECREF(type);
    Py_XDECREF(trace);
    EXPECT_EQ(py::str(error).cast<std::string>(), "kept as it was");
    EXPECT_EQ(scope["seen"].attr("__getitem__")(0).cast<std::string>(), "a line") << "the handler ran";
  }
}

}  // namespace
