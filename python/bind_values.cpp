// Enums, value classes, the Python safety-parameter record with its confirmSafetyParameters
// overload, the exception and the module functions.

#include <algorithm>
#include <array>

#include "bindings.h"
#include "py_support.h"
#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/force_types.h"
#include "zarn/common_interface/manage_types.h"
#include "zarn/common_interface/motion_types.h"
#include "zarn/common_interface/robot_config.h"
#include "zarn/common_interface/safety_parameters.h"
#include "zarn/common_interface/type_def.h"

namespace zarn {
namespace python {

using namespace common_interface;

namespace {

using ParamType = RobotSafetyParameterRange::ParamType;
using TriggerPlane = RobotSafetyParameterRange::TriggerPlane;
using SafetyCubic = RobotSafetyParameterRange::SafetyCubic;

// Vector3f, Vector4f, Vector6f.
template <size_t N>
struct FloatVector {
  // Value-initialised, so a vector made by Python's Vector3f() reads 0.0 at each of its three
  // indexes until one is set.
  std::array<float, N> v{};
};

// The Python record of a safety configuration: the library record's fields in its order and
// widths (it is that record), but a type of its own, so that only confirmSafetyParameters'
// second overload takes it. Two differences: every field starts at zero (the library record
// starts tp_3pe_for_handguide at 1), and Python reaches every field but
// safety_input_auto_safeguard_stop, which stays 0.
struct PyRobotSafetyParameterRange : RobotSafetyParameterRange {
  // Runs after the library record's own initialisers, so it changes only tp_3pe_for_handguide's
  // starting value. A record built in Python and confirmed unchanged therefore sends 0 there.
  PyRobotSafetyParameterRange() { tp_3pe_for_handguide = 0; }
};

// Sends the Python record as the library record; crc32 is not copied and stays 0.
int confirmPySafetyParameters(RobotConfig& config, const PyRobotSafetyParameterRange& py) {
  // Copy-initialising the base from the derived record copies the library record's part, which
  // here is all of it, since the Python record declares no data members of its own.
  RobotSafetyParameterRange r = py;
  // Cleared after the copy, so a value Python wrote through the read-write crc32 attribute is not
  // sent: r.crc32 = 7 still reaches the library as 0.
  r.crc32 = 0;
  // Returns the library call's int result unchanged; no exception is raised here for a failing
  // code.
  return config.confirmSafetyParameters(r);
}

// A fixed-size array field as a read-write attribute: read as a new list, written only from a
// sequence of exactly its length (TypeError otherwise, the field unchanged).
template <class T, size_t N>
std::array<T, N> toArray(const T (&a)[N]) {
  // Returned by value, so Python gets a list copy. Editing one element of the list read from such
  // an attribute leaves the field unchanged; only assigning a whole list back writes it.
  std::array<T, N> out{};
  std::copy(std::begin(a), std::end(a), out.begin());
  return out;
}
// Each row becomes its own inner list, so a float[2][3] field reads as two lists of three values.
template <class T, size_t N, size_t M>
std::array<std::array<T, M>, N> toArray(const T (&a)[N][M]) {
  std::array<std::array<T, M>, N> out{};
  for (size_t i = 0; i < N; ++i) std::copy(std::begin(a[i]), std::end(a[i]), out[i].begin());
  return out;
}
// Copies all N values. The length was already checked when pybind11 converted the Python sequence
// to std::array<T, N>, so this cannot write past the field.
template <class T, size_t N>
void fromArray(T (&a)[N], const std::array<T, N>& v) {
  std::copy(v.begin(), v.end(), std::begin(a));
}
// Both lengths are fixed by the std::array type, so a float[2][3] field accepts only two rows of
// exactly three values. A short row fails conversion before anything is written.
template <class T, size_t N, size_t M>
void fromArray(T (&a)[N][M], const std::array<std::array<T, M>, N>& v) {
  for (size_t i = 0; i < N; ++i) std::copy(v[i].begin(), v[i].end(), std::begin(a[i]));
}

// The setter's argument type is taken from what the getter returns, so reading and writing use the
// same std::array shape. #field makes the Python attribute name the C++ field name.
#define ZARN_ARRAY_FIELD(cls, Record, field)                                                  \
  cls.def_property(                                                                          \
      #field, [](const Record& r) { return toArray(r.field); },                              \
      [](Record& r, const decltype(toArray(std::declval<Record&>().field))& v) { fromArray(r.field, v); })

// A field of records: read as a new list of objects that refer into (and keep alive) the owner,
// written by copying exactly N records.
template <class Owner, class Base, class T, size_t N>
void recordArrayField(py::class_<Owner>& cls, const char* name, T (Base::*field)[N]) {
  // The element type T must already be bound, since the getter casts each element to it.
  // bindValueClasses binds SafetyParams, TriggerPlane and SafetyCubic before any call of this.
  cls.def_property(
      name,
      [field](py::object self) {
        // A reference to the instance held by self, not a copy, so the elements below point at the
        // owner's own storage.
        Owner& owner = self.cast<Owner&>();
        py::list out;
        for (size_t i = 0; i < N; ++i) {
          // reference_internal with parent self ties each element to the owner's Python object.
          // r.params[0].power = 5 edits the first params entry inside r, and a kept element keeps
          // r alive after r itself is dropped.
          out.append(py::cast(&(owner.*field)[i], py::return_value_policy::reference_internal, self));
        }
        return out;
      },
      [field](Owner& owner, const std::array<T, N>& v) { std::copy(v.begin(), v.end(), std::begin(owner.*field)); });
}

// Binds a fixed-length float vector with indexing only. It has no __len__, so Python iterates it
// through __getitem__ until IndexError.
template <size_t N>
void bindFloatVector(py::module_& m, const char* name) {
  py::class_<FloatVector<N>>(m, name)
      .def(py::init<>())
      .def("__getitem__",
           [](const FloatVector<N>& x, size_t i) {
             // IndexError at N also ends Python's fallback iteration, so list(Vector3f()) gives
             // [0.0, 0.0, 0.0]. A negative index does not convert to size_t, so it is refused as a
             // wrong argument rather than counted from the end.
             if (i >= N) throw py::index_error();
             return x.v[i];
           })
      .def("__setitem__", [](FloatVector<N>& x, size_t i, float value) {
        if (i >= N) throw py::index_error();
        x.v[i] = value;
      });
}

// export_values also puts each value on the module itself, and pybind11 overwrites a module
// attribute that already exists. A name shared by several exported enums therefore ends as the
// value of the last one registered with it.
void bindExportedEnums(py::module_& m) {
  py::enum_<KivoErrorCodes>(m, "KivoErrorCodes")
      .value("KIVO_OK", KIVO_OK)
      .value("KIVO_BAD_STATE", KIVO_BAD_STATE)
      .value("KIVO_QUEUE_FULL", KIVO_QUEUE_FULL)
      .value("KIVO_BUSY", KIVO_BUSY)
      .value("KIVO_TIMEOUT", KIVO_TIMEOUT)
      .value("KIVO_INVL_ARGUMENT", KIVO_INVL_ARGUMENT)
      .value("KIVO_NOT_IMPLETEMENT", KIVO_NOT_IMPLETEMENT)
      .value("KIVO_NO_ACCESS", KIVO_NO_ACCESS)
      .value("KIVO_CONN_REFUSED", KIVO_CONN_REFUSED)
      .value("KIVO_CONN_RESET", KIVO_CONN_RESET)
      .value("KIVO_INPROGRESS", KIVO_INPROGRESS)
      .value("KIVO_EIO", KIVO_EIO)
      .value("KIVO_NOBUFFS", KIVO_NOBUFFS)
      .value("KIVO_REQUEST_IGNORE", KIVO_REQUEST_IGNORE)
      .value("KIVO_ALGORITHM_PLAN_FAILED", KIVO_ALGORITHM_PLAN_FAILED)
      .value("KIVO_VERSION_INCOMPAT", KIVO_VERSION_INCOMPAT)
      .value("KIVO_DIMENSION_ERR", KIVO_DIMENSION_ERR)
      .value("KIVO_SINGULAR_ERR", KIVO_SINGULAR_ERR)
      .value("KIVO_POS_BOUND_ERR", KIVO_POS_BOUND_ERR)
      .value("KIVO_INIT_POS_ERR", KIVO_INIT_POS_ERR)
      .value("KIVO_ELP_SETTING_ERR", KIVO_ELP_SETTING_ERR)
      .value("KIVO_TRAJ_GEN_FAIL", KIVO_TRAJ_GEN_FAIL)
      .value("KIVO_TRAJ_SELF_COLLISION", KIVO_TRAJ_SELF_COLLISION)
      .value("KIVO_IK_NO_CONVERGE", KIVO_IK_NO_CONVERGE)
      .value("KIVO_IK_OUT_OF_RANGE", KIVO_IK_OUT_OF_RANGE)
      .value("KIVO_IK_CONFIG_DISMATCH", KIVO_IK_CONFIG_DISMATCH)
      .value("KIVO_IK_JACOBIAN_FAILED", KIVO_IK_JACOBIAN_FAILED)
      .value("KIVO_IK_NO_SOLU", KIVO_IK_NO_SOLU)
      .value("KIVO_IK_UNKOWN_ERROR", KIVO_IK_UNKOWN_ERROR)
      .value("KIVO_MOVE_IGNORED_SERVOMODE", KIVO_MOVE_IGNORED_SERVOMODE)
      .value("KIVO_MOVE_INVALID_SPEED_VALUE", KIVO_MOVE_INVALID_SPEED_VALUE)
      .value("KIVO_MOVE_INVALID_ACCELERATION_VALUE", KIVO_MOVE_INVALID_ACCELERATION_VALUE)
      .value("KIVO_INST_QUEUED", KIVO_INST_QUEUED)
      .value("KIVO_INTERNAL_ERR", KIVO_INTERNAL_ERR)
      .value("KIVO_BADSTATE_THREAD_DETACHED", KIVO_BADSTATE_THREAD_DETACHED)
      .value("KIVO_BADSTATE_THREAD_KILLED", KIVO_BADSTATE_THREAD_KILLED)
      .value("KIVO_BADSTATE_TASK_NOT_FOUND", KIVO_BADSTATE_TASK_NOT_FOUND)
      .value("KIVO_BADSTATE_RTM_NOT_STARTED", KIVO_BADSTATE_RTM_NOT_STARTED)
      .value("KIVO_BADSTATE_RTM_NOT_STOPPED", KIVO_BADSTATE_RTM_NOT_STOPPED)
      .value("KIVO_BADSTATE_RTM_NOT_PAUSED", KIVO_BADSTATE_RTM_NOT_PAUSED)
      .value("KIVO_BADSTATE_RTM_ABORTING", KIVO_BADSTATE_RTM_ABORTING)
      .value("KIVO_BADSTATE_PSTOP", KIVO_BADSTATE_PSTOP)
      .value("KIVO_BADSTATE_ROBOT_ESTOP", KIVO_BADSTATE_ROBOT_ESTOP)
      .value("KIVO_BADSTATE_SYSTEM_ESTOP", KIVO_BADSTATE_SYSTEM_ESTOP)
      .value("KIVO_BADSTATE_INVALID_ROBOT_MODE", KIVO_BADSTATE_INVALID_ROBOT_MODE)
      .value("KIVO_BADSTATE_INVALID_SAFETY_MODE", KIVO_BADSTATE_INVALID_SAFETY_MODE)
      .value("KIVO_BADSTATE_ROBOT_NOT_RUNNING", KIVO_BADSTATE_ROBOT_NOT_RUNNING)
      .value("KIVO_BADSTATE_ROBOT_NOT_POWERED_OFF", KIVO_BADSTATE_ROBOT_NOT_POWERED_OFF)
      .value("KIVO_BADSTATE_SERIAL_OPEN_FAILED", KIVO_BADSTATE_SERIAL_OPEN_FAILED)
      .value("KIVO_BADSTATE_SERIAL_NOT_A_TERMINAL", KIVO_BADSTATE_SERIAL_NOT_A_TERMINAL)
      .value("KIVO_BADSTATE_SERIAL_CONFIG_FAILED", KIVO_BADSTATE_SERIAL_CONFIG_FAILED)
      .value("KIVO_BADSTATE_KINEMATICS_COMPENSATE_FAILED", KIVO_BADSTATE_KINEMATICS_COMPENSATE_FAILED)
      .value("KIVO_BADSTATE_ROBOT_NOT_STEADY", KIVO_BADSTATE_ROBOT_NOT_STEADY)
      .value("KIVO_BADSTATE_FREE_DRIVE_ACTIVE", KIVO_BADSTATE_FREE_DRIVE_ACTIVE)
      .value("KIVO_BADSTATE_FORCE_CTRL_ACTIVE", KIVO_BADSTATE_FORCE_CTRL_ACTIVE)
      .value("KIVO_BADSTATE_SIMULATION_MODE_ACTIVE", KIVO_BADSTATE_SIMULATION_MODE_ACTIVE)
      .value("KIVO_BADSTATE_MB_ERROR", KIVO_BADSTATE_MB_ERROR)
      .value("KIVO_BADSTATE_MB_TIMEOUT", KIVO_BADSTATE_MB_TIMEOUT)
      .value("KIVO_ERR_UNKOWN", KIVO_ERR_UNKOWN)
      .export_values();
  // Its Running is replaced on the module by RobotModeType.Running and then by
  // JointStateType.Running. Its other values, such as Paused, stay on the module as this enum's.
  py::enum_<RuntimeState>(m, "RuntimeState")
      .value("Running", RuntimeState::Running)
      .value("Retracting", RuntimeState::Retracting)
      .value("Pausing", RuntimeState::Pausing)
      .value("Paused", RuntimeState::Paused)
      .value("Stepping", RuntimeState::Stepping)
      .value("Stopping", RuntimeState::Stopping)
      .value("Stopped", RuntimeState::Stopped)
      .value("Aborting", RuntimeState::Aborting)
      .export_values();
  // Its Idle and Running are later replaced on the module by JointStateType's. Its PowerOn is
  // replaced by StandardOutputRunState's and then by StandardInputAction's.
  py::enum_<RobotModeType>(m, "RobotModeType")
      .value("NoController", RobotModeType::NoController)
      .value("Disconnected", RobotModeType::Disconnected)
      .value("ConfirmSafety", RobotModeType::ConfirmSafety)
      .value("Booting", RobotModeType::Booting)
      .value("PowerOff", RobotModeType::PowerOff)
      .value("PowerOn", RobotModeType::PowerOn)
      .value("Idle", RobotModeType::Idle)
      .value("BrakeReleasing", RobotModeType::BrakeReleasing)
      .value("BackDrive", RobotModeType::BackDrive)
      .value("Running", RobotModeType::Running)
      .value("Maintaince", RobotModeType::Maintaince)
      .value("Error", RobotModeType::Error)
      .value("PowerOffing", RobotModeType::PowerOffing)
      .export_values();
  // On the module, Fault ends as JointStateType's and SafeguardStop as SafetyInputAction's.
  // ReducedMode and SystemEmergencyStop end as SafetyOutputRunState's, and ProtectiveStop and
  // RobotEmergencyStop as StandardOutputRunState's.
  py::enum_<SafetyModeType>(m, "SafetyModeType")
      .value("Undefined", SafetyModeType::Undefined)
      .value("Normal", SafetyModeType::Normal)
      .value("ReducedMode", SafetyModeType::ReducedMode)
      .value("Recovery", SafetyModeType::Recovery)
      .value("Violation", SafetyModeType::Violation)
      .value("ProtectiveStop", SafetyModeType::ProtectiveStop)
      .value("SafeguardStop", SafetyModeType::SafeguardStop)
      .value("SystemEmergencyStop", SafetyModeType::SystemEmergencyStop)
      .value("RobotEmergencyStop", SafetyModeType::RobotEmergencyStop)
      .value("Fault", SafetyModeType::Fault)
      .export_values();
  py::enum_<OperationalModeType>(m, "OperationalModeType")
      .value("Disabled", OperationalModeType::Disabled)
      .value("Automatic", OperationalModeType::Automatic)
      .value("Manual", OperationalModeType::Manual)
      .export_values();
  // Its Unknown, Position and Torque are replaced on the module by JointServoModeType's, exported
  // next. Speed, Servo, Freedrive, Force and Collision stay as this enum's.
  py::enum_<RobotControlModeType>(m, "RobotControlModeType")
      .value("Unknown", RobotControlModeType::Unknown)
      .value("Position", RobotControlModeType::Position)
      .value("Speed", RobotControlModeType::Speed)
      .value("Servo", RobotControlModeType::Servo)
      .value("Freedrive", RobotControlModeType::Freedrive)
      .value("Force", RobotControlModeType::Force)
      .value("Torque", RobotControlModeType::Torque)
      .value("Collision", RobotControlModeType::Collision)
      .export_values();
  py::enum_<JointServoModeType>(m, "JointServoModeType")
      .value("Unknown", JointServoModeType::Unknown)
      .value("Open", JointServoModeType::Open)
      .value("Current", JointServoModeType::Current)
      .value("Velocity", JointServoModeType::Velocity)
      .value("Position", JointServoModeType::Position)
      .value("Torque", JointServoModeType::Torque)
      .export_values();
  // Exported after RuntimeState, RobotModeType and SafetyModeType, so module-level Running, Idle
  // and Fault are this enum's values.
  py::enum_<JointStateType>(m, "JointStateType")
      .value("Poweroff", JointStateType::Poweroff)
      .value("Idle", JointStateType::Idle)
      .value("Fault", JointStateType::Fault)
      .value("Running", JointStateType::Running)
      .value("Bootload", JointStateType::Bootload)
      .export_values();
  // Its OperationalMode is later replaced on the module by SafetyInputAction's. Its PowerOn is
  // replaced by StandardInputAction's.
  py::enum_<StandardOutputRunState>(m, "StandardOutputRunState")
      .value("None", StandardOutputRunState::None)
      .value("StopLow", StandardOutputRunState::StopLow)
      .value("StopHigh", StandardOutputRunState::StopHigh)
      .value("RunningHigh", StandardOutputRunState::RunningHigh)
      .value("PausedHigh", StandardOutputRunState::PausedHigh)
      .value("AtHome", StandardOutputRunState::AtHome)
      .value("Handguiding", StandardOutputRunState::Handguiding)
      .value("PowerOn", StandardOutputRunState::PowerOn)
      .value("RobotEmergencyStop", StandardOutputRunState::RobotEmergencyStop)
      .value("SystemEmergencyStop", StandardOutputRunState::SystemEmergencyStop)
      .value("InternalEmergencyStop", StandardOutputRunState::InternalEmergencyStop)
      .value("ExternalEmergencyStop", StandardOutputRunState::ExternalEmergencyStop)
      .value("SystemError", StandardOutputRunState::SystemError)
      .value("NotSystemError", StandardOutputRunState::NotSystemError)
      .value("RobotOperable", StandardOutputRunState::RobotOperable)
      .value("OperationalMode", StandardOutputRunState::OperationalMode)
      .value("SafeguardStop", StandardOutputRunState::SafeguardStop)
      .value("ProtectiveStop", StandardOutputRunState::ProtectiveStop)
      .value("ProgramAborted", StandardOutputRunState::ProgramAborted)
      .export_values();
  py::enum_<StandardInputAction>(m, "StandardInputAction")
      .value("Default", StandardInputAction::Default)
      .value("Handguide", StandardInputAction::Handguide)
      .value("GoHome", StandardInputAction::GoHome)
      .value("StartProgram", StandardInputAction::StartProgram)
      .value("StopProgram", StandardInputAction::StopProgram)
      .value("PauseProgram", StandardInputAction::PauseProgram)
      .value("PopupDismiss", StandardInputAction::PopupDismiss)
      .value("PowerOn", StandardInputAction::PowerOn)
      .value("PowerOff", StandardInputAction::PowerOff)
      .value("ResumeProgram", StandardInputAction::ResumeProgram)
      .value("SlowDown1", StandardInputAction::SlowDown1)
      .value("SlowDown2", StandardInputAction::SlowDown2)
      .value("SafeStop", StandardInputAction::SafeStop)
      .value("RunningGuard", StandardInputAction::RunningGuard)
      .value("MoveToFirstPoint", StandardInputAction::MoveToFirstPoint)
      .value("xSlowDown1", StandardInputAction::xSlowDown1)
      .value("xSlowDown2", StandardInputAction::xSlowDown2)
      .value("ConveyorTrack", StandardInputAction::ConveyorTrack)
      .value("xConveyorTrack", StandardInputAction::xConveyorTrack)
      .value("UnlockProtectiveStop", StandardInputAction::UnlockProtectiveStop)
      .value("ArbitraryResumeProgram", StandardInputAction::ArbitraryResumeProgram)
      .export_values();
  py::enum_<SafetyInputAction>(m, "SafetyInputAction")
      .value("Unassigned", SafetyInputAction::Unassigned)
      .value("EmergencyStop", SafetyInputAction::EmergencyStop)
      .value("SafeguardStop", SafetyInputAction::SafeguardStop)
      .value("SafeguardReset", SafetyInputAction::SafeguardReset)
      .value("ThreePositionSwitch", SafetyInputAction::ThreePositionSwitch)
      .value("OperationalMode", SafetyInputAction::OperationalMode)
      .value("HandGuide", SafetyInputAction::HandGuide)
      .value("ReducedMode", SafetyInputAction::ReducedMode)
      .value("AutomaticModeSafeguardStop", SafetyInputAction::AutomaticModeSafeguardStop)
      .value("AutomaticModeSafeguardReset", SafetyInputAction::AutomaticModeSafeguardReset)
      .export_values();
  // Exported last among the enums that share Unassigned, ReducedMode and SystemEmergencyStop, so
  // the module-level forms of those three are this enum's.
  py::enum_<SafetyOutputRunState>(m, "SafetyOutputRunState")
      .value("Unassigned", SafetyOutputRunState::Unassigned)
      .value("SystemEmergencyStop", SafetyOutputRunState::SystemEmergencyStop)
      .value("NotSystemEmergencyStop", SafetyOutputRunState::NotSystemEmergencyStop)
      .value("RobotMoving", SafetyOutputRunState::RobotMoving)
      .value("RobotNotMoving", SafetyOutputRunState::RobotNotMoving)
      .value("ReducedMode", SafetyOutputRunState::ReducedMode)
      .value("NotReducedMode", SafetyOutputRunState::NotReducedMode)
      .value("SafeHome", SafetyOutputRunState::SafeHome)
      .value("RobotNotStopping", SafetyOutputRunState::RobotNotStopping)
      .export_values();
  py::enum_<TaskFrameType>(m, "TaskFrameType")
      .value("NONE", TaskFrameType::NONE)
      .value("POINT_FORCE", TaskFrameType::POINT_FORCE)
      .value("FRAME_FORCE", TaskFrameType::FRAME_FORCE)
      .value("MOTION_FORCE", TaskFrameType::MOTION_FORCE)
      .value("TOOL_FORCE", TaskFrameType::TOOL_FORCE)
      .export_values();
  // Its names are all upper case, so ERROR sits on the module beside RobotModeType's Error without
  // replacing it.
  py::enum_<TraceLevel>(m, "TraceLevel")
      .value("FATAL", TraceLevel::FATAL)
      .value("ERROR", TraceLevel::ERROR)
      .value("WARNING", TraceLevel::WARNING)
      .value("INFO", TraceLevel::INFO)
      .value("DEBUG", TraceLevel::DEBUG)
      .export_values();
}

// Bound without export_values, so these values are reached only through their type, e.g.
// ForceControlState.Running. They do not replace the module-level names set by the exported enums.
void bindForceEnums(py::module_& m) {
  py::enum_<ForceControlState>(m, "ForceControlState")
      .value("Stopped", ForceControlState::Stopped)
      .value("Starting", ForceControlState::Starting)
      .value("Stropping", ForceControlState::Stropping)
      .value("Running", ForceControlState::Running);
  py::enum_<RefFrameType>(m, "RefFrameType")
      .value("None", RefFrameType::None)
      .value("Tool", RefFrameType::Tool)
      .value("Path", RefFrameType::Path)
      .value("Base", RefFrameType::Base);
}

void bindValueClasses(py::module_& m) {
  bindFloatVector<3>(m, "Vector3f");
  bindFloatVector<4>(m, "Vector4f");
  bindFloatVector<6>(m, "Vector6f");

  // SpiralParameters() matches this first, argument-less overload and gets an empty frame. Any
  // call with arguments reaches the second overload, whose frame defaults to six zeros, so
  // SpiralParameters(plane=1) has frame [0, 0, 0, 0, 0, 0].
  py::class_<SpiralParameters>(m, "SpiralParameters")
      .def(py::init([] {
        SpiralParameters s;
        s.frame.clear();
        return s;
      }))
      .def(py::init([](std::vector<double> frame, int plane, double angle, double spiral, double helix) {
             // Brace initialisation fills members in declaration order, so this relies on
             // SpiralParameters declaring frame, plane, angle, spiral and helix in that order.
             return SpiralParameters{std::move(frame), plane, angle, spiral, helix};
           }),
           py::arg("frame") = std::vector<double>(6, 0.0), py::arg("plane") = 0, py::arg("angle") = 0.0,
           py::arg("spiral") = 0.0, py::arg("helix") = 0.0)
      .def_readwrite("frame", &SpiralParameters::frame)
      .def_readwrite("plane", &SpiralParameters::plane)
      .def_readwrite("angle", &SpiralParameters::angle)
      .def_readwrite("spiral", &SpiralParameters::spiral)
      .def_readwrite("helix", &SpiralParameters::helix);

  // No py::init is bound, so Python cannot create a SafetyParams directly. It gets them only as
  // elements of RobotSafetyParameterRange.params, which refer into the owning record.
  py::class_<ParamType> params(m, "SafetyParams");
  params.def_readwrite("power", &ParamType::power)
      .def_readwrite("momentum", &ParamType::momentum)
      .def_readwrite("stop_time", &ParamType::stop_time)
      .def_readwrite("stop_distance", &ParamType::stop_distance)
      .def_readwrite("reduced_entry_time", &ParamType::reduced_entry_time)
      .def_readwrite("reduced_entry_distance", &ParamType::reduced_entry_distance)
      .def_readwrite("tcp_speed", &ParamType::tcp_speed)
      .def_readwrite("elbow_speed", &ParamType::elbow_speed)
      .def_readwrite("tcp_force", &ParamType::tcp_force)
      .def_readwrite("elbow_force", &ParamType::elbow_force)
      .def_readwrite("qmin", &ParamType::qmin)
      .def_readwrite("qmax", &ParamType::qmax)
      .def_readwrite("qdmax", &ParamType::qdmax)
      .def_readwrite("joint_torque", &ParamType::joint_torque);
  // The fields bound through ZARN_ARRAY_FIELD are built-in arrays, the only kind toArray accepts.
  // They read as new lists and are written whole.
  ZARN_ARRAY_FIELD(params, ParamType, tool_orientation);
  params.def_readwrite("tool_deviation", &ParamType::tool_deviation);
  ZARN_ARRAY_FIELD(params, ParamType, planes);
  ZARN_ARRAY_FIELD(params, ParamType, restrict_elbow);

  // Like SafetyParams, this has no constructor. Instances come from trigger_planes of a safety
  // record.
  py::class_<TriggerPlane> plane(m, "TriggerPlane");
  ZARN_ARRAY_FIELD(plane, TriggerPlane, plane);
  plane.def_readwrite("restrict_elbow", &TriggerPlane::restrict_elbow);

  // Also has no constructor. Instances come from the cubic field of a safety record.
  py::class_<SafetyCubic> cubic(m, "SafetyCubic");
  ZARN_ARRAY_FIELD(cubic, SafetyCubic, orig);
  ZARN_ARRAY_FIELD(cubic, SafetyCubic, size);
  cubic.def_readwrite("restrict_elbow", &SafetyCubic::restrict_elbow);

  using R = PyRobotSafetyParameterRange;
  // Bound under the library record's name but as the Python record type, so a record made here
  // converts only to the second confirmSafetyParameters overload.
  py::class_<R> range(m, "RobotSafetyParameterRange");
  // crc32 can be read and written, yet confirmPySafetyParameters sends 0 whatever it holds.
  range.def(py::init<>()).def_readwrite("crc32", &R::crc32);
  // &R::params names a member declared in the library record, so its pointer type belongs to
  // RobotSafetyParameterRange. recordArrayField's separate Base parameter lets it still bind on
  // the derived class.
  recordArrayField(range, "params", &R::params);
  recordArrayField(range, "trigger_planes", &R::trigger_planes);
  recordArrayField(range, "cubic", &R::cubic);
  // tools reads as a new list like the other array fields, not as live references like params.
  ZARN_ARRAY_FIELD(range, R, tools);
  range.def_readwrite("tool_inclination", &R::tool_inclination)
      .def_readwrite("tool_azimuth", &R::tool_azimuth)
      .def_readwrite("safety_home", &R::safety_home)
      .def_readwrite("safety_input_emergency_stop", &R::safety_input_emergency_stop)
      .def_readwrite("safety_input_safeguard_stop", &R::safety_input_safeguard_stop)
      .def_readwrite("safety_input_safeguard_reset", &R::safety_input_safeguard_reset)
      .def_readwrite("safety_input_auto_safeguard_reset", &R::safety_input_auto_safeguard_reset)
      .def_readwrite("safety_input_three_position_switch", &R::safety_input_three_position_switch)
      .def_readwrite("safety_input_operational_mode", &R::safety_input_operational_mode)
      .def_readwrite("safety_input_reduced_mode", &R::safety_input_reduced_mode)
      .def_readwrite("safety_input_handguide", &R::safety_input_handguide)
      .def_readwrite("safety_output_emergency_stop", &R::safety_output_emergency_stop)
      .def_readwrite("safety_output_not_emergency_stop", &R::safety_output_not_emergency_stop)
      .def_readwrite("safety_output_robot_moving", &R::safety_output_robot_moving)
      .def_readwrite("safety_output_robot_steady", &R::safety_output_robot_steady)
      .def_readwrite("safety_output_reduced_mode", &R::safety_output_reduced_mode)
      .def_readwrite("safety_output_not_reduced_mode", &R::safety_output_not_reduced_mode)
      .def_readwrite("safety_output_safe_home", &R::safety_output_safe_home)
      .def_readwrite("safety_output_robot_not_stopping", &R::safety_output_robot_not_stopping)
      .def_readwrite("safety_output_safetyguard_stop", &R::safety_output_safetyguard_stop)
      .def_readwrite("tp_3pe_for_handguide", &R::tp_3pe_for_handguide)
      .def_readwrite("allow_manual_high_speed", &R::allow_manual_high_speed);
}
#undef ZARN_ARRAY_FIELD

}  // namespace

// Order matters. The value classes, including the Python safety record, must be bound before the
// overload that takes that record. RobotConfig must already be on the module, or m.attr raises
// AttributeError and the import fails.
void bindValuesAndEnums(py::module_& m) {
  bindExportedEnums(m);
  bindValueClasses(m);
  // The second confirmSafetyParameters overload, taking the Python record.
  py::reinterpret_borrow<RemoteClass<RobotConfig>>(m.attr("RobotConfig"))
      .def("confirmSafetyParameters", &confirmPySafetyParameters);
  bindForceEnums(m);

  // Default-constructible with every field read-write, so Python can build a RobotMsg itself.
  py::class_<RobotMsg>(m, "RobotMsg")
      .def(py::init<>())
      .def_readwrite("timestamp", &RobotMsg::timestamp)
      .def_readwrite("level", &RobotMsg::level)
      .def_readwrite("code", &RobotMsg::code)
      .def_readwrite("source", &RobotMsg::source)
      .def_readwrite("args", &RobotMsg::args);
  // Default-constructible, with every field read-write under its C++ name.
  py::class_<RtdeRecipe>(m, "RtdeRecipe")
      .def(py::init<>())
      .def_readwrite("to_server", &RtdeRecipe::to_server)
      .def_readwrite("chanel", &RtdeRecipe::chanel)
      .def_readwrite("frequency", &RtdeRecipe::frequency)
      .def_readwrite("trigger", &RtdeRecipe::trigger)
      .def_readwrite("segments", &RtdeRecipe::segments);

  // A KivoException escaping any bound C++ call is raised in Python as this class, a subclass of
  // Exception, carrying the C++ what() text.
  py::register_exception<KivoException>(m, "KivoException", PyExc_Exception);
  // Copies the returned text into a std::string, so Python receives its own str.
  m.def("errorCode2Str", [](int code) { return std::string(errorCode2Str(code)); },
        "Convert error code to string");
  // Same conversion as errorCode2Str, applied to return values.
  m.def("returnValue2Str", [](int code) { return std::string(returnValue2Str(code)); },
        "Convert return value to string");
}

}  // namespace python
}  // namespace zarn
