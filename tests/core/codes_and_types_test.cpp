#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "legacy/console.h"
#include "log/log.h"
#include "rpc/json_rpc_client.h"
#include "rpc/type_json.h"
#include "support/child_program.h"
#include "support/watchdog.h"
#include "zarn/common_interface/error_stack.h"

namespace zarn::common_interface {
namespace {

using json = nlohmann::json;

// Every result code: its enumerator's value, and its text for the code and for its negation.
TEST(ResultCodes, EveryCodeItsText) {
  const struct {
    KivoErrorCodes code;
    int value;
    const char* text;
  } codes[] = {
      {KIVO_OK, 0, "Success"},
      {KIVO_BAD_STATE, 1, "State error"},
      {KIVO_QUEUE_FULL, 2, "Planning queue full"},
      {KIVO_BUSY, 3, "The previous command is executing"},
      {KIVO_TIMEOUT, 4, "Timeout"},
      {KIVO_INVL_ARGUMENT, 5, "Invalid parameters"},
      {KIVO_NOT_IMPLETEMENT, 6, "Interface not implemented"},
      {KIVO_NO_ACCESS, 7, "Cannot access"},
      {KIVO_CONN_REFUSED, 8, "Connection refused"},
      {KIVO_CONN_RESET, 9, "Connection is reset"},
      {KIVO_INPROGRESS, 10, "Execution in progress"},
      {KIVO_EIO, 11, "Input/Output error"},
      {KIVO_NOBUFFS, 12, ""},
      {KIVO_REQUEST_IGNORE, 13, "Request was ignored"},
      {KIVO_ALGORITHM_PLAN_FAILED, 14, "Motion planning algorithm error"},
      {KIVO_VERSION_INCOMPAT, 15, "Interface version unmatch"},
      {KIVO_DIMENSION_ERR, 16, "Input parameter dimension is incorrect"},
      {KIVO_SINGULAR_ERR, 17, "Input configuration may be singular"},
      {KIVO_POS_BOUND_ERR, 18, "Input position boundary exceeds the limit range"},
      {KIVO_INIT_POS_ERR, 19, "Initial position input is unreasonable"},
      {KIVO_ELP_SETTING_ERR, 20, "Envelope body setting error"},
      {KIVO_TRAJ_GEN_FAIL, 21, "Trajectory generation failed"},
      {KIVO_TRAJ_SELF_COLLISION, 22, "Trajectory self collision"},
      {KIVO_IK_NO_CONVERGE, 23, "Inverse kinematics computation did not converge; computation failed"},
      {KIVO_IK_OUT_OF_RANGE, 24, "Inverse kinematics result out of robot range"},
      {KIVO_IK_CONFIG_DISMATCH, 25, "Inverse kinematics input configuration contains errors"},
      {KIVO_IK_JACOBIAN_FAILED, 26, "The calculation of the inverse Jacobian matrix failed"},
      {KIVO_IK_NO_SOLU, 27, "The target point has solutions, but it has exceeded the joint limit conditions"},
      {KIVO_IK_UNKOWN_ERROR, 28, "Inverse kinematics unkown error"},
      {KIVO_MOVE_IGNORED_SERVOMODE, 29, "Robot is in servo mode where movement is disabled"},
      {KIVO_MOVE_INVALID_SPEED_VALUE, 30, "Movement speed must be a valid positive value (cannot be zero or negative)"},
      {KIVO_MOVE_INVALID_ACCELERATION_VALUE, 31, "Movement acceleration must be a valid positive value (cannot be zero or negative)"},
      {KIVO_INST_QUEUED, 100, "Instruction pused into queue succeed"},
      {KIVO_INTERNAL_ERR, 101, "Internal error caused by alg .etc."},
      {KIVO_BADSTATE_THREAD_DETACHED, 200, "Bad state: Operation not allowed on detached thread"},
      {KIVO_BADSTATE_THREAD_KILLED, 201, "Bad state: Operation not allowed on killed thread"},
      {KIVO_BADSTATE_TASK_NOT_FOUND, 202, "Bad state: Specified task id does not exist in the task queue"},
      {KIVO_BADSTATE_RTM_NOT_STARTED, 203, "Bad state: RuntimeMachine has not been started yet"},
      {KIVO_BADSTATE_RTM_NOT_STOPPED, 204, "Bad state: RuntimeMachine must be in Stopped state for this operation"},
      {KIVO_BADSTATE_RTM_NOT_PAUSED, 205, "Bad state: RuntimeMachine must be in Paused state for this operation"},
      {KIVO_BADSTATE_RTM_ABORTING, 206, "Bad state: RuntimeMachine is in aborting state"},
      {KIVO_BADSTATE_PSTOP, 207, "Bad state: Operation blocked by protective stop"},
      {KIVO_BADSTATE_ROBOT_ESTOP, 208, "Bad state: Robot emergency stop triggered"},
      {KIVO_BADSTATE_SYSTEM_ESTOP, 209, "Bad state: System emergency stop triggered"},
      {KIVO_BADSTATE_INVALID_ROBOT_MODE, 210, "Bad state: Robot is not in required operation mode"},
      {KIVO_BADSTATE_INVALID_SAFETY_MODE, 211, "Bad state: Robot is not in required safety mode"},
      {KIVO_BADSTATE_ROBOT_NOT_RUNNING, 212, "Bad state: Robot must be in Running mode for this operation"},
      {KIVO_BADSTATE_ROBOT_NOT_POWERED_OFF, 213, "Bad state: Robot must be in PowerOff mode for this operation"},
      {KIVO_BADSTATE_SERIAL_OPEN_FAILED, 214, "Bad state: Failed to open serial device"},
      {KIVO_BADSTATE_SERIAL_NOT_A_TERMINAL, 215, "Bad state: Specified device is not a terminal"},
      {KIVO_BADSTATE_SERIAL_CONFIG_FAILED, 216, "Bad state: Failed to configure serial port parameters"},
      {KIVO_BADSTATE_KINEMATICS_COMPENSATE_FAILED, 217, "Bad state: Failed to set kinematics compensation parameters"},
      {KIVO_BADSTATE_ROBOT_NOT_STEADY, 218, "Bad state: Robot is not in steady state"},
      {KIVO_BADSTATE_FREE_DRIVE_ACTIVE, 219, "Bad state: Free-drive mode is active"},
      {KIVO_BADSTATE_FORCE_CTRL_ACTIVE, 220, "Bad state: Force control mode is active"},
      {KIVO_BADSTATE_SIMULATION_MODE_ACTIVE, 221, "Bad state: Operation not allowed in simulation mode"},
      {KIVO_BADSTATE_MB_ERROR, 222, "Bad state: Modbus signal has error"},
      {KIVO_BADSTATE_MB_TIMEOUT, 223, "Bad state: Modbus signal timeout"},
      {KIVO_ERR_UNKOWN, 99999, "Unkown error occurred."},
  };
  EXPECT_EQ(std::size(codes), 59u);
  for (const auto& c : codes) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(static_cast<int>(c.code), c.value);
    ASSERT_NE(returnValue2Str(c.value), nullptr);
    EXPECT_STREQ(returnValue2Str(c.value), c.text);
    EXPECT_STREQ(returnValue2Str(-c.value), c.text);
  }
  // Anything else is unknown: the gaps between the ranges, beyond them, and the most
  // negative int, which has no magnitude.
  for (const int value : {32, 99, 102, 199, 224, 99998, 100000, -32, -224, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(value);
    EXPECT_STREQ(returnValue2Str(value), "Unkown error occurred.");
  }
}

TEST(EventTexts, Templates) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {-1, "Max error code"},
      {7, "Max error code"},
      {60081, "Max error code"},
      {INT_MAX, "Max error code"},
      {1, "Popup title: {}, msg: {}, mode: {}"},
      {60072, "Poweron robot timeout"},
      {60078, "Poweron robot timeout"},
      {30092, "Cannot resume from joint position [{}].\\nToo far away from paused point [{}]."},
      {60006, "Lost package from joint  {}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(errorCode2Str(c.code), c.text);
  }
}

TEST(Exceptions, Texts) {
  KivoException joined(-10, "robot1.MotionControl.moveLine", "-32601: Method not found");
  EXPECT_EQ(joined.code(), -10);
  EXPECT_STREQ(joined.what(), "robot1.MotionControl.moveLine--32601: Method not found");
  KivoException copy = joined;
  EXPECT_EQ(copy.code(), -10);
  EXPECT_STREQ(copy.what(), joined.what());
  EXPECT_STREQ(KivoException(3, "plain").what(), "plain");

  using jsonrpccxx::JsonRpcException;
  EXPECT_STREQ(JsonRpcException(-32603, "x").what(), "-32603: x");
  EXPECT_TRUE(JsonRpcException(-32603, "x").Data().is_null());
  EXPECT_STREQ(JsonRpcException(-32603, "x", 5).what(), "-32603: x, data: 5");
  EXPECT_STREQ(JsonRpcException(-32603, "x", nullptr).what(), "-32603: x, data: null");
}

TEST(EnumNames, Table) {
  // Value to name.
  EXPECT_EQ(json(StandardOutputRunState::RobotEmergencyStop), "InternalEmergencyStop");
  EXPECT_EQ(json(StandardOutputRunState::SystemEmergencyStop), "ExternalEmergencyStop");
  EXPECT_EQ(json(StandardInputAction::ArbitraryResumeProgram), "Default");
  EXPECT_EQ(json(RuntimeState::Stepping), "Running");
  EXPECT_EQ(json(TraceLevel::WARNING), "WARNING");
  // Name to value; unknown names, other kinds and wrong case give the first pair.
  EXPECT_EQ(json("Stepping").get<RuntimeState>(), RuntimeState::Running);
  EXPECT_EQ(json(2).get<RuntimeState>(), RuntimeState::Running);
  EXPECT_EQ(json("running").get<RuntimeState>(), RuntimeState::Running);
  EXPECT_EQ(json("normal").get<SafetyModeType>(), SafetyModeType::Undefined);
  EXPECT_EQ(json("running").get<RobotModeType>(), RobotModeType::NoController);
  EXPECT_EQ(json("Maintaince").get<RobotModeType>(), RobotModeType::Maintaince);
  EXPECT_EQ(json("RobotEmergencyStop").get<StandardOutputRunState>(), StandardOutputRunState::RobotEmergencyStop);
  EXPECT_EQ(json("ArbitraryResumeProgram").get<StandardInputAction>(), StandardInputAction::Default);
  EXPECT_EQ(json("Info").get<TraceLevel>(), TraceLevel::FATAL);
  EXPECT_EQ(json(3).get<TraceLevel>(), TraceLevel::FATAL);
  EXPECT_EQ(json("Stropping").get<ForceControlState>(), ForceControlState::Stropping);
  // Arrays.
  EXPECT_EQ(json::parse(R"(["Position","nope",3])").get<std::vector<JointServoModeType>>(),
            (std::vector<JointServoModeType>{JointServoModeType::Position, JointServoModeType::Unknown,
                                             JointServoModeType::Unknown}));
  EXPECT_EQ(json::parse(R"(["Running","x"])").get<std::vector<JointStateType>>(),
            (std::vector<JointStateType>{JointStateType::Running, JointStateType::Poweroff}));
  EXPECT_TRUE(json::array().get<std::vector<JointServoModeType>>().empty());
  try {
    json::object().get<std::vector<JointServoModeType>>();
    ADD_FAILURE() << "no type error";
  } catch (const json::type_error& e) {
    EXPECT_NE(std::string(e.what()).find("type must be array, but is object"), std::string::npos);
  }
}

TEST(RobotMsgArray, LenientPerElement) {
  const json in = json::parse(R"([
    {"level":"INFO","timestamp":5,"code":7,"source":"src","args":["a"]},
    {"level":"INFO","timestamp":5,"code":7,"source":"src"},
    {"level":"ERROR","timestamp":1.9,"code":true,"source":"s","args":[]},
    {"level":"INFO","timestamp":true,"code":7,"source":"s","args":[]},
    {"level":"INFO","timestamp":1e300,"code":7,"source":"s","args":[]},
    {"level":"INFO","timestamp":1,"code":1e300,"source":"s","args":[]},
    42
  ])");
  std::vector<RobotMsg> out;
  from_json(in, out);
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[0].level, TraceLevel::INFO);
  EXPECT_EQ(out[0].timestamp, 5u);
  EXPECT_EQ(out[0].code, 7);
  EXPECT_EQ(out[0].source, "src");
  EXPECT_EQ(out[0].args, std::vector<std::string>{"a"});
  EXPECT_EQ(out[1].code, -1);
  EXPECT_EQ(out[1].source, "src");
  EXPECT_TRUE(out[1].args.empty());
  EXPECT_EQ(out[2].timestamp, 1u);
  EXPECT_EQ(out[2].code, 1);
  EXPECT_EQ(out[3].code, -1);
  EXPECT_EQ(out[4].code, -1);  // a float that fits no integer is a failure, not undefined behaviour
  EXPECT_EQ(out[5].code, -1);
  EXPECT_EQ(out[6].code, -1);
  EXPECT_TRUE(out[6].source.empty());
  EXPECT_THROW(from_json(json::object(), out), json::type_error);
}

