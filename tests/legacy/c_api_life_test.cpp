// The C functions over a program's whole life: a log callback through teardown, a login to
// another controller, contexts whose callbacks act on each other, destroyer threads, startup
// right after login and a program that exits with its contexts still logged in.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "c_api_support.h"
#include "support/unanswered_listener.h"
#include "legacy/c_registry.h"
#include "zarn/legacy/rs_api.h"
#include "zarn/legacy/service_interface.h"

namespace zarn::test::c_api_life_test {
namespace {

using c_api::registry;

constexpr const char* kFk = "robot1.RobotAlgorithm.forwardKinematics";
constexpr const char* kMoveJoint = "robot1.MotionControl.moveJoint";
const json kPose = {0.4, 0.0, 0.5, 0.0, 0.0, 0.0};

// Starts and ends with an empty registry.
class CApiLife : public ::testing::Test {
 protected:
  void SetUp() override { rs_uninitialize(); }
  void TearDown() override { rs_uninitialize(); }
  int16_t create() {
    int16_t id = -1;
    EXPECT_EQ(rs_create_context(&id), 0);
    return id;
  }
};

// Counts the log lines that arrive once the context is being torn down.
struct LogCount {
  std::atomic<bool> tearingDown{false};
  std::atomic<int> lines{0}, linesInTeardown{0};
  static void onLog(int, const char*, void* arg) {
    auto* self = static_cast<LogCount*>(arg);
    ++self->lines;
    if (self->tearingDown) ++self->linesInTeardown;
  }
};

TEST_F(CApiLife, LogCallbackHearsNothingOfTheTeardown) {
  LegacyController ctl{cLogin()};
  for (const bool loggedIn : {false, true}) {
    for (const bool uninitialize : {false, true}) {
      SCOPED_TRACE(std::string(loggedIn ? "logged in, " : "never logged in, ") +
                   (uninitialize ? "rs_uninitialize" : "rs_destory_context"));
      const int16_t id = create();
      LogCount log;
      ASSERT_EQ(rs_setcallback_robot_loginfo(id, LogCount::onLog, &log), 0);
      if (loggedIn) {
        ASSERT_EQ(rs_login(id, "127.0.0.1", ctl.base), 0);
        EXPECT_GT(log.lines.load(), 0);  // the bridge works while the context lives
      }
      log.tearingDown = true;
      EXPECT_EQ(uninitialize ? rs_uninitialize() : rs_destory_context(id), 0);
      EXPECT_EQ(log.linesInTeardown.load(), 0);
    }
  }
}

// A base port with nothing listening at base + 4 and base + 10.
int deadBase() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int port = test::closedLoopbackPort();
    if (port > 1034 && port < 65000) return port - 4;  // base + 10 is free as likely as not taken
  }
  return 1;
}

