// Digital, analog, tool and static-link I/O, encoders and the handle of one robot.
// Members are bound in the module's registration order; blank lines separate groups that share
// one signature.

#include "bindings.h"
#include "py_support.h"

#include "zarn/common_interface/io_control.h"

namespace zarn {
namespace python {

using namespace zarn::common_interface;

// Exposes the robot's I/O interface to Python. interfaceClass supplies the Python class for
// IoControl, and each def attaches a method that forwards its arguments to the C++ member of the
// same name on the object it is called on. Nothing is stored here beyond those class entries, so
// the function only has to run while the module is being built, before a script touches these
// methods. Arguments and results are converted at each call, so a type mismatch shows up as a
// TypeError in the script rather than when the module loads.
void bindIoControl(py::module_& m) {
  // Scripts reach the class through this string, so it stays unchanged even if the C++ type is
  // renamed; every def below adds to the class this handle refers to.
  auto c = interfaceClass<IoControl>(m, "IoControl");
  // No py::arg names are given, so pybind11 takes arguments only by position, in the C++ parameter
  // order, and cannot see C++ default values: a script must pass every parameter, and passing one
  // by keyword raises TypeError.
  c.def("getStandardDigitalInputNum", &IoControl::getStandardDigitalInputNum);
  c.def("getToolDigitalInputNum", &IoControl::getToolDigitalInputNum);
  c.def("getConfigurableDigitalInputNum", &IoControl::getConfigurableDigitalInputNum);
  c.def("getStandardDigitalOutputNum", &IoControl::getStandardDigitalOutputNum);
  c.def("getToolDigitalOutputNum", &IoControl::getToolDigitalOutputNum);
  c.def("getConfigurableDigitalOutputNum", &IoControl::getConfigurableDigitalOutputNum);
  c.def("getStandardAnalogInputNum", &IoControl::getStandardAnalogInputNum);
  c.def("getToolAnalogInputNum", &IoControl::getToolAnalogInputNum);
  c.def("getStandardAnalogOutputNum", &IoControl::getStandardAnalogOutputNum);
  c.def("getToolAnalogOutputNum", &IoControl::getToolAnalogOutputNum);
  c.def("setDigitalInputActionDefault", &IoControl::setDigitalInputActionDefault);
  c.def("setDigitalOutputRunstateDefault", &IoControl::setDigitalOutputRunstateDefault);
  c.def("setDigitalOutputAfterEStopDefault", &IoControl::setDigitalOutputAfterEStopDefault);
  c.def("setAnalogOutputAfterEStopDefault", &IoControl::setAnalogOutputAfterEStopDefault);
  c.def("getToolVoltageOutputDomain", &IoControl::getToolVoltageOutputDomain);
  // A member pointer like this only compiles while the member has a single declaration; if the
  // header overloads one of these names, the line needs py::overload_cast with the chosen
  // parameter types.
  c.def("getStandardDigitalInputs", &IoControl::getStandardDigitalInputs);
  c.def("getToolDigitalInputs", &IoControl::getToolDigitalInputs);
  c.def("getConfigurableDigitalInputs", &IoControl::getConfigurableDigitalInputs);
  c.def("getStandardDigitalOutputs", &IoControl::getStandardDigitalOutputs);
  c.def("getToolDigitalOutputs", &IoControl::getToolDigitalOutputs);
  c.def("getConfigurableDigitalOutputs", &IoControl::getConfigurableDigitalOutputs);
  c.def("getStaticLinkInputNum", &IoControl::getStaticLinkInputNum);
  c.def("getStaticLinkOutputNum", &IoControl::getStaticLinkOutputNum);
  c.def("getStaticLinkInputs", &IoControl::getStaticLinkInputs);
  c.def("getStaticLinkOutputs", &IoControl::getStaticLinkOutputs);
  c.def("getEncDecoderType", &IoControl::getEncDecoderType);
  c.def("getEncTickCount", &IoControl::getEncTickCount);
  c.def("getHandleIoStatus", &IoControl::getHandleIoStatus);
  c.def("getHandleType", &IoControl::getHandleType);

  // An integer parameter refuses a Python float, and it refuses an int that does not fit its C++
  // type; both raise TypeError before the member runs. A floating-point parameter does accept a
  // Python int.
  c.def("setToolIoInput", &IoControl::setToolIoInput);
  c.def("setStandardDigitalOutputAfterEStop", &IoControl::setStandardDigitalOutputAfterEStop);
  c.def("setConfigurableDigitalOutputAfterEStop", &IoControl::setConfigurableDigitalOutputAfterEStop);
  c.def("setStandardDigitalOutput", &IoControl::setStandardDigitalOutput);
  c.def("setToolDigitalOutput", &IoControl::setToolDigitalOutput);
  c.def("setConfigurableDigitalOutput", &IoControl::setConfigurableDigitalOutput);

  // Results are converted after the member has returned, so a result type with no caster or
  // registered class raises TypeError only after the call has already reached the controller.
  c.def("isToolIoInput", &IoControl::isToolIoInput);
  c.def("getStandardDigitalInput", &IoControl::getStandardDigitalInput);
  c.def("getToolDigitalInput", &IoControl::getToolDigitalInput);
  c.def("getConfigurableDigitalInput", &IoControl::getConfigurableDigitalInput);
  c.def("getStandardDigitalOutput", &IoControl::getStandardDigitalOutput);
  c.def("getToolDigitalOutput", &IoControl::getToolDigitalOutput);
  c.def("getConfigurableDigitalOutput", &IoControl::getConfigurableDigitalOutput);

  // The Python names copy the C++ names exactly. Renaming a member means changing the pointer
  // while the string stays, or scripts that use the old name get AttributeError.
  c.def("setStandardDigitalInputAction", &IoControl::setStandardDigitalInputAction);
  c.def("setToolDigitalInputAction", &IoControl::setToolDigitalInputAction);
  c.def("setConfigurableDigitalInputAction", &IoControl::setConfigurableDigitalInputAction);

  c.def("getStandardDigitalInputAction", &IoControl::getStandardDigitalInputAction);
  c.def("getToolDigitalInputAction", &IoControl::getToolDigitalInputAction);
  c.def("getConfigurableDigitalInputAction", &IoControl::getConfigurableDigitalInputAction);

  c.def("setStandardDigitalOutputRunstate", &IoControl::setStandardDigitalOutputRunstate);
  c.def("setToolDigitalOutputRunstate", &IoControl::setToolDigitalOutputRunstate);
  c.def("setConfigurableDigitalOutputRunstate", &IoControl::setConfigurableDigitalOutputRunstate);
  c.def("setStandardAnalogOutputRunstate", &IoControl::setStandardAnalogOutputRunstate);
  c.def("setToolAnalogOutputRunstate", &IoControl::setToolAnalogOutputRunstate);

  c.def("getStandardDigitalOutputRunstate", &IoControl::getStandardDigitalOutputRunstate);
  c.def("getToolDigitalOutputRunstate", &IoControl::getToolDigitalOutputRunstate);
  c.def("getConfigurableDigitalOutputRunstate", &IoControl::getConfigurableDigitalOutputRunstate);
  c.def("getStandardAnalogOutputRunstate", &IoControl::getStandardAnalogOutputRunstate);
  c.def("getToolAnalogOutputRunstate", &IoControl::getToolAnalogOutputRunstate);

  // Exceptions thrown by a member pass through untouched here; pybind11 maps std::invalid_argument
  // to ValueError, std::out_of_range to IndexError and other std::exception types to RuntimeError.
  c.def("setStandardAnalogOutputAfterEStop", &IoControl::setStandardAnalogOutputAfterEStop);
  c.def("setStandardAnalogOutput", &IoControl::setStandardAnalogOutput);
  c.def("setToolAnalogOutput", &IoControl::setToolAnalogOutput);

  c.def("setStandardAnalogInputDomain", &IoControl::setStandardAnalogInputDomain);
  c.def("setToolAnalogInputDomain", &IoControl::setToolAnalogInputDomain);
  c.def("setStandardAnalogOutputDomain", &IoControl::setStandardAnalogOutputDomain);
  c.def("setToolAnalogOutputDomain", &IoControl::setToolAnalogOutputDomain);
  c.def("setEncDecoderType", &IoControl::setEncDecoderType);

  c.def("getStandardAnalogInputDomain", &IoControl::getStandardAnalogInputDomain);
  c.def("getToolAnalogInputDomain", &IoControl::getToolAnalogInputDomain);
  c.def("setToolVoltageOutputDomain", &IoControl::setToolVoltageOutputDomain);
  c.def("getStandardAnalogOutputDomain", &IoControl::getStandardAnalogOutputDomain);
  c.def("getToolAnalogOutputDomain", &IoControl::getToolAnalogOutputDomain);
  c.def("setEncTickCount", &IoControl::setEncTickCount);
  c.def("unwindEncDeltaTickCount", &IoControl::unwindEncDeltaTickCount);

  c.def("setStandardDigitalOutputPulse", &IoControl::setStandardDigitalOutputPulse);
  c.def("setToolDigitalOutputPulse", &IoControl::setToolDigitalOutputPulse);
  c.def("setConfigurableDigitalOutputPulse", &IoControl::setConfigurableDigitalOutputPulse);

  c.def("getStandardAnalogInput", &IoControl::getStandardAnalogInput);
  c.def("getToolAnalogInput", &IoControl::getToolAnalogInput);
  c.def("getStandardAnalogOutput", &IoControl::getStandardAnalogOutput);
  c.def("getToolAnalogOutput", &IoControl::getToolAnalogOutput);

  c.def("hasEncoderSensor", &IoControl::hasEncoderSensor);
  c.def("getToolButtonStatus", &IoControl::getToolButtonStatus);
}

}  // namespace python
}  // namespace zarn
