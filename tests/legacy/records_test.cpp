// Legacy records, codes, tables and number conversions: no controller involved.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <thread>

#include "legacy/legacy_events.h"
#include "legacy/service_impl.h"
#include "zarn/legacy/service_interface.h"

namespace {

using namespace kivo_robot_namespace;
using zarn::common_interface::KivoException;

// Field offsets of the packed records that programs exchange as bytes.
static_assert(offsetof(JointStatus, targetCurrent) == 20, "JointStatus layout");
static_assert(offsetof(JointStatus, reserved) == 32, "JointStatus layout");
static_assert(offsetof(JointCommonData, targetCurrent) == 10, "JointCommonData layout");
static_assert(offsetof(JointCommonData, maxSpeed) == 24, "JointCommonData layout");
static_assert(offsetof(JointCommonData, reserved3) == 36, "JointCommonData layout");
// These offsets must match byte for byte, because the records are exchanged as raw bytes. Any
// change to a field's size or to the packing moves them.
static_assert(offsetof(RobotDiagnosis, robotCurrent) == 1, "RobotDiagnosis layout");
static_assert(offsetof(RobotDiagnosis, endSpeed) == 18, "RobotDiagnosis layout");
static_assert(offsetof(RobotSafetyConfig, valueA) == 12, "RobotSafetyConfig layout");
static_assert(offsetof(RobotSafetyConfig, operationalMode) == 29, "RobotSafetyConfig layout");

// Besides 0, texts exist for 10000 to 10024 and for 11025 to 11028. Each code just outside those
// ranges, and 30000, gets an empty text.
TEST(LegacyCodes, TextsAtTheTableBoundaries) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {0, "Success."},
      {9999, ""},
      {10000, "Error number base value."},
      {10024, "Real robotic arm does not exist."},
      {10025, ""},
      {11024, ""},
      {11025, "call slowStop return error."},
      {11028, "call continue return error."},
      {11029, ""},
      {30000, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ServiceInterface::getErrDescByCode(static_cast<RobotErrorCode>(c.code)), c.text);
  }
}

