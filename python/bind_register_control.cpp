// Registers, named variables, watchdogs, Modbus signals and encoders.
// Members are bound in the module's registration order; blank lines separate groups that share
// one signature.

#include "bindings.h"
#include "py_support.h"

#include "zarn/common_interface/register_control.h"

namespace zarn {
namespace python {

using namespace zarn::common_interface;

// Exposes register and named-variable access to Python. interfaceClass supplies the
// RegisterControl class, and each def forwards one Python method to the C++ member of the same
// name, covering typed input and output registers, named variables, watchdog settings, Modbus
// signals and encoders. No value passes through any state here, so a set followed by a get returns
// whatever the member reports at that moment.
void bindRegisterControl(py::module_& m) {
  auto c = interfaceClass<RegisterControl>(m, "RegisterControl");
  // Arguments are positional only, as no py::arg names are given, and C++ default arguments are
  // not applied.
  c.def("getBoolInput", &RegisterControl::getBoolInput);
  c.def("getBoolOutput", &RegisterControl::getBoolOutput);

  c.def("setBoolInput", &RegisterControl::setBoolInput);
  c.def("setBoolOutput", &RegisterControl::setBoolOutput);

  c.def("getInt32Input", &RegisterControl::getInt32Input);
  c.def("getInt32Output", &RegisterControl::getInt32Output);
  // pybind11 refuses an integer that does not fit the parameter's C++ type instead of wrapping it:
  // with a 16-bit parameter, 40000 or -40000 raises TypeError and nothing is written.
  c.def("getInt16Register", &RegisterControl::getInt16Register);
  c.def("deleteVirtualEncoder", &RegisterControl::deleteVirtualEncoder);

  c.def("setInt32Input", &RegisterControl::setInt32Input);
  c.def("setInt32Output", &RegisterControl::setInt32Output);
  c.def("setInt16Register", &RegisterControl::setInt16Register);

  // A Python float is a double. Where a parameter is float, pybind11 narrows it, so 0.1 set
  // through a float setter reads back as 0.10000000149011612.
  c.def("getFloatInput", &RegisterControl::getFloatInput);
  c.def("getDoubleInput", &RegisterControl::getDoubleInput);
  c.def("getFloatOutput", &RegisterControl::getFloatOutput);
  c.def("getDoubleOutput", &RegisterControl::getDoubleOutput);

  c.def("setFloatInput", &RegisterControl::setFloatInput);
  c.def("setDoubleInput", &RegisterControl::setDoubleInput);
  c.def("setFloatOutput", &RegisterControl::setFloatOutput);
  c.def("setDoubleOutput", &RegisterControl::setDoubleOutput);

  c.def("getInt16RegisterBit", &RegisterControl::getInt16RegisterBit);

  c.def("setInt16RegisterBit", &RegisterControl::setInt16RegisterBit);

  // Nothing here checks whether a variable exists, or what type it has, before a typed getter or
  // setter runs; hasNamedVariable and getNamedVariableType are separate calls a script has to make
  // itself.
  c.def("variableUpdated", &RegisterControl::variableUpdated);

  c.def("hasNamedVariable", &RegisterControl::hasNamedVariable);

  c.def("getNamedVariableType", &RegisterControl::getNamedVariableType);

  c.def("getBool", &RegisterControl::getBool);

  c.def("setBool", &RegisterControl::setBool);

  c.def("getVecChar", &RegisterControl::getVecChar);

  c.def("setVecChar", &RegisterControl::setVecChar);

  c.def("getInt32", &RegisterControl::getInt32);
  c.def("setInt32", &RegisterControl::setInt32);
  // modbusSetOutputSignal and modbusSetOutputSignal1 are separate Python names with different
  // signatures, so no overload matching happens between them; the script picks one by name.
  c.def("modbusSetOutputSignal", &RegisterControl::modbusSetOutputSignal);
  c.def("modbusSetSignalUpdateFrequency", &RegisterControl::modbusSetSignalUpdateFrequency);

  c.def("getVecInt32", &RegisterControl::getVecInt32);

  c.def("setVecInt32", &RegisterControl::setVecInt32);
  c.def("modbusSetOutputSignal1", &RegisterControl::modbusSetOutputSignal1);

  c.def("getFloat", &RegisterControl::getFloat);
  c.def("getDouble", &RegisterControl::getDouble);

  c.def("setFloat", &RegisterControl::setFloat);
  c.def("setDouble", &RegisterControl::setDouble);

  c.def("getVecFloat", &RegisterControl::getVecFloat);
  c.def("getVecDouble", &RegisterControl::getVecDouble);

  c.def("setVecFloat", &RegisterControl::setVecFloat);
  c.def("setVecDouble", &RegisterControl::setVecDouble);

  c.def("getString", &RegisterControl::getString);

  c.def("setString", &RegisterControl::setString);

  c.def("clearNamedVariable", &RegisterControl::clearNamedVariable);
  c.def("getWatchDogAction", &RegisterControl::getWatchDogAction);
  c.def("getWatchDogTimeout", &RegisterControl::getWatchDogTimeout);
  c.def("modbusDeleteSignal", &RegisterControl::modbusDeleteSignal);
  c.def("modbusGetSignalStatus", &RegisterControl::modbusGetSignalStatus);
  c.def("modbusGetSignalIndex", &RegisterControl::modbusGetSignalIndex);
  c.def("modbusGetSignalError", &RegisterControl::modbusGetSignalError);
  c.def("getModbusDeviceStatus", &RegisterControl::getModbusDeviceStatus);

  c.def("setWatchDog", &RegisterControl::setWatchDog);

  c.def("modbusAddSignal", &RegisterControl::modbusAddSignal);

  c.def("modbusDeleteAllSignals", &RegisterControl::modbusDeleteAllSignals);

  c.def("modbusGetSignalNames", &RegisterControl::modbusGetSignalNames);

  c.def("modbusGetSignalTypes", &RegisterControl::modbusGetSignalTypes);
  c.def("modbusGetSignalValues", &RegisterControl::modbusGetSignalValues);
  c.def("modbusGetSignalErrors", &RegisterControl::modbusGetSignalErrors);

  // Exceptions from a member are not caught here; pybind11 re-raises them in Python, mapping
  // std::invalid_argument to ValueError and other std::exception types to RuntimeError.
  c.def("modbusSendCustomCommand", &RegisterControl::modbusSendCustomCommand);

  c.def("modbusSetDigitalInputAction", &RegisterControl::modbusSetDigitalInputAction);

  c.def("modbusSetOutputRunstate", &RegisterControl::modbusSetOutputRunstate);

  c.def("modbusSetOutputSignalWithTimeout", &RegisterControl::modbusSetOutputSignalWithTimeout);
  c.def("modbusSetOutputSignalPulse", &RegisterControl::modbusSetOutputSignalPulse);

  c.def("addModbusEncoder", &RegisterControl::addModbusEncoder);
  c.def("addInt32RegEncoder", &RegisterControl::addInt32RegEncoder);
}

}  // namespace python
}  // namespace zarn