TEST_F(CApiLife, LoginToAnotherControllerDrivesThatOneOnly) {
  double q[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  for (const bool logoutFirst : {false, true}) {
    SCOPED_TRACE(logoutFirst ? "logout before" : "no logout");
    LegacyController a{cLogin()}, b{cLogin()};
    for (LegacyController* ctl : {&a, &b}) {
      ctl->rpc->setDefault(kFk, {kPose, 0});
      ctl->rpc->setDefault(kMoveJoint, 0);
    }
    const int16_t id = create();
    ASSERT_EQ(rs_login(id, "127.0.0.1", a.base), 0);
    ASSERT_EQ(rs_move_joint(id, q, false), 0);
    if (logoutFirst) {
      ASSERT_EQ(rs_logout(id), 0);
    }
    ASSERT_EQ(rs_login(id, "127.0.0.1", b.base), 0);
    ASSERT_EQ(rs_move_joint(id, q, false), 0);
    EXPECT_EQ(a.requestsOf(kMoveJoint).size(), 1u);
    EXPECT_EQ(b.requestsOf(kMoveJoint).size(), 1u);
    // The real-time topics went to B as well.
    EXPECT_TRUE(b.rtde->waitUntil([&] { return !b.rtde->recipes().empty(); }, std::chrono::seconds(10)));

    // Nothing listens at the next target: the login fails and nothing stays connected.
    EXPECT_EQ(rs_login(id, "127.0.0.1", deadBase()), 10003);
    bool connected = true;
    EXPECT_EQ(rs_get_login_status(id, &connected), 0);
    EXPECT_FALSE(connected);
    EXPECT_NE(rs_move_joint(id, q, false), 0);
    EXPECT_EQ(a.requestsOf(kMoveJoint).size(), 1u);
    EXPECT_EQ(b.requestsOf(kMoveJoint).size(), 1u);

    // And the same target again after that works as a first login does.
    EXPECT_EQ(rs_login(id, "127.0.0.1", b.base), 0);
    EXPECT_EQ(rs_move_joint(id, q, false), 0);
    EXPECT_EQ(b.requestsOf(kMoveJoint).size(), 2u);
    EXPECT_EQ(rs_destory_context(id), 0);
  }
}

// Two contexts whose joint-status callbacks, both running at once, act on each other:
// each destroys the other, or each calls rs_uninitialize.
struct Mutual {
  std::atomic<int> entered{0};
  struct Side {
    Mutual* pair = nullptr;
    int16_t self = -1, other = -1;
    bool uninitialize = false;
    std::atomic<bool> started{false};
    std::atomic<int> result{-1};
  } sides[2];

  static void onJoints(const JointStatus*, int, void* arg) {
    auto* side = static_cast<Side*>(arg);
    if (side->started.exchange(true)) return;
    // Both callbacks run before either acts (bounded: the other may never come).
    ++side->pair->entered;
    for (int spin = 0; spin < 2000 && side->pair->entered.load() < 2; ++spin)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    side->result = side->uninitialize ? rs_uninitialize() : rs_destory_context(side->other);
  }
};

TEST_F(CApiLife, CallbacksOfTwoContextsActingOnEachOtherDoNotDeadlock) {
  Watchdog watchdog(std::chrono::seconds(90));
  LegacyController ctl{streaming()};
  streamIdleRobot(ctl);
  for (const bool uninitialize : {false, true}) {
    SCOPED_TRACE(uninitialize ? "both call rs_uninitialize" : "each destroys the other");
    Mutual m;
    for (auto& side : m.sides) {
      side.pair = &m;
      side.self = create();
      side.uninitialize = uninitialize;
      ASSERT_EQ(rs_login(side.self, "127.0.0.1", ctl.base), 0);
    }
    m.sides[0].other = m.sides[1].self;
    m.sides[1].other = m.sides[0].self;
    for (auto& side : m.sides) ASSERT_EQ(rs_setcallback_realtime_joint_status(side.self, Mutual::onJoints, &side), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((m.sides[0].result < 0 || m.sides[1].result < 0) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // poll for both results
    EXPECT_EQ(m.sides[0].result.load(), 0);
    EXPECT_EQ(m.sides[1].result.load(), 0);
    EXPECT_EQ(rs_uninitialize(), 0);  // joins every destroyer
    EXPECT_EQ(registry().destroyerCount(), 0u);
    EXPECT_EQ(rs_destory_context(m.sides[0].self), RS_UNKNOWN_CONTEXT);
    EXPECT_EQ(rs_destory_context(m.sides[1].self), RS_UNKNOWN_CONTEXT);
  }
}

// Destroys its own context from its joint-status callback, once.
struct SelfDestroy {
  int16_t id = -1;
  std::atomic<int> result{-1};
  static void onJoints(const JointStatus*, int, void* arg) {
    auto* self = static_cast<SelfDestroy*>(arg);
    int expected = -1;
    if (self->result.load() == -1) self->result.compare_exchange_strong(expected, rs_destory_context(self->id));
  }
};

TEST_F(CApiLife, FinishedDestroyerThreadsAreReaped) {
  Watchdog watchdog(std::chrono::seconds(120));
  LegacyController ctl{streaming()};
  streamIdleRobot(ctl);
  constexpr int kCycles = 40;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SelfDestroy self;
    self.id = create();
    ASSERT_EQ(rs_login(self.id, "127.0.0.1", ctl.base), 0);
    ASSERT_EQ(rs_setcallback_realtime_joint_status(self.id, SelfDestroy::onJoints, &self), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (self.result < 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // poll for the destroy
    ASSERT_EQ(self.result.load(), 0) << "cycle " << cycle;
  }
  // Each new destroyer joined the finished ones: only the last few can be left (slack for a
  // loaded machine; all forty stay without the reaping).
  EXPECT_LE(registry().destroyerCount(), 10u);
}

TEST_F(CApiLife, StartupRightAfterLoginWaitsForTheFirstStateReport) {
  LegacyController ctl{cLogin()};  // no stream: the test sends the state reports
  ctl.rpc->setDefault("robot1.RobotState.getRobotModeType", "Running");
  const int16_t id = create();
  ASSERT_EQ(rs_login(id, "127.0.0.1", ctl.base), 0);
  const int channel = stateChannel(ctl);
  ASSERT_GE(channel, 0);
  // The arm runs; its first report comes a while after the startup powered it on (a
  // report late on a loaded machine, made late on purpose).
  std::thread reporter([&] {
    const auto powered = [&] { return !ctl.requestsOf("robot1.RobotManage.poweron").empty(); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!powered() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // poll for the power-on
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the late report
    const json six = json::array({0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    ctl.rtde->sendRaw(sim::rtdeFrame(json::array({channel, "Running", six, six, six, six, six, six, six, six, six, six})));
  });
  ToolDynamicsParam tool{};
  int state = -1;
  EXPECT_EQ(rs_robot_startup(id, &tool, 6, true, true, 1000, &state), 0);
  EXPECT_EQ(state, ServiceStateRunning);
  reporter.join();
}

// The exit program in one mode, `runs` times with up to `parallel` at once; the exit
// statuses and what the failed runs printed.
struct ExitRuns {
  int failed = 0;
  std::string output;
};
ExitRuns runExitProgram(const std::string& mode, int base, int runs, int parallel, int expected = 0,
                        const char* program = ZARN_EXIT_WITH_CONTEXTS) {
  ExitRuns result;
  const std::string command = std::string(program) + " " + mode + " " + std::to_string(base) + " 2>&1";
  for (int started = 0; started < runs;) {
    std::vector<FILE*> children;
    for (; started < runs && static_cast<int>(children.size()) < parallel; ++started)
      children.push_back(popen(command.c_str(), "r"));
    for (FILE* child : children) {
      if (!child) {
        ++result.failed;
        continue;
      }
      const ChildRun run = finishChild(child);
      const bool clean = run.exitedWith(expected) && run.output.find("ThreadSanitizer") == std::string::npos &&
                         run.output.find("AddressSanitizer") == std::string::npos;
      if (!clean) {
        ++result.failed;
        result.output += "status " + std::to_string(run.status) + ": " + run.output + "\n";
      }
    }
  }
  return result;
}

TEST(CApiExit, ProgramThatExitsWithALogCallbackOrLoggedInContextsEndsCleanly) {
  Watchdog watchdog(std::chrono::seconds(240));
  LegacyController ctl{streaming()};
  streamIdleRobot(ctl);
  const ExitRuns log = runExitProgram("log", ctl.base, 4, 4);
  EXPECT_EQ(log.failed, 0) << log.output;
  // The crash came in a few percent of the runs without a slow callback, in all with one.
  const ExitRuns loggedIn = runExitProgram("logged-in", ctl.base, 40, 8);
  EXPECT_EQ(loggedIn.failed, 0) << loggedIn.output;
}

// A streaming controller for runs of the exit program.
class CApiExitProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    streamIdleRobot(ctl);
    ctl.rpc->setDefault("RuntimeMachine.getStatus", "Stopped");
  }
  Watchdog watchdog{std::chrono::seconds(120)};
  LegacyController ctl{streaming()};
};

// A forked child, exiting with the parent's context inherited or after a login of its own,
// leaves the parent's stream, login and next call as they were.
TEST_F(CApiExitProgram, ForkedChildThatExitsLeavesTheParentsContextAlone) {
  for (const char* mode : {"fork-exit", "fork-own"}) {
    SCOPED_TRACE(mode);
    const ExitRuns runs = runExitProgram(mode, ctl.base, 4, 2);
    EXPECT_EQ(runs.failed, 0) << runs.output;
  }
}

// Waits for forked children with one deadline for all; a child still running then is killed
// and counted as hung, one that ended otherwise than with status 0 as failed.
struct Reaped {
  int hung = 0, failed = 0;
};
Reaped reapAll(const std::vector<pid_t>& children) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  Reaped r;
  for (const pid_t child : children) {
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polls the child's end
    if (::waitpid(child, &status, WNOHANG) == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ++r.hung;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++r.failed;
    }
  }
  return r;
}

// A C program cancels a worker inside a login that fails and logs it to a standard error that
// is a full pipe: the process lives, the call returns its code once the pipe is read, and the
// worker ends as cancelled at its next cancellation point (the program's exit status tells).
TEST(CApiCancel, ThreadCancelledInsideACallFinishesItFirst) {
  Watchdog watchdog(std::chrono::seconds(60));
  const std::string command = std::string(ZARN_CANCEL_IN_CALL) + " " + std::to_string(deadBase()) + " 2>&1";
  FILE* child = ::popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char buffer[4096];
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, child)) output.append(buffer, n);
  const int status = ::pclose(child);
  // 3: the worker never ended; 4: it ended otherwise than cancelled; 5: its call gave no code.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "status " + std::to_string(WEXITSTATUS(status)))
      << output;
}

// Forks 24 children (with `makeChild`: fork, or _Fork, which runs no fork handler) while
// `threads` threads of the parent run `busy` again and again; child `i` runs `child(i)` and
// exits with what it returns (0: all as expected).
template <class Busy, class Child>
Reaped forkWhileBusy(Busy busy, Child child, pid_t (*makeChild)() = &::fork, int threads = 1) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> loops;
  for (int t = 0; t < threads; ++t)
    loops.emplace_back([&] {
      while (!stop) busy();
    });
  std::vector<pid_t> children;
  int unforked = 0;
  for (int i = 0; i < 24; ++i) {
    const pid_t pid = makeChild();
    if (pid == 0) ::_exit(child(i));
    if (pid > 0) children.push_back(pid);
    else ++unforked;
  }
  Reaped reaped = reapAll(children);
  reaped.failed += unforked;
  stop = true;
  for (auto& loop : loops) loop.join();
  return reaped;
}

// Threads of the parent log in and out, or ask the login status (each call takes the
// registry's process-wide lock), again and again while children are forked with fork and
// with _Fork: each child's calls on the inherited context answer at once (not connected)
// instead of waiting for a lock a parent's thread held at the fork, and every other child of
// fork logs in with a context of its own.
TEST_F(CApiExitProgram, ForkedChildrenOfABusyParentAnswerAtOnce) {
  int16_t id = -1;
  ASSERT_EQ(rs_create_context(&id), 0);
  ASSERT_EQ(rs_login(id, "127.0.0.1", ctl.base), 0);
  struct Row {
    const char* name;
    std::function<void()> busy;
    int threads;
  };
  const Row rows[] = {
      {"logs in and out",
       [&] {
         rs_login(id, "127.0.0.1", ctl.base);
         rs_logout(id);
       },
       1},
      {"asks the login status",
       [&] {
         bool connected = false;
         rs_get_login_status(id, &connected);
       },
       2},
  };
  struct Way {
    const char* name;
    pid_t (*makeChild)();
    bool ownLogin;
  };
  const Way ways[] = {{"fork", &::fork, true}, {"_Fork", &::_Fork, false}};
  for (const Row& row : rows) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(row.name) + ", " + way.name);
      const Reaped reaped = forkWhileBusy(
          row.busy,
          [&](int i) {
            bool connected = true;
            if (rs_get_login_status(id, &connected) != LegacySocketDisconnect) return 21;
            if (rs_logout(id) != LegacySocketDisconnect) return 20;
            if (way.ownLogin && i % 2 == 1) {  // every other child logs in with a context of its own
              int16_t own = -1;
              if (rs_create_context(&own) != 0) return 22;
              // A login that waits for a held lock never returns (the deadline counts it); one
              // whose reply came late on a loaded machine is tried again.
              int login = -1;
              for (int attempt = 0; attempt < 5 && login != 0; ++attempt) login = rs_login(own, "127.0.0.1", ctl.base);
              if (login != 0) return 23;
            }
            return 0;
          },
          way.makeChild, row.threads);
      EXPECT_EQ(reaped.hung, 0);
      EXPECT_EQ(reaped.failed, 0);
    }
  }
  EXPECT_EQ(rs_destory_context(id), 0);
}