TEST(Records, RtdeRecipeForm) {
  EXPECT_EQ(json(RtdeRecipe{}).dump(), R"({"chanel":0,"frequency":0.0,"segments":[],"to_server":false,"trigger":0})");
}

TEST(Records, SafetyParameterForm) {
  RobotSafetyParameterRange p;
  json j = p;
  EXPECT_EQ(j.size(), 28u);
  EXPECT_EQ(j["crc32"], 0u);
  EXPECT_EQ(j["tp_3pe_for_handguide"], 1);
  EXPECT_EQ(j["params"].size(), 2u);
  EXPECT_EQ(j["params"][0].size(), 16u);
  EXPECT_FALSE(j["params"][0].contains("reduced_entry_time"));
  EXPECT_EQ(j["params"][0]["qmin"], json::array());
  EXPECT_EQ(j["params"][0]["planes"].size(), 8u);
  EXPECT_EQ(j["trigger_planes"].size(), 8u);
  EXPECT_EQ(j["cubic"].size(), 10u);
  EXPECT_EQ(j["tools"].size(), 3u);
  EXPECT_EQ(j["safety_home"], json::array());

  p.params[1].reduced_entry_time = 3;
  p.params[1].reduced_entry_distance = 4;
  EXPECT_EQ(json(p), j);  // not part of the document

  p.crc32 = 4294967295u;
  p.safety_output_safetyguard_stop = 4294967295u;
  p.cubic[0].restrict_elbow = -1;
  p.params[0].qmin.assign(7, 0.1f);
  p.tool_azimuth = 0.1f;
  const std::string text = json(p).dump();
  EXPECT_NE(text.find(R"("crc32":4294967295)"), std::string::npos);
  EXPECT_NE(text.find(R"("safety_output_safetyguard_stop":4294967295)"), std::string::npos);
  EXPECT_NE(text.find(R"("restrict_elbow":-1)"), std::string::npos);
  EXPECT_NE(text.find(R"("tool_azimuth":0.10000000149011612)"), std::string::npos);
  EXPECT_EQ(json(p)["params"][0]["qmin"].size(), 7u);
}

