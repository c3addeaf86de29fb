// The C header compiles unchanged in C++ beside every other public header, and its records
// are the legacy service's records.

#include "zarn/common_interface/algorithm_types.h"
#include "zarn/common_interface/config_types.h"
#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/force_control.h"
#include "zarn/common_interface/force_types.h"
#include "zarn/common_interface/io_control.h"
#include "zarn/common_interface/kivo_api.h"
#include "zarn/common_interface/manage_types.h"
#include "zarn/common_interface/math_interface.h"
#include "zarn/common_interface/motion_control.h"
#include "zarn/common_interface/motion_types.h"
#include "zarn/common_interface/register_control.h"
#include "zarn/common_interface/robot_algorithm.h"
#include "zarn/common_interface/robot_config.h"
#include "zarn/common_interface/robot_manage.h"
#include "zarn/common_interface/robot_state.h"
#include "zarn/common_interface/runtime_machine.h"
#include "zarn/common_interface/runtime_types.h"
#include "zarn/common_interface/safety_parameters.h"
#include "zarn/common_interface/serial_interface.h"
#include "zarn/common_interface/socket_interface.h"
#include "zarn/common_interface/sync_move.h"
#include "zarn/common_interface/system_info.h"
#include "zarn/common_interface/trace.h"
#include "zarn/common_interface/type_def.h"
#include "zarn/export.h"
#include "zarn/kivo_sdk/rpc_client.h"
#include "zarn/kivo_sdk/rtde_client.h"
#include "zarn/kivo_sdk/script_client.h"
#include "zarn/legacy/legacy_records.h"
#include "zarn/legacy/legacy_types.h"
#include "zarn/legacy/service_interface.h"
#include "zarn/log.h"
#include "zarn/robot_math.h"
#include "zarn/legacy/rs_api.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

namespace kr = kivo_robot_namespace;

// Comparing the exact function pointer type makes any change to rs_forward_kin's return type,
// parameter types or constness fail the build rather than a call site. It also pins the output
// parameter to kr::wayPoint_S, the type the service's own methods fill.
static_assert(std::is_same_v<decltype(&kr::rs_forward_kin),
                             int (*)(int, const double*, kr::wayPoint_S*)>,
              "the C functions take the service's own records");
// Each record's sizeof must equal a literal byte count. An added field, a reordered member or lost
// packing shifts the size, and the build stops before any layout mismatch can reach a caller.
static_assert(sizeof(kr::JointStatus) == 34 && sizeof(kr::RobotDiagnosis) == 22 &&
                  sizeof(kr::RobotSafetyConfig) == 30 && sizeof(kr::JointCommonData) == 60,
              "packed records keep their layouts");
// Trivially copyable types can be copied byte by byte. A user-declared copy constructor,
// assignment operator or destructor added to any of the three records breaks the assertion at
// compile time.
static_assert(std::is_trivially_copyable_v<kr::RsToolCalibrationPoints> &&
                  std::is_trivially_copyable_v<kr::RsIkSolutions> && std::is_trivially_copyable_v<kr::RsRobotEventInfo>,
              "C records are plain");

// Most of the check happens at compile time. This file must build with every public header
// included together. At run time the test only makes two calls that need no context and no login.
TEST(CHeader, CompilesWithThePublicHeaders) {
  // Initialising is expected to succeed before any context is created.
  EXPECT_EQ(kr::rs_initialize(), 0);
  // EXPECT_STREQ compares the text, not the pointer. The message for this code pair must be
  // exactly "Failed.".
  EXPECT_STREQ(kr::rs_get_error_information_by_errcode(-1, 10001), "Failed.");
}

}  // namespace
