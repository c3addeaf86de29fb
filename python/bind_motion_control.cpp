// Motion of one robot: moves, servo and speed modes, path buffers, offsets, conveyors, weaving.
// Members are bound in the module's registration order; blank lines separate groups that share
// one signature.

#include "bindings.h"
#include "py_support.h"

#include "zarn/common_interface/motion_control.h"

namespace zarn {
namespace python {

using namespace zarn::common_interface;

// Exposes robot motion to Python. interfaceClass supplies the MotionControl class, and each def
// forwards one Python method to the C++ member of the same name, covering queries, settings,
// moves, servo and speed streams, path buffers, offsets, conveyor tracking and weaving. The
// bindings hold no state and check no order between calls, since each Python call maps straight to
// one member call. Whether, say, weaveEnd without weaveStart or pathBufferAppend before
// pathBufferAlloc is accepted is decided by the members alone.
void bindMotionControl(py::module_& m) {
  auto c = interfaceClass<MotionControl>(m, "MotionControl");
  // With no py::arg names given, each method is positional-only and C++ default arguments are not
  // carried over, so Python callers supply every parameter in declaration order.
  c.def("getEqradius", &MotionControl::getEqradius);
  c.def("getSpeedFraction", &MotionControl::getSpeedFraction);
  c.def("getProgress", &MotionControl::getProgress);
  c.def("getTcpMaxLinearVelocity", &MotionControl::getTcpMaxLinearVelocity);

  c.def("setEqradius", &MotionControl::setEqradius);
  c.def("setSpeedFraction", &MotionControl::setSpeedFraction);
  // stopJoint and resumeStopJoint are separate methods with nothing here tying them together, so a
  // resume can be sent without a preceding stop, and any rejection comes from the member.
  c.def("stopJoint", &MotionControl::stopJoint);
  c.def("resumeStopJoint", &MotionControl::resumeStopJoint);
  c.def("setFuturePointSamplePeriod", &MotionControl::setFuturePointSamplePeriod);
  c.def("setTcpMaxLinearVelocity", &MotionControl::setTcpMaxLinearVelocity);

  c.def("speedFractionCritical", &MotionControl::speedFractionCritical);
  c.def("setServoMode", &MotionControl::setServoMode);
  c.def("storePath", &MotionControl::storePath);
  c.def("setTimeOptimalEnable", &MotionControl::setTimeOptimalEnable);

  c.def("isSpeedFractionCritical", &MotionControl::isSpeedFractionCritical);
  c.def("isBlending", &MotionControl::isBlending);
  c.def("isServoModeEnabled", &MotionControl::isServoModeEnabled);
  c.def("isJointSoftServoEnabled", &MotionControl::isJointSoftServoEnabled);
  c.def("isTimeOptimalEnabled", &MotionControl::isTimeOptimalEnabled);
  c.def("isSupportedTimeOptimal", &MotionControl::isSupportedTimeOptimal);

  c.def("pathOffsetEnable", &MotionControl::pathOffsetEnable);
  c.def("pathOffsetDisable", &MotionControl::pathOffsetDisable);
  c.def("jointOffsetEnable", &MotionControl::jointOffsetEnable);
  c.def("jointOffsetDisable", &MotionControl::jointOffsetDisable);
  // Queue sizes and progress values are read at the moment of the call; nothing here caches them,
  // so two reads can differ while motion runs.
  c.def("getTrajectoryQueueSize", &MotionControl::getTrajectoryQueueSize);
  c.def("getQueueSize", &MotionControl::getQueueSize);
  c.def("getExecId", &MotionControl::getExecId);
  c.def("getResumeMode", &MotionControl::getResumeMode);
  c.def("getServoModeSelect", &MotionControl::getServoModeSelect);
  c.def("weaveEnd", &MotionControl::weaveEnd);
  // If startMove or any member here throws, pybind11 turns the C++ exception into a Python
  // exception (RuntimeError for a plain std::exception), and the script sees it at this call.
  c.def("startMove", &MotionControl::startMove);
  c.def("clearPath", &MotionControl::clearPath);
  c.def("restoPath", &MotionControl::restoPath);
  c.def("getLookAheadSize", &MotionControl::getLookAheadSize);
  c.def("disableJointSoftServo", &MotionControl::disableJointSoftServo);
  c.def("disbaleVibrationSuppress", &MotionControl::disbaleVibrationSuppress);
  c.def("resetTcpMaxLinearVelocity", &MotionControl::resetTcpMaxLinearVelocity);
  c.def("setEndPath", &MotionControl::setEndPath);

  c.def("pathOffsetSet", &MotionControl::pathOffsetSet);
  c.def("jointOffsetSet", &MotionControl::jointOffsetSet);

  c.def("getDuration", &MotionControl::getDuration);
  c.def("getMotionLeftTime", &MotionControl::getMotionLeftTime);

  c.def("setWorkObjectHold", &MotionControl::setWorkObjectHold);

  c.def("getWorkObjectHold", &MotionControl::getWorkObjectHold);

  c.def("getPauseJointPositions", &MotionControl::getPauseJointPositions);

  c.def("setResumeStartPoint", &MotionControl::setResumeStartPoint);

  c.def("setServoModeSelect", &MotionControl::setServoModeSelect);
  c.def("setCirclePathMode", &MotionControl::setCirclePathMode);
  c.def("conveyorTrackClearItems", &MotionControl::conveyorTrackClearItems);
  c.def("getConveyorTrackNextItem", &MotionControl::getConveyorTrackNextItem);
  c.def("pathOffsetCoordinate", &MotionControl::pathOffsetCoordinate);
  c.def("setLookAheadSize", &MotionControl::setLookAheadSize);

  // Each call converts its arguments afresh, walking any sequence element by element, so a script
  // that streams servo targets in a tight loop pays that conversion on every cycle.
  c.def("servoJoint", &MotionControl::servoJoint);
  c.def("servoCartesian", &MotionControl::servoCartesian);

  // The WithAxes and WithAxisGroup forms are separate Python names, not overloads of servoJoint
  // and servoCartesian, so pybind11 never picks between them: the script chooses the form by name.
  c.def("servoJointWithAxes", &MotionControl::servoJointWithAxes);
  c.def("servoCartesianWithAxes", &MotionControl::servoCartesianWithAxes);

  c.def("servoJointWithAxisGroup", &MotionControl::servoJointWithAxisGroup);
  c.def("servoCartesianWithAxisGroup", &MotionControl::servoCartesianWithAxisGroup);

  c.def("trackJoint", &MotionControl::trackJoint);
  c.def("trackCartesian", &MotionControl::trackCartesian);
  c.def("moveSpline", &MotionControl::moveSpline);
  c.def("resumeMoveJoint", &MotionControl::resumeMoveJoint);
  c.def("moveProcess", &MotionControl::moveProcess);
  c.def("resumeMoveLine", &MotionControl::resumeMoveLine);

  c.def("followJoint", &MotionControl::followJoint);
  c.def("followLine", &MotionControl::followLine);
  c.def("enableJointSoftServo", &MotionControl::enableJointSoftServo);

  c.def("speedJoint", &MotionControl::speedJoint);
  c.def("resumeSpeedJoint", &MotionControl::resumeSpeedJoint);
  c.def("speedLine", &MotionControl::speedLine);
  c.def("resumeSpeedLine", &MotionControl::resumeSpeedLine);

  c.def("moveJoint", &MotionControl::moveJoint);
  c.def("moveLine", &MotionControl::moveLine);

  c.def("moveJointWithAxisGroup", &MotionControl::moveJointWithAxisGroup);
  c.def("moveLineWithAxisGroup", &MotionControl::moveLineWithAxisGroup);

  c.def("moveCircle", &MotionControl::moveCircle);

  c.def("moveCircleWithAxisGroup", &MotionControl::moveCircleWithAxisGroup);

  // CircleParameters has no Python class: this never matches (TypeError, nothing sent).
  c.def("moveCircle2", &MotionControl::moveCircle2);

  // Each path-buffer method is bound on its own, and these bindings keep no record of which
  // buffers exist, so a freed or never-allocated buffer is reported, if at all, by the member.
  c.def("pathBufferAlloc", &MotionControl::pathBufferAlloc);

  c.def("pathBufferAppend", &MotionControl::pathBufferAppend);

  c.def("pathBufferEval", &MotionControl::pathBufferEval);

  c.def("pathBufferValid", &MotionControl::pathBufferValid);

  c.def("pathBufferFree", &MotionControl::pathBufferFree);
  c.def("movePathBuffer", &MotionControl::movePathBuffer);
  c.def("weaveStart", &MotionControl::weaveStart);
  c.def("weaveUpdateParameters", &MotionControl::weaveUpdateParameters);

  c.def("pathBufferList", &MotionControl::pathBufferList);

  c.def("moveIntersection", &MotionControl::moveIntersection);

  c.def("stopLine", &MotionControl::stopLine);
  c.def("resumeStopLine", &MotionControl::resumeStopLine);
  c.def("pathOffsetLimits", &MotionControl::pathOffsetLimits);

  c.def("stopMove", &MotionControl::stopMove);

  c.def("getFuturePathPointsJoint", &MotionControl::getFuturePathPointsJoint);

  // The conveyor-tracking methods form no group here beyond sitting next to each other; each
  // conversion and call is independent, so changing the encoder, window or limits after tracking
  // starts is not prevented by these bindings.
  c.def("conveyorTrackCircle", &MotionControl::conveyorTrackCircle);

  c.def("conveyorTrackLine", &MotionControl::conveyorTrackLine);

  c.def("conveyorTrackStop", &MotionControl::conveyorTrackStop);
  c.def("setConveyorTrackCompensate", &MotionControl::setConveyorTrackCompensate);
  c.def("setConveyorTrackLimit", &MotionControl::setConveyorTrackLimit);
  c.def("setConveyorTrackSensorOffset", &MotionControl::setConveyorTrackSensorOffset);

  c.def("conveyorTrackSwitch", &MotionControl::conveyorTrackSwitch);
  c.def("hasItemOnConveyorToTrack", &MotionControl::hasItemOnConveyorToTrack);
  c.def("isConveyorTrackExceed", &MotionControl::isConveyorTrackExceed);
  c.def("isConveyorTrackSync", &MotionControl::isConveyorTrackSync);

  c.def("conveyorTrackCreatItem", &MotionControl::conveyorTrackCreatItem);

  c.def("setConveyorTrackEncoder", &MotionControl::setConveyorTrackEncoder);

  c.def("setConveyorTrackStartWindow", &MotionControl::setConveyorTrackStartWindow);
  c.def("setConveyorTrackSyncSeparation", &MotionControl::setConveyorTrackSyncSeparation);

  c.def("getConveyorTrackQueue", &MotionControl::getConveyorTrackQueue);

  c.def("moveSpiral", &MotionControl::moveSpiral);

  c.def("pathOffsetSupv", &MotionControl::pathOffsetSupv);
  c.def("enableVibrationSuppress", &MotionControl::enableVibrationSuppress);

  // Where a new member goes in this list does not change dispatch, since each Python name in this
  // class holds a single overload; grouping by signature is the only ordering rule.
  c.def("pathBufferFilter", &MotionControl::pathBufferFilter);
}

}  // namespace python
}  // namespace zarn