// Eight threads each read the same text 200 times, and any result that differs counts as wrong.
TEST(LegacyCodes, TextsFromSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        if (std::string(legacyCodeText(10012)) != "inverse kin failed.") ++wrong;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

TEST(LegacyCodes, ExceptionMapping) {
  // -1 and -2 both map to 10004, and -4, -5 and -8 map to 10008. 0 and -15 are outside the listed
  // codes and also fall back to 10008.
  const std::pair<int, int> cases[] = {{-1, 10004}, {-2, 10004}, {-3, 10003}, {-4, 10008}, {-5, 10008},
                                       {-6, 10007}, {-7, 10010}, {-8, 10008}, {-15, 10008}, {0, 10008}};
  for (const auto& [kivo, legacy] : cases) {
    SCOPED_TRACE(kivo);
    EXPECT_EQ(legacyCodeFor(kivo), legacy);
  }
  // A caught exception writes its text and an end of line to standard error.
  testing::internal::CaptureStderr();
  // guarded runs the call, catches the exception and returns the legacy code for -6, which is
  // 10007.
  const int rc = guarded([]() -> int { throw KivoException(-6, "robot1.MotionControl.moveLine-timeout"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "robot1.MotionControl.moveLine-timeout\n");
  EXPECT_EQ(rc, 10007);
  // A LegacyFailure's own code comes back unchanged.
  EXPECT_EQ(guarded([]() -> int { throw LegacyFailure{10010}; }), 10010);
}

TEST(LegacyRecords, Initialisers) {
  wayPoint_S w{};
  w.position = {1, 2, 3};
  w.orientation = {0, 1, 0, 0};
  for (double& q : w.jointAngles) q = 7;
  // Only the joint angles are cleared; the position and orientation keep their values.
  ServiceInterface::initWayPointDataType(w);
  EXPECT_EQ(w.position.y, 2);
  EXPECT_EQ(w.orientation.x, 1);
  for (double q : w.jointAngles) EXPECT_EQ(q, 0);

  MoveRelative r{1, {1, 2, 3}, {0, 0, 0, 1}};
  // The relative move is disabled, its offset is zeroed and its orientation becomes the identity
  // quaternion, with w = 1.
  ServiceInterface::initMoveRelativeDataType(r);
  EXPECT_EQ(r.enable, 0);
  EXPECT_EQ(r.offset[2], 0.0f);
  EXPECT_EQ(r.orientation.w, 1);
  EXPECT_EQ(r.orientation.z, 0);

  // f starts uninitialised, so every field checked below must be written by the initialiser. Its
  // tool orientation becomes the identity.
  CoordCalibrateByJointAngleAndTool f;
  f.frameKind = 2;
  f.calibrationMethod = 3;
  f.calibrationJoints[2][5] = 1;
  f.tool.orientation = {0, 0, 1, 0};
  ServiceInterface::initCoordCalibrateByJointAngleAndToolDataType(f);
  EXPECT_EQ(f.frameKind, 0);
  EXPECT_EQ(f.calibrationMethod, 0);
  EXPECT_EQ(f.calibrationJoints[2][5], 0);
  EXPECT_EQ(f.tool.orientation.w, 1);
  EXPECT_EQ(f.tool.orientation.y, 0);
}

TEST(LegacyNumbers, Conversions) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  // truncateTo drops the fraction toward zero and maps NaN to 0. Values past the target type's
  // range clamp to its limit, so 3e9 gives INT32_MAX and -3.0 gives 0 for uint8_t.
  EXPECT_EQ(truncateTo<int32_t>(2.9), 2);
  EXPECT_EQ(truncateTo<int32_t>(-2.9), -2);
  EXPECT_EQ(truncateTo<int32_t>(nan), 0);
  EXPECT_EQ(truncateTo<int32_t>(inf), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(truncateTo<int32_t>(-inf), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(truncateTo<int32_t>(3e9), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(truncateTo<int32_t>(2147483647.5), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(truncateTo<int64_t>(1e19), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(truncateTo<uint8_t>(-3.0), 0);
  EXPECT_EQ(truncateTo<uint8_t>(35.9), 35);

  // truncateToLow16 instead wraps modulo 65536: 70000.7 truncates to 70000, and 70000 - 65536 =
  // 4464. Negative, NaN and infinite inputs give 0.
  EXPECT_EQ(truncateToLow16(70000.7), 4464);
  EXPECT_EQ(truncateToLow16(65535.9), 65535);
  EXPECT_EQ(truncateToLow16(65536.0), 0);
  EXPECT_EQ(truncateToLow16(-5.0), 0);
  EXPECT_EQ(truncateToLow16(nan), 0);
  EXPECT_EQ(truncateToLow16(inf), 0);
  EXPECT_EQ(truncateToLow16(1e30), static_cast<uint16_t>(std::fmod(1e30, 65536.0)));

  // toFloat turns overflow into float infinity and keeps the sign.
  EXPECT_EQ(toFloat(1e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(toFloat(-1e300), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(toFloat(0.5), 0.5f);
}

TEST(LegacyEvents, EventTypeRangesAtTheirEnds) {
  // 10001 to 10022 map to 2102 to 2123 (10005 - 7899 = 2106). 20001 to 20018 split into runs
  // starting at 2201, 2301 and 2405. 30002 to 30009 share 2402, 30055 to 30070 share 2600 and
  // 30200 to 30432 share 3000. Codes just outside any range give 10000.
  const std::pair<int, int> cases[] = {
      {10000, 10000}, {10001, 2102}, {10005, 2106}, {10022, 2123}, {10023, 10000}, {20000, 10000},
      {20001, 2201},  {20007, 2207}, {20008, 2301}, {20010, 2303}, {20014, 2307},  {20015, 2405},
      {20018, 2408},  {20019, 10000}, {30000, 10000}, {30001, 2213}, {30002, 2402}, {30005, 2402},
      {30009, 2402},  {30010, 10000}, {30055, 2600}, {30070, 2600}, {30150, 10000}, {30200, 3000},
      {30201, 3000},  {30432, 3000}, {30433, 10000}, {40000, 10000}, {-1, 10000}};
  for (const auto& [code, type] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(eventTypeForMessage(code), type);
  }
}

TEST(LegacyEvents, MessageTextFillsPlaceholdersFromTheStart) {
  // The template for code 1 has three "{}" for the cases below to fill.
  const std::string tmpl = zarn::common_interface::errorCode2Str(1);  // three "{}"
  ASSERT_EQ(tmpl, "Popup title: {}, msg: {}, mode: {}");
  // Placeholders left without an argument stay as "{}".
  EXPECT_EQ(messageText(1, {"a"}), "Popup title: a, msg: {}, mode: {}");
  // An argument holding "{}" has it filled by the next argument.
  EXPECT_EQ(messageText(1, {"x{}", "y", "z", "extra"}), "Popup title: xy, msg: z, mode: extra");
  // With no arguments, the template comes back unchanged.
  EXPECT_EQ(messageText(1, {}), tmpl);
}

TEST(LegacyEvents, LogLevels) {
  EXPECT_EQ(legacyLogLevel(zarn::LogCritical), LogLevelCritical);
  EXPECT_EQ(legacyLogLevel(zarn::LogError), LogLevelError);
  EXPECT_EQ(legacyLogLevel(zarn::LogWarning), LogLevelWarning);
  EXPECT_EQ(legacyLogLevel(zarn::LogInfo), LogLevelInfo);
  EXPECT_EQ(legacyLogLevel(zarn::LogDebug), LogLevelDebug);
  // Backtrace and any unknown level both fall back to debug.
  EXPECT_EQ(legacyLogLevel(zarn::LogBackTrace), LogLevelDebug);
  EXPECT_EQ(legacyLogLevel(99), LogLevelDebug);
}

TEST(LegacyRobotModels, FirstExactMatchOrThePreviousType) {
  // The model table is shared by the whole process. It starts empty, and the test empties it again
  // at the end so that later tests see it unchanged.
  EXPECT_TRUE(robotModelTable().empty());  // shipped empty
  setRobotModelTable({{"arm-a", 3}, {"arm-b", 20}, {"arm-a", 50}});
  // Of the two "arm-a" entries, the first wins. Prefixes and different letter case do not match,
  // and in that case the second argument is returned.
  EXPECT_EQ(lookupRobotType("arm-a", -1), 3);
  EXPECT_EQ(lookupRobotType("arm-b", -1), 20);
  EXPECT_EQ(lookupRobotType("arm-", 7), 7);
  EXPECT_EQ(lookupRobotType("ARM-A", -1), -1);
  setRobotModelTable({});
}

TEST(LegacyRobotModels, RobotTypeStartsUnset) {
  ServiceInterface service;
  // A new service reports robot type -1.
  EXPECT_EQ(service.getRobotType(), -1);
  EXPECT_EQ(service.getVersion(), "0.26.0");
}

}  // namespace
