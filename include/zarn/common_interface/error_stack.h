#pragma once
// Result codes, controller event texts and the exception of the remote interfaces.

#include <exception>
#include <string>

#include "zarn/export.h"

namespace zarn {
namespace common_interface {

// Result codes. Remote interface methods return the controller's codes (0 for success);
// the client's own failures are the negated codes (for example -8 connection refused).
enum KivoErrorCodes {
  KIVO_OK = 0,
  KIVO_BAD_STATE = 1,
  KIVO_QUEUE_FULL = 2,
  KIVO_BUSY = 3,
  KIVO_TIMEOUT = 4,
  KIVO_INVL_ARGUMENT = 5,
  KIVO_NOT_IMPLETEMENT = 6,
  KIVO_NO_ACCESS = 7,
  KIVO_CONN_REFUSED = 8,
  KIVO_CONN_RESET = 9,
  KIVO_INPROGRESS = 10,
  KIVO_EIO = 11,
  KIVO_NOBUFFS = 12,
  KIVO_REQUEST_IGNORE = 13,
  KIVO_ALGORITHM_PLAN_FAILED = 14,
  KIVO_VERSION_INCOMPAT = 15,
  KIVO_DIMENSION_ERR = 16,
  KIVO_SINGULAR_ERR = 17,
  KIVO_POS_BOUND_ERR = 18,
  KIVO_INIT_POS_ERR = 19,
  KIVO_ELP_SETTING_ERR = 20,
  KIVO_TRAJ_GEN_FAIL = 21,
  KIVO_TRAJ_SELF_COLLISION = 22,
  KIVO_IK_NO_CONVERGE = 23,
  KIVO_IK_OUT_OF_RANGE = 24,
  KIVO_IK_CONFIG_DISMATCH = 25,
  KIVO_IK_JACOBIAN_FAILED = 26,
  KIVO_IK_NO_SOLU = 27,
  KIVO_IK_UNKOWN_ERROR = 28,
  KIVO_MOVE_IGNORED_SERVOMODE = 29,
  KIVO_MOVE_INVALID_SPEED_VALUE = 30,
  KIVO_MOVE_INVALID_ACCELERATION_VALUE = 31,
  KIVO_INST_QUEUED = 100,
  KIVO_INTERNAL_ERR = 101,
  KIVO_BADSTATE_THREAD_DETACHED = 200,
  KIVO_BADSTATE_THREAD_KILLED = 201,
  KIVO_BADSTATE_TASK_NOT_FOUND = 202,
  KIVO_BADSTATE_RTM_NOT_STARTED = 203,
  KIVO_BADSTATE_RTM_NOT_STOPPED = 204,
  KIVO_BADSTATE_RTM_NOT_PAUSED = 205,
  KIVO_BADSTATE_RTM_ABORTING = 206,
  KIVO_BADSTATE_PSTOP = 207,
  KIVO_BADSTATE_ROBOT_ESTOP = 208,
  KIVO_BADSTATE_SYSTEM_ESTOP = 209,
  KIVO_BADSTATE_INVALID_ROBOT_MODE = 210,
  KIVO_BADSTATE_INVALID_SAFETY_MODE = 211,
  KIVO_BADSTATE_ROBOT_NOT_RUNNING = 212,
  KIVO_BADSTATE_ROBOT_NOT_POWERED_OFF = 213,
  KIVO_BADSTATE_SERIAL_OPEN_FAILED = 214,
  KIVO_BADSTATE_SERIAL_NOT_A_TERMINAL = 215,
  KIVO_BADSTATE_SERIAL_CONFIG_FAILED = 216,
  KIVO_BADSTATE_KINEMATICS_COMPENSATE_FAILED = 217,
  KIVO_BADSTATE_ROBOT_NOT_STEADY = 218,
  KIVO_BADSTATE_FREE_DRIVE_ACTIVE = 219,
  KIVO_BADSTATE_FORCE_CTRL_ACTIVE = 220,
  KIVO_BADSTATE_SIMULATION_MODE_ACTIVE = 221,
  KIVO_BADSTATE_MB_ERROR = 222,
  KIVO_BADSTATE_MB_TIMEOUT = 223,
  KIVO_ERR_UNKOWN = 99999,
};
// Text of a result code or of its negation; "Unkown error occurred." for anything else.
ZARN_API const char* returnValue2Str(int code);

// Message template of a controller event or error code (as carried by RobotMsg::code).
// Each "{}" is a place for one of the event's arguments. Unknown codes give "Max error code".
ZARN_API const char* errorCode2Str(int code);

// The exception of the remote interfaces: a negative result code and a message.
// A failed remote call carries the remote method name, "-", then the cause.
class ZARN_API KivoException : public std::exception {
 public:
  KivoException(int code, std::string text) : code_(code), text_(std::move(text)) {}
  KivoException(int code, const std::string& head, const std::string& tail)
      : code_(code), text_(head + "-" + tail) {}

  int code() const noexcept { return code_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  int code_;
  std::string text_;
};

}  // namespace common_interface
}  // namespace zarn