struct Captured {
  int level;
  std::string file;
  int line;
  std::string text;
};

TEST(Logging, HandlersAndDelivery) {
  std::vector<Captured> got;
  LogHandler own = [&](int level, const char* file, int line, const std::string& text) {
    got.push_back({level, file, line, text});
  };
  { ZARN_LOG_AS(own, LogDebug, "x.cpp"); }  // no text, no call
  EXPECT_TRUE(got.empty());
  ZARN_LOG_AS(own, LogInfo, "x.cpp") << "value " << 42;
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].level, LogInfo);
  EXPECT_EQ(got[0].file, "x.cpp");
  EXPECT_EQ(got[0].text, "value 42");
  ZARN_LOG_AS(own, LogInfo, "x.cpp") << "line" << std::endl;
  EXPECT_EQ(got.back().text, "line\n");
  EXPECT_EQ(got.size(), 2u);

  // An owner without a handler logs through the process-wide one, which can be replaced.
  std::vector<Captured> global;
  setGlobalLogHandler([&](int level, const char* file, int line, const std::string& text) {
    global.push_back({level, file, line, text});
  });
  ZARN_LOG(LogHandler(), LogWarning) << "to global";
  setGlobalLogHandler(nullptr);
  ASSERT_EQ(global.size(), 1u);
  EXPECT_EQ(global[0].text, "to global");
  EXPECT_EQ(global[0].file, "codes_and_types_test.cpp");
}