// A thread of the parent works on a service's own state (global waypoints, the offline
// track, callback slots, local kinematics), each under a lock of the service, while children
// are forked: each child's calls of those methods on its inherited copy answer at once (not
// connected, an empty list) instead of waiting for a lock that thread held at the fork.
TEST_F(CApiExitProgram, ForkedChildrenCallingLocalMethodsOfABusyServiceAnswerAtOnce) {
  kivo_robot_namespace::ServiceInterface service;
  const double joints[6] = {0, 0, 0, 0, 0, 0};
  wayPoint_S point{};
  const Reaped reaped = forkWhileBusy(
      [&] {
        wayPoint_S out{};
        service.robotServiceAddGlobalWayPoint(point);
        service.robotServiceClearGlobalWayPointVector();
        service.robotServiceOfflineTrackWaypointAppend(std::vector<wayPoint_S>{point});
        service.robotServiceRegisterRobotEventInfoCallback(nullptr, nullptr);
        service.robotServiceRobotFk(joints, 6, out);
      },
      [&](int) {
        std::vector<wayPoint_S> listed(1);
        wayPoint_S out{};
        if (service.robotServiceAddGlobalWayPoint(point) != LegacySocketDisconnect) return 30;
        service.robotServiceClearGlobalWayPointVector();
        service.robotServiceGetGlobalWayPointVector(listed);
        if (!listed.empty()) return 31;
        if (service.robotServiceOfflineTrackWaypointClear() != LegacySocketDisconnect) return 32;
        if (service.robotServiceRegisterRobotEventInfoCallback(nullptr, nullptr) != LegacySocketDisconnect) return 33;
        if (service.robotServiceRobotFk(joints, 6, out) != LegacySocketDisconnect) return 34;
        if (service.robotServiceTrackMove(TrackLines, false) != LegacySocketDisconnect) return 35;
        return 0;
      });
  EXPECT_EQ(reaped.hung, 0);
  EXPECT_EQ(reaped.failed, 0);
}

