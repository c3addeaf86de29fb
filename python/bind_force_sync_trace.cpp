// Force control, synchronised moves with frames and axis groups, and controller messages.
// Members are bound in the module's registration order; blank lines separate groups that share
// one signature.

#include "bindings.h"
#include "py_support.h"

#include "zarn/common_interface/force_control.h"
#include "zarn/common_interface/sync_move.h"
#include "zarn/common_interface/trace.h"

namespace zarn {
namespace python {

using namespace zarn::common_interface;

// ForceControl is bound on the class object interfaceClass registers in module m, one def per
// statement, with each Python name equal to the C++ member name. No py::arg names are supplied, so
// every argument is passed by position.
void bindForceControl(py::module_& m) {
  auto c = interfaceClass<ForceControl>(m, "ForceControl");
  c.def("fcEnable", &ForceControl::fcEnable);
  c.def("fcDisable", &ForceControl::fcDisable);
  c.def("setCondActive", &ForceControl::setCondActive);
  c.def("resetLpFilter", &ForceControl::resetLpFilter);
  c.def("speedChangeDisable", &ForceControl::speedChangeDisable);
  c.def("resetDamping", &ForceControl::resetDamping);
  c.def("softFloatEnable", &ForceControl::softFloatEnable);
  c.def("softFloatDisable", &ForceControl::softFloatDisable);

  // isFcEnabled, isCondFullfiled and isSoftFloatEnabled are bound under their names exactly as
  // spelled in C++, so Python callers must use the same spelling.
  c.def("isFcEnabled", &ForceControl::isFcEnabled);
  c.def("isCondFullfiled", &ForceControl::isCondFullfiled);
  c.def("isSoftFloatEnabled", &ForceControl::isSoftFloatEnabled);

  c.def("setTargetForce", &ForceControl::setTargetForce);

  c.def("fcSetSensorThresholds", &ForceControl::fcSetSensorThresholds);
  c.def("fcSetSensorLimits", &ForceControl::fcSetSensorLimits);
  c.def("setLpFilter", &ForceControl::setLpFilter);

  c.def("getFcSensorThresholds", &ForceControl::getFcSensorThresholds);
  c.def("getFcSensorLimits", &ForceControl::getFcSensorLimits);

  // setDynamicModel1, setDynamicModelContact and setDynamicModel remain three distinct Python
  // methods, since pybind11 merges defs into an overload set only under a shared name.
  c.def("setDynamicModel1", &ForceControl::setDynamicModel1);
  c.def("setDynamicModelContact", &ForceControl::setDynamicModelContact);
  c.def("setDynamicModel", &ForceControl::setDynamicModel);

  c.def("fcCalDynamicModel", &ForceControl::fcCalDynamicModel);

  c.def("setDynamicModelSearch", &ForceControl::setDynamicModelSearch);
  c.def("setDynamicModelInsert", &ForceControl::setDynamicModelInsert);
  c.def("setSupvForce", &ForceControl::setSupvForce);
  c.def("setSupvPosBox", &ForceControl::setSupvPosBox);
  c.def("setSupvPosCylinder", &ForceControl::setSupvPosCylinder);
  c.def("setSupvPosSphere", &ForceControl::setSupvPosSphere);

  c.def("getDynamicModel", &ForceControl::getDynamicModel);

  c.def("setCondForce", &ForceControl::setCondForce);
  c.def("setCondTcpSpeed", &ForceControl::setCondTcpSpeed);

  c.def("setCondOrient", &ForceControl::setCondOrient);

  c.def("setCondPlane", &ForceControl::setCondPlane);
  c.def("setDamping", &ForceControl::setDamping);

  c.def("setCondCylinder", &ForceControl::setCondCylinder);
  c.def("setCondSphere", &ForceControl::setCondSphere);

  c.def("setCondDistance", &ForceControl::setCondDistance);

  c.def("setCondAdvanced", &ForceControl::setCondAdvanced);

  c.def("setSupvOrient", &ForceControl::setSupvOrient);

  c.def("setSupvReoriSpeed", &ForceControl::setSupvReoriSpeed);
  c.def("setSupvTcpSpeed", &ForceControl::setSupvTcpSpeed);

  c.def("speedChangeTune", &ForceControl::speedChangeTune);

  c.def("speedChangeEnable", &ForceControl::speedChangeEnable);

  c.def("setSoftFloatParams", &ForceControl::setSoftFloatParams);

  c.def("toolContact", &ForceControl::toolContact);

  // Member pointers are taken by plain address, so this compiles only while each bound name has
  // one C++ overload. A second overload would need an explicit cast here.
  c.def("getActualJointPositionsHistory", &ForceControl::getActualJointPositionsHistory);
}

// SyncMove members run on the SyncMove object they are called on, and pybind11 converts arguments
// and results by their C++ types. The binding adds no checks of its own.
void bindSyncMove(py::module_& m) {
  auto c = interfaceClass<SyncMove>(m, "SyncMove");
  c.def("syncMoveOn", &SyncMove::syncMoveOn);
  c.def("waitSyncTasks", &SyncMove::waitSyncTasks);

  c.def("syncMoveSegment", &SyncMove::syncMoveSegment);

  c.def("syncMoveOff", &SyncMove::syncMoveOff);
  c.def("frameDelete", &SyncMove::frameDelete);
  c.def("axisGroupDelete", &SyncMove::axisGroupDelete);
  c.def("axisGroupGetAxisIndex", &SyncMove::axisGroupGetAxisIndex);

  c.def("syncMoveUndo", &SyncMove::syncMoveUndo);
  c.def("syncMoveSuspend", &SyncMove::syncMoveSuspend);
  c.def("syncMoveResume", &SyncMove::syncMoveResume);
  c.def("frameDeleteAll", &SyncMove::frameDeleteAll);

  c.def("isSyncMoveOn", &SyncMove::isSyncMoveOn);

  // frameAdd, frameMove and axisGroupAdd share one signature group. Moving a def between groups
  // changes only the layout, not the Python method.
  c.def("frameAdd", &SyncMove::frameAdd);
  c.def("frameMove", &SyncMove::frameMove);
  c.def("axisGroupAdd", &SyncMove::axisGroupAdd);

  c.def("frameAttach", &SyncMove::frameAttach);

  c.def("frameGetPose", &SyncMove::frameGetPose);

  c.def("frameConvertPose", &SyncMove::frameConvertPose);

  c.def("frameExist", &SyncMove::frameExist);

  c.def("frameGetParent", &SyncMove::frameGetParent);

  c.def("frameGetChildren", &SyncMove::frameGetChildren);

  c.def("axisGroupAddAxis", &SyncMove::axisGroupAddAxis);

  c.def("axisGroupUpdateAxis", &SyncMove::axisGroupUpdateAxis);
  c.def("axisGroupOffsetPositions", &SyncMove::axisGroupOffsetPositions);

  c.def("axisGroupGetAxisName", &SyncMove::axisGroupGetAxisName);

  c.def("axisGroupGetTargetPositions", &SyncMove::axisGroupGetTargetPositions);
  c.def("axisGroupGetActualPositions", &SyncMove::axisGroupGetActualPositions);

  // A member added to SyncMove stays invisible to Python until a def line names it here.
  c.def("axisGroupMoveJoint", &SyncMove::axisGroupMoveJoint);
  c.def("axisGroupSpeedJoint", &SyncMove::axisGroupSpeedJoint);
}

// Trace exposes five members. A name left out here is simply absent from the Python class, so
// calling it from Python raises AttributeError.
void bindTrace(py::module_& m) {
  auto c = interfaceClass<Trace>(m, "Trace");
  c.def("alarm", &Trace::alarm);

  c.def("popup", &Trace::popup);

  // textmsg and notify share one signature, so they are grouped, but each is still its own Python
  // method under its C++ name.
  c.def("textmsg", &Trace::textmsg);
  c.def("notify", &Trace::notify);

  c.def("peek", &Trace::peek);
}

}  // namespace python
}  // namespace zarn