// The default printer's lines, byte for byte: every level name, levels outside the table,
// line numbers of every sign and size, a missing file name, a zero byte in the text, and a
// line longer than a pipe keeps whole.
TEST(Logging, DefaultPrinterFormat) {
  struct Case {
    int level;
    const char* file;
    int line;
    std::string message;
    std::string printed;
  };
  const std::string longText(3 * kWholeLineBytes, 'x');
  const Case cases[] = {
      {0, "a.cpp", 1, "m", "[Critical] [a.cpp:1] m\n"},
      {1, "a.cpp", 1, "m", "[Error] [a.cpp:1] m\n"},
      {2, "a.cpp", 1, "m", "[Warning] [a.cpp:1] m\n"},
      {3, "a.cpp", 1, "m", "[Info] [a.cpp:1] m\n"},
      {4, "connector_asio.h", 244, "Read more ...", "[Debug] [connector_asio.h:244] Read more ...\n"},
      {5, "a.cpp", 1, "m", "[BackTrace] [a.cpp:1] m\n"},
      {9, "f.h", 1, "odd level", "[Unknown] [f.h:1] odd level\n"},
      {-1, "f.h", 0, "", "[Unknown] [f.h:0] \n"},
      {3, "f.h", -42, "m", "[Info] [f.h:-42] m\n"},
      {3, "f.h", INT_MAX, "m", "[Info] [f.h:2147483647] m\n"},
      {3, "f.h", INT_MIN, "m", "[Info] [f.h:-2147483648] m\n"},
      {3, nullptr, 7, "no file", "[Info] [:7] no file\n"},
      {3, "f.h", 7, std::string("up to\0here", 10), "[Info] [f.h:7] up to\n"},
      {3, "f.h", 7, longText, "[Info] [f.h:7] " + longText + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed.substr(0, 40));
    testing::internal::CaptureStderr();
    printLogToStderr(c.level, c.file, c.line, c.message);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
  }
}