// A thread of the parent holds the stdio locks of standard output and standard error (as one
// blocked in a print to a full pipe does) while children are made with _Fork, which leaves
// the locks held in each child: each child's inherited service answers at once, also where
// the answer prints a line (a failed call's exception text on standard error, a refusal on
// standard output). Both streams go to /dev/null meanwhile.
TEST_F(CApiExitProgram, ForkedChildrenAnswerAtOnceWhereTheyPrintWhileTheParentHoldsTheStreams) {
  kivo_robot_namespace::ServiceInterface service;
  struct Call {
    const char* name;
    std::function<int()> call;
    int expected;
  };
  const Call calls[] = {
      {"a mapped exception's text",
       [&] {
         RobotState state{};
         return service.robotServiceGetRobotCurrentState(state);
       },
       LegacySocketDisconnect},
      {"no joint angles",
       [&] {
         wayPoint_S w{};
         return service.robotServiceGetCurrentWaypointInfo(w);
       },
       LegacyInternalVariableError},
      {"a blend radius out of range", [&] { return service.robotServiceSetGlobalBlendRadius(5.0f); }, 10018},
      {"a limit with its values", [&] { return service.robotServiceSetGlobalMoveEndMaxLineAcc(1e9); }, 10002},
      {"a missing track file",
       [&] { return service.robotServiceOfflineTrackWaypointAppend("/nonexistent/track.txt"); },
       LegacyParameterError},
      {"a call not offered",
       [&] {
         std::vector<int> results;
         return service.getDynIdentifyResultsService(results);
       },
       LegacyNotSupported},
  };
  constexpr int kCalls = sizeof calls / sizeof calls[0];
  std::fflush(nullptr);
  const int savedOut = ::dup(STDOUT_FILENO), savedErr = ::dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_TRUE(savedOut >= 0 && savedErr >= 0 && null >= 0);
  ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
  ::close(null);
  // Nothing of this thread prints while the holder holds the streams.
  std::mutex m;
  std::condition_variable cv;
  bool holding = false, done = false;
  std::thread holder([&] {
    ::flockfile(stdout);
    ::flockfile(stderr);
    std::unique_lock<std::mutex> g(m);
    holding = true;
    cv.notify_all();
    cv.wait_for(g, std::chrono::seconds(90), [&] { return done; });
    ::funlockfile(stderr);
    ::funlockfile(stdout);
  });
  bool held = false;
  {
    std::unique_lock<std::mutex> g(m);
    held = cv.wait_for(g, std::chrono::seconds(30), [&] { return holding; });
  }
  std::vector<pid_t> children;
  for (int i = 0; held && i < 24; ++i) {
    const pid_t pid = ::_Fork();
    if (pid == 0) {
      // Child i starts with call i % kCalls, so that each print is the first one in some children.
      for (int k = 0; k < kCalls; ++k) {
        const Call& c = calls[(i + k) % kCalls];
        if (c.call() != c.expected) ::_exit(40 + (i + k) % kCalls);
      }
      ::_exit(0);
    }
    if (pid > 0) children.push_back(pid);
  }
  const Reaped reaped = reapAll(children);
  {
    std::lock_guard<std::mutex> g(m);
    done = true;
  }
  cv.notify_all();
  holder.join();
  std::fflush(nullptr);
  ::dup2(savedOut, STDOUT_FILENO);
  ::dup2(savedErr, STDERR_FILENO);
  ::close(savedOut);
  ::close(savedErr);
  ASSERT_TRUE(held);
  EXPECT_EQ(children.size(), 24u);
  EXPECT_EQ(reaped.hung, 0);
  EXPECT_EQ(reaped.failed, 0);
}

// exit() from a callback thread ends the process with its status; remote calls from an
// atexit handler run on buffers that are still there.
TEST_F(CApiExitProgram, ExitInsideACallbackOrCallsFromAtexitEndWithTheirStatus) {
  const ExitRuns inCallback = runExitProgram("exit-in-callback", ctl.base, 4, 2, 3);
  EXPECT_EQ(inCallback.failed, 0) << inCallback.output;
  const ExitRuns atExit = runExitProgram("atexit-login", ctl.base, 4, 2);
  EXPECT_EQ(atExit.failed, 0) << atExit.output;
  // The same from a static destructor of a C++ program, which also logs there.
  const ExitRuns fromStatic =
      runExitProgram(ZARN_LEGACY_LOGIN_CREDENTIAL, ctl.base, 4, 2, 0, ZARN_EXIT_FROM_STATIC);
  EXPECT_EQ(fromStatic.failed, 0) << fromStatic.output;
}

}  // namespace
}  // namespace zarn::test::c_api_life_test