// The default printer takes no stdio lock: it prints at once while another thread holds the
// standard-error stream (as a _Fork child finds it when a thread of its parent printed there).
TEST(Logging, DefaultPrinterPrintsWhileAnotherThreadHoldsTheStream) {
  testing::internal::CaptureStderr();
  std::promise<void> printed;
  std::future<void> done = printed.get_future();
  ::flockfile(stderr);
  std::thread t([&] {
    printLogToStderr(1, "f.h", 1, "while the stream is held");
    printed.set_value();
  });
  const bool atOnce = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  ::funlockfile(stderr);
  t.join();
  EXPECT_TRUE(atOnce);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Error] [f.h:1] while the stream is held\n");
}

// A line longer than a pipe holds, printed to a non-blocking pipe that a slow reader drains:
// the printer goes on after each short write and each full pipe, and the line arrives whole.
TEST(Logging, DefaultPrinterWritesALongLineWholeThroughAFullNonBlockingPipe) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::fcntl(fds[1], F_SETPIPE_SZ, 4096);  // the smallest pipe: the line takes several writes
  ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  const std::string message(5 * kWholeLineBytes, 'y');
  const std::string expected = "[Warning] [f.h:3] " + message + "\n";
  std::string got;
  std::thread reader([&] {
    char buffer[1024];  // less than the pipe holds: it fills again and again
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got.size() < expected.size() && std::chrono::steady_clock::now() < until) {
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
      else if (n == 0) break;
    }
  });
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(fds[1], STDERR_FILENO);
  printLogToStderr(2, "f.h", 3, message);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(fds[1]);  // the reader sees the end after the line
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

// The state letter of process `pid` from /proc (S: sleeping in a wait; Z: ended), or 0.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : 0;
}

// Lines longer than a pipe keeps whole (and shorter ones among them) from several threads, on a
// pipe the size of one page whose reader drains it: every line arrives whole and in its
// thread's order. Each writer of the standard descriptors.
TEST(Logging, LongLinesFromSeveralThreadsStayWhole) {
  struct Case {
    const char* name;
    int fd;
    void (*print)(const std::string& text);
    std::string prefix;  // what the writer puts before the text
    int shortLines;      // of the threads, how many write short lines (20 times as many)
  };
  const auto printer = [](const std::string& text) { printLogToStderr(3, "f.h", 2, text); };
  const auto out = [](const std::string& text) { kivo_robot_namespace::printOut(text); };
  const auto err = [](const std::string& text) { kivo_robot_namespace::printErr(text); };
  const Case cases[] = {
      {"default printer", STDERR_FILENO, printer, "[Info] [f.h:2] ", 0},
      {"default printer, threads of short lines among them", STDERR_FILENO, printer, "[Info] [f.h:2] ", 2},
      {"legacy standard output", STDOUT_FILENO, out, "", 0},
      {"legacy standard error", STDERR_FILENO, err, "", 0},
  };
  constexpr int kThreads = 4, kLines = 200;  // long lines a thread
  const size_t longSize = kWholeLineBytes + 904;  // 5,000 bytes
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto count = [&](int t) { return t < c.shortLines ? 20 * kLines : kLines; };
    // The text of thread t's line i: its numbers, then one letter per thread.
    const auto text = [&](int t, int i) {
      const std::string head = std::to_string(t) + " " + std::to_string(i) + " ";
      const size_t size = t < c.shortLines ? 40 : longSize;
      return head + std::string(size - head.size(), static_cast<char>('a' + t));
    };
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);  // a line fills it: every long line waits for the reader
    std::string got;
    std::thread reader([&] {
      char buffer[65536];
      for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;)
        if (n > 0) got.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    });
    std::fflush(nullptr);
    const int saved = ::dup(c.fd);
    ::dup2(fds[1], c.fd);
    std::vector<std::thread> writers;
    std::atomic<int> ready{0};
    for (int t = 0; t < kThreads; ++t)
      writers.emplace_back([&, t] {
        std::vector<std::string> lines;
        for (int i = 0; i < count(t); ++i) lines.push_back(text(t, i));
        ++ready;
        while (ready < kThreads) std::this_thread::yield();
        for (const auto& line : lines) c.print(line);
      });
    for (auto& w : writers) w.join();
    ::dup2(saved, c.fd);
    ::close(saved);
    ::close(fds[1]);  // the reader sees the end after the lines
    reader.join();
    ::close(fds[0]);
    // Each line whole and after its thread's line before.
    int last[kThreads], wrong = 0, lines = 0;
    std::fill(std::begin(last), std::end(last), -1);
    for (size_t at = 0; at < got.size(); ++lines) {
      const size_t end = std::min(got.find('\n', at), got.size());
      const std::string line = got.substr(at, end - at);
      at = end + 1;
      int t = -1, i = -1;
      if (line.compare(0, c.prefix.size(), c.prefix) == 0)
        std::sscanf(line.c_str() + c.prefix.size(), "%d %d ", &t, &i);
      if (t < 0 || t >= kThreads || i <= last[t] || i >= count(t) || line != c.prefix + text(t, i)) {
        ++wrong;
        continue;
      }
      last[t] = i;
    }
    EXPECT_EQ(wrong, 0) << "lines not whole, of " << lines;
    int total = 0;
    for (int t = 0; t < kThreads; ++t) total += count(t);
    EXPECT_EQ(lines, total);
  }
}

// A line meets the turn of a thread whose line waits for a pipe nobody reads (a blocking write,
// stopped inside the line). A forked child made by _Fork (where that thread is not) and a signal
// handler on that very thread print a long line at once, without waiting for the turn, whether
// the line the thread is stopped in is long or short.
TEST(Logging, AForkedChildOrASignalHandlerNeverWaitsForTheTurn) {
  struct Case {
    const char* name;
    size_t stalledLine;  // the size of the line the thread is stopped in
    bool signal;         // printed by a signal handler on that thread, else by a _Fork child
  };
  const Case cases[] = {
      {"_Fork child, a thread writing a long line", 3 * kWholeLineBytes, false},
      {"_Fork child, a thread writing a short line", 100, false},
      {"signal handler on the thread writing a long line", 3 * kWholeLineBytes, true},
      {"signal handler on the thread writing a short line", 100, true},
  };
  static int target = -1;  // where the child or the handler prints
  static std::atomic<double> handlerSeconds{-1};
  static const std::string line(2 * kWholeLineBytes, 'z');
  const auto printTimed = [] {
    const auto start = std::chrono::steady_clock::now();
    writeJoined(target, {line, "\n"}, {});
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  struct sigaction action {}, previous {};
  action.sa_handler = [](int) {
    const auto start = std::chrono::steady_clock::now();
    writeJoined(target, {line, "\n"}, {});
    handlerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int stalled[2], printed[2];
    ASSERT_EQ(::pipe2(stalled, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(printed, O_CLOEXEC), 0);
    ::fcntl(stalled[1], F_SETPIPE_SZ, 4096);
    ::fcntl(printed[1], F_SETPIPE_SZ, 4 * kWholeLineBytes);  // takes the printed line whole
    const int pipeSize = ::fcntl(stalled[1], F_GETPIPE_SZ);
    target = printed[1];
    handlerSeconds = -1;
    // The short line waits for room for all of it: the pipe holds a little less.
    if (c.stalledLine < kWholeLineBytes) {
      const std::string fill(static_cast<size_t>(pipeSize) - c.stalledLine / 2, '#');
      ASSERT_EQ(::write(stalled[1], fill.data(), fill.size()), static_cast<ssize_t>(fill.size()));
    }
    const std::string stalledLine(c.stalledLine, 's');
    std::atomic<pid_t> tid{0};
    std::thread writer([&] {
      tid = static_cast<pid_t>(::gettid());
      writeJoined(stalled[1], {stalledLine, "\n"}, {});
    });
    // The writer is inside its line once the pipe is full and the thread sleeps in the write.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int queued = 0;
    const auto inside = [&] {
      if (tid == 0 || processState(tid) != 'S') return false;
      // A long line has filled the pipe; a short one waits for room for all of it.
      return c.stalledLine < kWholeLineBytes || (::ioctl(stalled[0], FIONREAD, &queued) == 0 && queued == pipeSize);
    };
    while (!inside() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_TRUE(inside()) << "the thread is stopped inside its line";
    double seconds = -1;
    if (c.signal) {
      ASSERT_EQ(::pthread_kill(writer.native_handle(), SIGUSR1), 0);
      while (handlerSeconds < 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      seconds = handlerSeconds;
    } else {
      const pid_t child = ::_Fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        const double s = printTimed();
        ::_exit(s < kStaleTurnMs / 1000.0 / 2 ? 0 : 1);
      }
      int status = -1;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      seconds = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 99;
    }
    EXPECT_GE(seconds, 0);
    // Well below the bound and the take-over of a turn nothing moves in.
    EXPECT_LT(seconds, kStaleTurnMs / 1000.0 / 2) << "no wait for the turn";
    std::string got(line.size() + 1, 0);
    EXPECT_EQ(::read(printed[0], got.data(), got.size()), static_cast<ssize_t>(got.size()));
    EXPECT_EQ(got, line + "\n");
    // The stalled line goes on once its pipe is read.
    char drain[65536];
    size_t drained = 0;
    while (drained < c.stalledLine + 1 && std::chrono::steady_clock::now() < until) {
      const ssize_t n = ::read(stalled[0], drain, sizeof drain);
      if (n > 0) drained += static_cast<size_t>(std::count(drain, drain + n, 's') + std::count(drain, drain + n, '\n'));
    }
    writer.join();
    for (int fd : {stalled[0], stalled[1], printed[0], printed[1]}) ::close(fd);
  }
  ::sigaction(SIGUSR1, &previous, nullptr);
}

// A thread stopped inside a long line of the default printer leaves it: cancelled (deferred),
// ended by pthread_exit in a signal handler, or taken out by a handler's siglongjmp. The process
// lives, a cancelled thread ends after its whole line, and once the pipe is read the lines two
// other threads write next arrive whole, without one wait of the turn's bound per line (the
// program's exit status tells).
TEST(Logging, AThreadLeavingALineMidwayHoldsNoOneUp) {
  zarn::test::Watchdog watchdog(std::chrono::seconds(180));
  for (const char* how : {"cancel", "exit", "jump"}) {
    SCOPED_TRACE(how);
    const auto run = zarn::test::runChild(zarn::test::siblingProgram("zarn_leave_line") + " " + how);
    // 3: never stopped in the line; 4: did not leave as told; 5: the cancelled thread's line
    // cut; 6: a later line not whole; 7: later lines waited the bound each.
    EXPECT_TRUE(run.exitedWith(0)) << "status " << run.status << " after " << run.seconds << " s: " << run.output;
  }
}

// Lines to a standard descriptor that takes nothing (a full non-blocking pipe whose reader
// stopped), in a forked child whose descriptor is that pipe: the first line waits for room and
// gives up, the rest of the burst waits for nothing; once the pipe is drained, the next line
// goes out after a line telling how many were dropped. Then the pipe is full again: the next
// line waits once more, and a reader that drains the pipe within that wait loses nothing. Each
// writer of the standard descriptors, with short lines and long ones.
TEST(Logging, StandardDescriptorThatTakesNothingCostsOneWaitPerBurst) {
  struct Case {
    const char* name;
    int fd;
    void (*print)(const std::string& text);
    std::string afterPattern;  // what the descriptor gets after the drain, as a regular expression
    std::string again;         // the line after the pipe filled again
    size_t size;               // of the burst's lines
  };
  const auto printer = [](const std::string& text) { printLogToStderr(3, "f.h", 2, text); };
  const auto out = [](const std::string& text) { kivo_robot_namespace::printOut(text); };
  const auto err = [](const std::string& text) { kivo_robot_namespace::printErr(text); };
  constexpr int kBurst = 8;
  const std::string printed = R"(\[Warning\] \[log\.cpp:[0-9]+\] 8 lines were dropped: standard error took no bytes\n)"
                              R"(\[Info\] \[f\.h:2\] after\n)";
  const std::string printedAgain = "[Info] [f.h:2] again\n";
  const Case cases[] = {
      {"default printer", STDERR_FILENO, printer, printed, printedAgain, 10},
      {"default printer, lines longer than a pipe keeps whole", STDERR_FILENO, printer, printed, printedAgain,
       2 * kWholeLineBytes},
      {"legacy standard output", STDOUT_FILENO, out, "8 lines were dropped: standard output took no bytes\nafter\n",
       "again\n", 10},
      {"legacy standard error", STDERR_FILENO, err, "8 lines were dropped: standard error took no bytes\nafter\n",
       "again\n", 10},
  };
  constexpr char kFill = '#';  // in none of the lines
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int data[2], report[2], go[2];
    ASSERT_EQ(::pipe2(data, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(data[1], F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(::fcntl(data[0], F_SETFL, O_NONBLOCK), 0);
    const std::string fill(4096, kFill);
    const auto fillUp = [&](int fd) {
      while (::write(fd, fill.data(), fill.size()) > 0) {
      }
      while (::write(fd, &kFill, 1) > 0) {
      }
    };
    fillUp(data[1]);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The burst and its duration to `report`; after `go` one more line; then the pipe full
      // again, told to `report`, and the line that must wait for the reader.
      ::dup2(data[1], c.fd);
      const std::string line(c.size, 'b');
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kBurst; ++i) c.print(line);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      char byte;
      if (::write(report[1], &seconds, sizeof seconds) != sizeof seconds || ::read(go[0], &byte, 1) != 1) ::_exit(2);
      c.print("after");
      fillUp(c.fd);
      if (::write(report[1], "F", 1) != 1) ::_exit(2);
      c.print("again");
      ::_exit(0);
    }
    ::close(data[1]);
    ::close(report[1]);
    ::close(go[0]);
    double seconds = -1;
    pollfd p{report[0], POLLIN, 0};
    if (::poll(&p, 1, 120000) == 1 && ::read(report[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
    char drain[65536];
    while (::read(data[0], drain, sizeof drain) > 0) {
    }
    EXPECT_EQ(::write(go[1], "g", 1), 1);
    // Once the pipe is full again, the child waits for room: the pipe is drained meanwhile.
    char filled = 0;
    p = {report[0], POLLIN, 0};
    if (::poll(&p, 1, 60000) == 1 && ::read(report[0], &filled, 1) != 1) filled = 0;
    EXPECT_EQ(filled, 'F');
    const auto waitUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char state = 0;
    while ((state = processState(child)) != 'S' && state != 'Z' && state != 0 &&
           std::chrono::steady_clock::now() < waitUntil)
      std::this_thread::yield();
    EXPECT_EQ(state, 'S') << "the line waits for the full pipe";
    std::string after;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      pollfd q{data[0], POLLIN, 0};
      ::poll(&q, 1, 1000);
      const ssize_t n = ::read(data[0], drain, sizeof drain);
      if (n > 0) after.append(drain, static_cast<size_t>(n));
      else if (n == 0) break;
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    for (int fd : {data[0], report[0], go[1]}) ::close(fd);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GE(seconds, kWriteWaitMs / 1000.0 * 0.9) << "the first line waits for room";
    EXPECT_LT(seconds, kBurst / 2 * kWriteWaitMs / 1000.0) << "one wait for the burst, not one per line";
    // The lines around the filling, which is one run of fill bytes.
    const size_t first = after.find(kFill), last = after.rfind(kFill);
    ASSERT_NE(first, std::string::npos) << after;
    EXPECT_EQ(after.find_first_not_of(kFill, first), last + 1) << "nothing inside the filling";
    EXPECT_TRUE(std::regex_match(after.substr(0, first), std::regex(c.afterPattern))) << after.substr(0, first);
    EXPECT_EQ(after.substr(last + 1), c.again) << "the line that waited for the reader";
  }
}

// Lines written under holds wait for the outermost hold, keep their order and their own
// handlers, and a handler that throws loses only its own line.
TEST(Logging, HeldLinesReachTheirHandlersWhenTheOutermostHoldEnds) {
  std::vector<std::string> got;
  const LogHandler a = [&](int level, const char* file, int, const std::string& text) {
    got.push_back("a" + std::to_string(level) + file + ":" + text);
  };
  const LogHandler b = [&](int, const char*, int, const std::string& text) { got.push_back("b:" + text); };
  const LogHandler throws = [&](int, const char*, int, const std::string&) { throw std::runtime_error("x"); };
  {
    std::mutex m;
    LogAfterLock<std::mutex> lock(m);
    ZARN_LOG_AS(a, LogError, "f.h") << "one";
    {
      LogHold inner;
      ZARN_LOG_AS(throws, LogInfo, "f.h") << "lost";
      ZARN_LOG_AS(b, LogInfo, "f.h") << "two" << std::endl << "three";
    }
    EXPECT_TRUE(got.empty()) << "an inner hold delivers nothing";
    EXPECT_FALSE(m.try_lock()) << "still locked";
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a1f.h:one", "b:two\n", "b:three"}));

  // release delivers at once and lets later lines through.
  got.clear();
  LogHold hold;
  ZARN_LOG_AS(b, LogInfo, "f.h") << "held";
  EXPECT_TRUE(got.empty());
  hold.release();
  EXPECT_EQ(got, std::vector<std::string>{"b:held"});
  ZARN_LOG_AS(b, LogInfo, "f.h") << "direct";
  EXPECT_EQ(got.size(), 2u);
  ZARN_LOG_AS(throws, LogInfo, "f.h") << "thrown away, not out of the log site";
}

// A hold keeps a bounded amount of text; what it drops is counted in a last Warning line.
TEST(Logging, HeldTextIsBounded) {
  std::vector<std::pair<int, std::string>> got;
  const LogHandler h = [&](int level, const char*, int, const std::string& text) { got.emplace_back(level, text); };
  const std::string line(1000, 'x');
  const size_t written = 2 * LogHold::kMaxHeldBytes / line.size();
  {
    LogHold hold;
    for (size_t i = 0; i < written; ++i) ZARN_LOG(h, LogDebug) << line;
  }
  ASSERT_GT(got.size(), 1u);
  const size_t kept = got.size() - 1;
  EXPECT_LT(kept, written);
  EXPECT_GT(kept, written / 4);
  EXPECT_EQ(got.back().first, LogWarning);
  EXPECT_EQ(got.back().second.rfind(std::to_string(written - kept) + " more log lines", 0), 0u) << got.back().second;
}

}  // namespace
}  // namespace zarn::common_interface
