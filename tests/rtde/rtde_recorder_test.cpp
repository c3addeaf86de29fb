// RtdeRecorder and the zarn_record program against the simulated controller: the file's
// columns, times and numbers, the rows of a joint move, refusals that leave no file, a slow
// or failing output, a lost connection, signals, and the program's command line.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "clients/recorder_rows.h"
#include "simulated_controller/default_robot.h"
#include "simulated_controller/motion_model.h"
#include "simulated_controller/rtde_channel.h"
#include "simulated_controller/simulated_controller.h"
#include "support/client_fixture.h"
#include "support/unanswered_listener.h"
#include "support/watchdog.h"
#include "zarn/kivo_sdk/rtde_recorder.h"

// Tests a CSV recorder of the real-time stream, both the library class and the zarn_record
// program, against a simulated controller. RecorderTest builds the controller, its real-time
// channel, the default moving robot, a connected and logged-in client and a temporary directory.
// Each test starts a recording, polls with `eventually` until rows appear or a state changes, and
// checks the file through readFile, csv and checkRecording. Program launches zarn_record with
// posix_spawn, sending its standard output and error to files, and runProgram waits for the exit
// and collects both. `environ` is passed to posix_spawn so the program inherits this process's
// environment.
extern char** environ;

namespace zarn::testing {
namespace {

using namespace std::chrono_literals;
using kivo_sdk::RtdeClient;
using kivo_sdk::RtdeRecorder;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using Rows = std::vector<std::vector<std::string>>;

// The header of a recording of R1_actual_q and R1_actual_TCP_pose: "time", then one column per
// list entry with its index as a suffix. The program tests expect it with no --values given, so it
// is what zarn_record records by default. Its first seven names are the header of a recording of
// R1_actual_q alone.
const std::vector<std::string> kDefaultColumns = {
    "time", "R1_actual_q_0", "R1_actual_q_1", "R1_actual_q_2", "R1_actual_q_3", "R1_actual_q_4", "R1_actual_q_5",
    "R1_actual_TCP_pose_0", "R1_actual_TCP_pose_1", "R1_actual_TCP_pose_2", "R1_actual_TCP_pose_3",
    "R1_actual_TCP_pose_4", "R1_actual_TCP_pose_5"};

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string,
// which rowsIn counts as no rows.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// True for any kind of entry that stat can reach, a directory included.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The file's lines cut at commas; every line must end with a line break.
Rows csv(const std::string& text) {
  Rows rows;
  // getline would still return a last line with no break, so this check is the only thing that
  // catches a row cut short at the end.
  EXPECT_TRUE(text.empty() || text.back() == '\n') << "a partial last line";
  std::stringstream in(text);
  // getline drops the '\n'. Fields are split at every comma, with no quote handling. For example,
  // "a,,b" gives "a", "" and "b", and a trailing comma gives an empty last field.
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    for (size_t from = 0;;) {
      const size_t comma = line.find(',', from);
      // With no comma left, substr takes the rest of the line as the last field.
      fields.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    rows.push_back(std::move(fields));
  }
  return rows;
}

// from_chars leaves `v` as it is when it cannot parse, so NaN marks a field that is not a number,
// for example an empty one.
double number(const std::string& field) {
  double v = std::numeric_limits<double>::quiet_NaN();
  std::from_chars(field.data(), field.data() + field.size(), v);
  return v;
}

// Checks what every recording shares: the header, whole rows of its width, times from 0 that
// increase, and numbers in their shortest exact form. Returns the rows after the header.
Rows checkRecording(const std::string& text, const std::vector<std::string>& columns) {
  Rows rows = csv(text);
  if (rows.empty()) {
    ADD_FAILURE() << "no header";
    return {};
  }
  // The header must match exactly, in order, before it is dropped from the rows returned.
  EXPECT_EQ(rows.front(), columns);
  rows.erase(rows.begin());
  // Starting below zero lets the first row's time of 0 pass the increasing check.
  double previous = -1.0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (row.size() != columns.size()) {
      ADD_FAILURE() << "row " << r << " has " << row.size() << " fields";
      break;
    }
    const double t = number(row[0]);
    // The first time must be the exact text "0", not just a number near it.
    if (r == 0) {
      EXPECT_EQ(row[0], "0");
    }
    // Written as a negated comparison so that a NaN time also fails.
    if (!(t > previous)) {
      ADD_FAILURE() << "time of row " << r << " is " << row[0] << " after " << previous;
      break;
    }
    previous = t;
    // Every field must round-trip: parsing it and printing it again must give the same text. For
    // example, "0.10" parses to 0.1 and prints as "0.1", so it fails. An empty field parses to NaN
    // and prints as "nan", so recordings with empty fields cannot pass this check.
    for (const auto& field : row) {
      std::string again;
      rtde::appendNumber(again, number(field));
      if (again != field) {
        ADD_FAILURE() << "row " << r << ": \"" << field << "\" is not the shortest form " << again;
        return rows;
      }
    }
  }
  return rows;
}

// A directory of its own, removed with what it holds.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/zarn-recorder-XXXXXX";
    // mkdtemp replaces the six X's in `name` in place, and the result is copied into path_.
    path_ = ::mkdtemp(name) ? name : "/tmp";
  }
  ~TempDir() { (void)std::system(("rm -rf '" + path_ + "'").c_str()); }
  // Joins with a slash; dir / "" gives the directory itself with a trailing slash, used for the "a
  // directory" refusal.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The controller the programs see: RPC with the moving arm and the real-time channel streaming
// it, on ephemeral ports.
class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A handler that drops every message keeps the client's log out of the test output.
    client->setLogHandler([](int, const char*, int, const std::string&) {});
    // A failed ASSERT in SetUp skips the test body, so every test starts with a logged-in client.
    ASSERT_EQ(client->connect("127.0.0.1", rtde.port()), 0);
    ASSERT_EQ(client->login("", ""), 0);
  }

  // Polls `condition` until it holds, at most `bound`.
  template <typename F>
  static bool eventually(F condition, std::chrono::milliseconds bound = 20s) {
    const auto end = Clock::now() + bound;
    // The condition is checked before the clock, so one that already holds returns true without
    // sleeping. It returns false only once `bound` has passed, polling every 5 ms.
    while (!condition()) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // Rows the file holds now (its whole lines after the header).
  static size_t rowsIn(const std::string& path) {
    const std::string text = readFile(path);
    // The header's line break is counted too, hence the minus one. For example, "h\nr1\nr2" has
    // two breaks and so one row: the unfinished "r2" is not counted. An empty or missing file
    // gives 0.
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    return lines ? lines - 1 : 0;
  }

  // Members are built in declaration order, so controller and rtde exist before serveDefaultRobot
  // wires the robot into them. The returned motion model is kept for the fixture's lifetime.
  sim::SimulatedController controller;
  sim::RtdeChannel rtde;
  std::shared_ptr<sim::MotionModel> motion = sim::serveDefaultRobot(controller, rtde);
  // Held in a shared_ptr because RtdeRecorder is built from one.
  std::shared_ptr<RtdeClient> client = std::make_shared<RtdeClient>();
  TempDir dir;
};

// ---- numbers and names ----

TEST(RecorderRows, NumbersReadBackBitForBit) {
  // The smallest subnormal double, whose shortest form is "5e-324".
  const double tiny = std::numeric_limits<double>::denorm_min();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"}, {-0.0, "-0"}, {1.0, "1"}, {0.25, "0.25"}, {0.1, "0.1"}, {-1.5e-7, "-1.5e-07"},
      {1.0 / 3.0, "0.3333333333333333"}, {M_PI, "3.141592653589793"}, {123456789.0, "123456789"},
      {1e300, "1e+300"}, {tiny, "5e-324"}, {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "inf"}, {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "nan"}, {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& c : cases) {
    std::string text;
    rtde::appendNumber(text, c.value);
    EXPECT_EQ(text, c.text);
    const double back = number(text);
    if (!std::isnan(c.value)) {
      // Bits are compared rather than values so that -0 must read back as -0, which == would take
      // for 0. NaN is left out because NaN never compares equal.
      EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0) << text;
    }
  }
}

TEST(RecorderRows, CloseNamesAndHeaderFields) {
  const std::map<std::string, int> offered = {{"R1_actual_q", 0},  {"R1_actual_qd", 1}, {"R1_target_q", 2},
                                              {"R1_robot_mode", 3}, {"R1_actual_TCP_pose", 4}};
  const struct {
    const char* name;
    std::vector<std::string> close;
  } cases[] = {
      {"R1_actual_qq", {"R1_actual_q", "R1_actual_qd"}},
      {"r1_actual_q", {"R1_actual_q", "R1_actual_qd"}},  // case only, then a slip
      {"R1_atcual_q", {"R1_actual_q", "R1_actual_qd"}},                 // swapped letters
      {"actual_TCP", {"R1_actual_TCP_pose"}},                          // a name holding it
      {"voltage", {}},
      {"", {}},
  };
  // The close names must come in the order listed, not just the same set.
  for (const auto& c : cases) EXPECT_EQ(rtde::closeNames(c.name, offered), c.close) << c.name;
  EXPECT_EQ(rtde::csvField("R1_actual_q_0"), "R1_actual_q_0");
  // A field holding a comma or quote is quoted, with each quote doubled: a,b"c becomes "a,b""c".
  EXPECT_EQ(rtde::csvField("a,b\"c"), "\"a,b\"\"c\"");
}

// ---- the library ----

TEST_F(RecorderTest, RefusalsLeaveNoFileAndNoTopic) {
  // An existing file that the refusals retried below must leave untouched.
  std::ofstream(dir / "kept.csv") << "earlier content\n";
  // A recorder whose client never connected, used only for the "not connected" case.
  RtdeRecorder loggedOut(std::make_shared<RtdeClient>());
  const struct {
    const char* what;
    RtdeRecorder* recorder;
    std::vector<std::string> names;
    double frequency;
    std::string path;
    std::string error;
  } cases[] = {
      {"not connected", &loggedOut, {"R1_actual_q"}, 500, dir / "a.csv", "not connected"},
      {"unknown value", nullptr, {"R1_actual_q", "R1_actual_qq"}, 500, dir / "a.csv",
       "offers no value \"R1_actual_qq\"; close ones: R1_actual_q, R1_actual_qd"},
      {"nothing close", nullptr, {"gripper"}, 500, dir / "a.csv", "offers no value \"gripper\" (it offers 17 values)"},
      {"named twice", nullptr, {"R1_actual_q", "R1_actual_q"}, 500, dir / "a.csv", "\"R1_actual_q\" is named twice"},
      {"no value", nullptr, {}, 500, dir / "a.csv", "no value to record"},
      {"zero frequency", nullptr, {"R1_actual_q"}, 0, dir / "a.csv", "positive number of messages per second, not 0"},
      {"negative frequency", nullptr, {"R1_actual_q"}, -5, dir / "a.csv", "not -5"},
      {"NaN frequency", nullptr, {"R1_actual_q"}, std::nan(""), dir / "a.csv", "not nan"},
      {"infinite frequency", nullptr, {"R1_actual_q"}, HUGE_VAL, dir / "a.csv", "not inf"},
      {"a text", nullptr, {"R1_actual_q", "R1_robot_mode"}, 500, dir / "a.csv",
       "\"R1_robot_mode\" cannot be recorded: it is not a number or a list of numbers"},
      {"a list of texts", nullptr, {"R1_joint_state"}, 500, dir / "a.csv", "\"R1_joint_state\" cannot be recorded"},
      {"an empty list", nullptr, {"R1_message"}, 500, dir / "a.csv", "\"R1_message\" cannot be recorded"},
      {"no such directory", nullptr, {"R1_actual_q"}, 500, dir / "none/a.csv",
       "cannot write " + (dir / "none/a.csv") + ": No such file or directory"},
      {"a directory", nullptr, {"R1_actual_q"}, 500, dir / "", "Is a directory"},
  };
  RtdeRecorder recorder(client);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases with a null recorder use the one on the logged-in client.
    RtdeRecorder& r = c.recorder ? *c.recorder : recorder;
    // Each refusal returns -1 and names its cause. It leaves no recording, no a.csv, and no output
    // topic registered on the client.
    EXPECT_EQ(r.start(c.names, c.frequency, c.path), -1);
    EXPECT_NE(r.getError().find(c.error), std::string::npos) << r.getError();
    EXPECT_FALSE(r.isRecording());
    EXPECT_FALSE(exists(dir / "a.csv"));
    EXPECT_TRUE(client->getRegisteredOutputRecipe().empty());
    // Refused for what it records, a start leaves an existing file as it was.
    if (c.path != dir / "a.csv") continue;
    EXPECT_EQ(r.start(c.names, c.frequency, dir / "kept.csv"), -1);
    // The refusal comes before the file is opened, since opening for writing would truncate it.
    EXPECT_EQ(readFile(dir / "kept.csv"), "earlier content\n");
  }
  EXPECT_EQ(recorder.stop(), -1);
  EXPECT_EQ(recorder.getError(), "not recording");
}

TEST_F(RecorderTest, RowsReachTheFileWithinASecondAndStopLeavesWholeLines) {
  RtdeRecorder recorder(client);
  const std::string path = dir / "arm.csv";
  // 500 messages per second of the joint positions and the tool pose, which gives the 13 columns
  // of kDefaultColumns.
  ASSERT_EQ(recorder.start({"R1_actual_q", "R1_actual_TCP_pose"}, 500, path), 0) << recorder.getError();
  EXPECT_TRUE(recorder.isRecording());
  EXPECT_EQ(recorder.getColumns(), kDefaultColumns);
  // A second start on the same recorder is refused while the first runs, and the first keeps
  // running.
  EXPECT_EQ(recorder.start({"R1_actual_q"}, 500, dir / "second.csv"), -1);
  EXPECT_EQ(recorder.getError(), "already recording");
  const auto topics = client->getRegisteredOutputRecipe();
  ASSERT_EQ(topics.size(), 1u);
  // The one registered topic's key is the channel on which the simulated controller counts the
  // frames it sent.
  const int channel = topics.begin()->first;
  // Rows are written as they come: the file grows while the recording runs.
  for (size_t seen = 0, k = 0; k < 3; ++k) {
    const auto since = Clock::now();
    ASSERT_TRUE(eventually([&] { return rowsIn(path) > seen; }, 10s));
    // eventually allows 10 s, but each growth must come within 1 s, so rows are not held back in a
    // large buffer.
    EXPECT_LT(Clock::now() - since, 1s);
    seen = rowsIn(path);
  }
  EXPECT_EQ(recorder.stop(), 0) << recorder.getError();
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_EQ(recorder.getError(), "");
  const Rows rows = checkRecording(readFile(path), kDefaultColumns);
  // The recorder's own count matches the file's lines, so nothing counted as written was lost.
  EXPECT_EQ(rows.size(), recorder.getRowsWritten());
  EXPECT_EQ(recorder.getMessagesMissed(), 0u);
  // Every message the controller sent is a row, but for those it sent as the stop went out.
  EXPECT_LE(rows.size(), rtde.framesSent(channel));
  // With the line before, the rows may trail the frames sent by at most 10: those still in flight
  // as the stop went out.
  EXPECT_GE(rows.size() + 10, rtde.framesSent(channel));
  ASSERT_FALSE(rows.empty());
  // Exact equality holds because the time is printed in its shortest exact form, which parses back
  // to the same double.
  EXPECT_EQ(number(rows.back()[0]), recorder.getSeconds());
  EXPECT_GT(recorder.getLargestGap(), 0.0);
  EXPECT_TRUE(client->getRegisteredOutputRecipe().empty());  // the topic went with the stop
  // After a stop, a second stop is refused.
  EXPECT_EQ(recorder.stop(), -1);
  // The recorder records again, into a new file.
  ASSERT_EQ(recorder.start({"R1_actual_qd"}, 100, dir / "again.csv"), 0) << recorder.getError();
  // The same recorder takes a new start with other names, frequency and file.
  ASSERT_TRUE(eventually([&] { return recorder.getRowsWritten() > 2; }));
  EXPECT_EQ(recorder.stop(), 0);
  checkRecording(readFile(dir / "again.csv"),
                 {"time", "R1_actual_qd_0", "R1_actual_qd_1", "R1_actual_qd_2", "R1_actual_qd_3", "R1_actual_qd_4",
                  "R1_actual_qd_5"});
}

TEST_F(RecorderTest, ColumnsComeFromTheFirstMessage) {
  // Values set before the start, so the first message already carries a three-entry current and an
  // integer.
  rtde.setValue("R1_actual_current", json::array({1.5, -2.0, 3.0}));
  rtde.setValue("R1_standard_digital_input_bits", 7);
  RtdeRecorder recorder(client);
  const std::string path = dir / "kinds.csv";
  ASSERT_EQ(recorder.start({"R1_standard_digital_input_bits", "R1_actual_current"}, 200, path), 0)
      << recorder.getError();
  ASSERT_TRUE(eventually([&] { return rowsIn(path) >= 3; }));
  // The columns were fixed by the first message: three current columns, whatever later messages
  // carry.
  rtde.setValue("R1_actual_current", json::array({4.0}));  // shorter: filled with empty fields
  // The row ends with the bits value, then 4 and two empty fields for the missing entries.
  ASSERT_TRUE(eventually([&] { return readFile(path).find(",4,,\n") != std::string::npos; }));
  rtde.setValue("R1_actual_current", json::array({5.0, 6.0, 7.0, 8.0}));  // longer: cut
  ASSERT_TRUE(eventually([&] { return readFile(path).find(",5,6,7\n") != std::string::npos; }));
  rtde.setValue("R1_standard_digital_input_bits", "text");  // no longer a number
  // The column stays, and a value that is no longer a number prints as "nan".
  ASSERT_TRUE(eventually([&] { return readFile(path).find(",nan,5,6,7\n") != std::string::npos; }));
  ASSERT_EQ(recorder.stop(), 0);
  const std::vector<std::string> columns = {"time", "R1_standard_digital_input_bits", "R1_actual_current_0",
                                            "R1_actual_current_1", "R1_actual_current_2"};
  // Read with csv alone, since the empty fields of the shorter list would fail checkRecording's
  // round trip.
  const Rows rows = csv(readFile(path));
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0], columns);
  // After the time come the bits value and the current's three entries, -2.0 printed as "-2".
  EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 1, rows[1].end()),
            (std::vector<std::string>{"7", "1.5", "-2", "3"}));
  for (const auto& row : rows) EXPECT_EQ(row.size(), columns.size());
}

TEST_F(RecorderTest, DescribeOutputsTellsEachKind) {
  RtdeRecorder recorder(client);
  const auto kinds = recorder.describeOutputs();
  // One description per output map the client knows.
  EXPECT_EQ(kinds.size(), client->getOutputMaps().size());
  const std::map<std::string, std::string> expected = {
      {"R1_actual_q", "list of 6 numbers"}, {"R1_actual_TCP_pose", "list of 6 numbers"},
      {"R1_robot_mode", "not recordable"},  {"R1_joint_state", "not recordable"},
      {"R1_message", "not recordable"}};
  // A missing name shows as "(none)", so the failure message tells a missing entry from a wrong
  // one.
  for (const auto& e : expected) EXPECT_EQ(kinds.count(e.first) ? kinds.at(e.first) : "(none)", e.second) << e.first;
  // Describing the outputs registers no topic.
  EXPECT_TRUE(client->getRegisteredOutputRecipe().empty());
}

TEST_F(RecorderTest, AFullOutputEndsTheRecordingWithItsCause) {
  RtdeRecorder recorder(client);
  // /dev/full opens for writing, but every write fails with "No space left on device", so the
  // start succeeds and the recording then ends by itself.
  ASSERT_EQ(recorder.start({"R1_actual_q"}, 500, "/dev/full"), 0) << recorder.getError();
  ASSERT_TRUE(eventually([&] { return !recorder.isRecording(); }));
  EXPECT_EQ(recorder.getError(), "cannot write /dev/full: No space left on device");
  // No row counts as written, since no write succeeded.
  EXPECT_EQ(recorder.getRowsWritten(), 0u);
  // Once the recording has ended on its own, stop is refused, and the topic is gone without it.
  EXPECT_EQ(recorder.stop(), -1);
  EXPECT_TRUE(client->getRegisteredOutputRecipe().empty());
}

TEST_F(RecorderTest, ALostConnectionKeepsTheRowsBeforeIt) {
  RtdeRecorder recorder(client);
  const std::string path = dir / "lost.csv";
  ASSERT_EQ(recorder.start({"R1_actual_q"}, 500, path), 0) << recorder.getError();
  ASSERT_TRUE(eventually([&] { return recorder.getRowsWritten() >= 50; }));
  // The simulated controller drops the connection while rows are flowing.
  rtde.closeConnections();
  ASSERT_TRUE(eventually([&] { return !recorder.isRecording(); }));
  EXPECT_EQ(recorder.getError(), "the connection to the controller ended");
  EXPECT_EQ(recorder.stop(), -1);
  // A recording of R1_actual_q alone: the time and six joint columns.
  const Rows rows = checkRecording(readFile(path), {kDefaultColumns.begin(), kDefaultColumns.begin() + 7});
  EXPECT_EQ(rows.size(), recorder.getRowsWritten());
  EXPECT_GE(rows.size(), 50u);
}

// An output that stops taking bytes (a pipe whose reader pauses): the stream goes on, the rows
// that do not fit wait or count as missed, and the file holds whole lines only.
TEST_F(RecorderTest, ASlowOutputShowsAsMissedMessagesNotAsAStalledStream) {
  struct Limit {
    // Sets the buffer limit to 16 KiB for this test and keeps the old value. The destructor
    // restores it even when an ASSERT returns early.
    size_t saved = rtde::recorderBufferLimit().exchange(16 * 1024);
    ~Limit() { rtde::recorderBufferLimit() = saved; }
  } limit;
  const std::string fifo = dir / "slow";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening the read end first and without blocking gives the FIFO a reader, so the recorder's
  // open for writing does not wait for one.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const auto drain = [&] {
    std::string out;
    char buffer[65536];
    // Reads until read returns 0 or -1. With O_NONBLOCK an empty pipe gives -1 at once instead of
    // waiting.
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    return out;
  };
  RtdeRecorder recorder(client);
  ASSERT_EQ(recorder.start({"R1_actual_q", "R1_actual_TCP_pose"}, 500, fifo), 0) << recorder.getError();
  // The pipe fills (64 KiB) and then the buffer (16 KiB): messages go on arriving and count.
  ASSERT_TRUE(eventually([&] { return recorder.getMessagesMissed() >= 200; }));
  // Missed messages are counted, not treated as a failure: the recording goes on.
  EXPECT_TRUE(recorder.isRecording());
  std::string text = drain();  // the reader goes on: rows flow again
  const uint64_t missed = recorder.getMessagesMissed();
  const uint64_t written = recorder.getRowsWritten();
  // Drains on every poll, so the pipe never fills while 500 more rows are written.
  ASSERT_TRUE(eventually([&] {
    text += drain();
    return recorder.getRowsWritten() >= written + 500;
  }));
  const uint64_t flowing = recorder.getMessagesMissed();
  // The count of missed messages may still grow while the backlog drains, but it never goes down.
  EXPECT_GE(flowing, missed);
  ASSERT_TRUE(eventually([&] {
    text += drain();
    return recorder.getRowsWritten() >= written + 1000;
  }));
  // Over the next 500 rows, a reader that keeps up leaves the count unchanged.
  EXPECT_EQ(recorder.getMessagesMissed(), flowing);  // a reader that keeps up: none missed
  // A reader that stops for good: once the pipe and the buffer are full again, stop gives the
  // rest up after its bound, at a line's end.
  ASSERT_TRUE(eventually([&] { return recorder.getMessagesMissed() >= flowing + 50; }));
  const auto since = Clock::now();
  // The stop returns -1 because rows were left unwritten, and it must give up within its bound
  // rather than wait for the reader.
  EXPECT_EQ(recorder.stop(), -1);
  EXPECT_LT(Clock::now() - since, 10s);
  EXPECT_NE(recorder.getError().find("took no bytes for 2 s at the stop"), std::string::npos) << recorder.getError();
  // What the stop wrote before it gave up is read too, so the file's text is whole.
  text += drain();
  ::close(reader);
  const Rows rows = csv(text);
  // Every row counted as written reached the pipe, and no part of an unwritten row did: each line
  // has the full width.
  EXPECT_EQ(rows.size() - 1, recorder.getRowsWritten());
  for (const auto& row : rows) ASSERT_EQ(row.size(), kDefaultColumns.size());
}

TEST(ClientFork, RecorderIsInertInAChild) {
  sim::SimulatedController controller;
  sim::RtdeChannel rtde;
  sim::serveDefaultRobot(controller, rtde);
  auto client = std::make_shared<RtdeClient>();
  client->setLogHandler([](int, const char*, int, const std::string&) {});
  ASSERT_EQ(client->connect("127.0.0.1", rtde.port()), 0);
  ASSERT_EQ(client->login("", ""), 0);
  TempDir dir;
  auto recorder = std::make_unique<RtdeRecorder>(client);
  ASSERT_EQ(recorder->start({"R1_actual_q"}, 500, dir / "parent.csv"), 0);
  // The child gets a copy of the recorder object but only the calling thread, so none of its
  // threads run there.
  const pid_t child = ::fork();
  if (child == 0) {
    // In the child, every call must refuse: nothing records, nothing stops, nothing starts, and no
    // rows count.
    const bool inert = !recorder->isRecording() && recorder->stop() == -1 &&
                       recorder->start({"R1_actual_q"}, 500, dir / "child.csv") == -1 && recorder->getRowsWritten() == 0;
    recorder.reset();  // leaves the parent's writer and file alone
    ::_exit(inert ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child reports through its exit code that every check held.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(exists(dir / "child.csv"));
  const uint64_t before = recorder->getRowsWritten();
  const auto end = Clock::now() + 20s;
  while (recorder->getRowsWritten() <= before + 20 && Clock::now() < end) std::this_thread::sleep_for(5ms);
  // The parent's recording must go on after the fork, adding more than 20 rows within 20 s.
  EXPECT_GT(recorder->getRowsWritten(), before + 20);  // the parent's recording goes on
  EXPECT_EQ(recorder->stop(), 0);
  checkRecording(readFile(dir / "parent.csv"), {kDefaultColumns.begin(), kDefaultColumns.begin() + 7});
}

// ---- the program ----

// zarn_record run as a user runs it: its standard output and error go to files.
class Program {
 public:
  // zarn_record with `args`; with `command` true, `args` are a whole command line instead.
  Program(const std::vector<std::string>& args, const std::string& out, const std::string& err, bool command = false) {
    std::vector<std::string> all;
    // Unless `command` is set, the program's path is argv[0], followed by `args`.
    if (!command) all.push_back(ZARN_RECORD);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in `all`, which outlives the spawn. The const_cast fits
    // posix_spawn's char* const argv.
    for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 of the child are opened on the two files, truncated.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The test program's own blocked signals are not the program's.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // An empty mask, applied through POSIX_SPAWN_SETSIGMASK, lets SIGINT and SIGTERM reach the
    // program even if the test blocks them.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    // posix_spawn takes the path as given, without a PATH search, and sets pid_.
    EXPECT_EQ(::posix_spawn(&pid_, all[0].c_str(), &actions, &attr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  ~Program() {
    // Only a started program that was never reaped is killed and reaped here.
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void signal(int sig) const { ::kill(pid_, sig); }
  // The exit status once it ended within `bound`.
  std::optional<int> wait(std::chrono::milliseconds bound = 60s) {
    const auto end = Clock::now() + bound;
    // Once reaped, the status is kept and returned again without another waitpid.
    while (!status_ && Clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // A normal exit gives its code, and a signal gives 128 plus its number. For example,
        // SIGKILL (9) gives 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      std::this_thread::sleep_for(5ms);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs the program to its end; its exit status, standard output and error.
struct ProgramRun {
  // Stays -1 when the program did not end within wait's 60 s bound.
  int status = -1;
  std::string out, err;
};
ProgramRun runProgram(const TempDir& dir, const std::vector<std::string>& args, bool command = false) {
  // stdout and stderr in the temporary directory are truncated on each run.
  Program program(args, dir / "stdout", dir / "stderr", command);
  ProgramRun r;
  r.status = program.wait().value_or(-1);
  r.out = readFile(dir / "stdout");
  r.err = readFile(dir / "stderr");
  return r;
}

class RecordProgramTest : public RecorderTest {
 protected:
  // The host and port of the simulated controller's real-time channel.
  std::vector<std::string> at() const { return {"--host", "127.0.0.1", "--port", std::to_string(rtde.port())}; }
  template <typename... More>
  std::vector<std::string> at(More... more) const {
    auto args = at();
    // Extra arguments must be C strings; a std::string such as a path is pushed afterwards.
    for (const char* m : {more...}) args.push_back(m);
    return args;
  }
};

TEST_F(RecordProgramTest, RecordsAJointMoveForItsDuration) {
  auto rpc = test::connectAndLogin(controller);
  auto robot = rpc->getRobotInterface("robot1");
  // The joint targets before the move, which the first recorded row must show.
  const std::vector<double> from = robot->getRobotState()->getJointTargetPositions();
  std::vector<double> to = from;
  to[0] += 0.3;
  const std::string path = dir / "move.csv";
  auto args = at("--duration", "2.5", "--output");
  args.push_back(path);
  Program program(args, dir / "stdout", dir / "stderr");
  // Waits for 25 rows before moving, so the recording starts at rest.
  ASSERT_TRUE(eventually([&] { return rowsIn(path) >= 25; })) << readFile(dir / "stderr");
  ASSERT_EQ(robot->getMotionControl()->moveJoint(to, 0.0, 1.0, 0.0, 0.0), 0);  // 0.3 s
  ASSERT_EQ(program.wait(), 0) << readFile(dir / "stderr");
  EXPECT_EQ(robot->getRobotState()->getJointTargetPositions(), to);  // the move ended within the recording
  const Rows rows = checkRecording(readFile(path), kDefaultColumns);
  ASSERT_GE(rows.size(), 2u);
  // With no --frequency given, 2.5 s at 500 rows per second is 1250 rows, allowed to differ by 5%
  // (62.5 rows).
  EXPECT_NEAR(static_cast<double>(rows.size()), 2.5 * 500, 2.5 * 500 * 0.05);
  EXPECT_NEAR(number(rows.back()[0]), 2.5, 0.1);
  // Column 1 is joint 0, which starts at `from` and ends 0.3 later.
  EXPECT_NEAR(number(rows.front()[1]), from[0], 1e-4);
  EXPECT_NEAR(number(rows.back()[1]), to[0], 1e-4);
  // Joint 0 only moves one way, so each row may fall below the one before only by rounding (1e-9).
  for (size_t r = 1; r < rows.size(); ++r) ASSERT_GE(number(rows[r][1]), number(rows[r - 1][1]) - 1e-9) << r;
  // Not a terminal: only the closing summary on standard error.
  const std::string summary = readFile(dir / "stderr");
  EXPECT_NE(summary.find("zarn_record: " + std::to_string(rows.size()) + " rows in "), std::string::npos) << summary;
  EXPECT_NE(summary.find("rows/s on average), largest gap "), std::string::npos) << summary;
  // Exactly one line on standard error: the summary, with no progress lines.
  EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 1) << summary;
}

TEST_F(RecordProgramTest, SigintAndSigtermEndTheRecordingWithWholeLines) {
  // Both signals must end the program with status 0 and whole lines.
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    const std::string path = dir / ("signal" + std::to_string(sig) + ".csv");
    auto args = at("--output");
    args.push_back(path);
    Program program(args, dir / "stdout", dir / "stderr");
    // At least 100 rows are on disk before the signal, so the row count below is meaningful.
    ASSERT_TRUE(eventually([&] { return rowsIn(path) >= 100; })) << readFile(dir / "stderr");
    program.signal(sig);
    ASSERT_EQ(program.wait(), 0) << readFile(dir / "stderr");
    const Rows rows = checkRecording(readFile(path), kDefaultColumns);
    EXPECT_GE(rows.size(), 100u);
    // The summary must report the rows actually in the file.
    EXPECT_NE(readFile(dir / "stderr").find(std::to_string(rows.size()) + " rows in"), std::string::npos);
  }
}

TEST_F(RecordProgramTest, ALostConnectionExitsWithItsCauseAndKeepsTheRows) {
  const std::string path = dir / "lost.csv";
  auto args = at("--output");
  args.push_back(path);
  Program program(args, dir / "stdout", dir / "stderr");
  ASSERT_TRUE(eventually([&] { return rowsIn(path) >= 50; }));
  rtde.closeConnections();
  // A lost connection exits with 1.
  ASSERT_EQ(program.wait(), 1);
  const std::string err = readFile(dir / "stderr");
  EXPECT_NE(err.find("the connection to the controller at 127.0.0.1:" + std::to_string(rtde.port()) + " ended (closed by the controller)"),
            std::string::npos)
      << err;
  const Rows rows = checkRecording(readFile(path), kDefaultColumns);
  // The summary names the file and the number of rows it holds.
  EXPECT_NE(err.find("the " + std::to_string(rows.size()) + " rows before it are in " + path), std::string::npos) << err;
}

TEST_F(RecordProgramTest, FailuresNameTheirCauseAndLeaveNoFile) {
  const std::string path = dir / "never.csv";
  const std::string port = std::to_string(rtde.port());
  // A loopback port with nothing listening, which gives "Connection refused".
  const std::string closed = std::to_string(test::closedLoopbackPort());
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {"unknown value", {"--port", port, "--values", "R1_actual_q,R1_actaul_q", "--output", path}, 1,
       "offers no value \"R1_actaul_q\"; close ones: R1_actual_q"},
      {"a text value", {"--port", port, "--values", "R1_robot_mode", "--output", path}, 1,
       "\"R1_robot_mode\" cannot be recorded"},
      {"unreachable controller", {"--port", closed, "--output", path}, 1,
       "cannot connect to the controller at 127.0.0.1:" + closed + ": Connection refused"},
      {"host name", {"--port", port, "--output", path, "--host", "localhost"}, 1, "cannot connect to localhost:" + port},
      {"unwritable output", {"--port", port, "--output", dir / "none/x.csv"}, 1,
       "cannot write " + (dir / "none/x.csv") + ": No such file or directory"},
      {"zero frequency", {"--port", port, "--frequency", "0", "--output", path}, 2,
       "--frequency takes a positive number of rows per second, not \"0\""},
      {"text frequency", {"--port", port, "--frequency", "fast", "--output", path}, 2, "not \"fast\""},
      {"negative frequency", {"--port", port, "--frequency=-500", "--output", path}, 2, "not \"-500\""},
      {"NaN frequency", {"--port", port, "--frequency", "nan", "--output", path}, 2, "not \"nan\""},
      {"infinite duration", {"--port", port, "--duration", "inf", "--output", path}, 2,
       "--duration takes a positive number of seconds, not \"inf\""},
      {"empty name", {"--port", port, "--values", "R1_actual_q,,R1_actual_qd", "--output", path}, 2,
       "--values takes names separated by commas"},
      {"bad port", {"--port", "70000", "--output", path}, 2, "--port takes a port number from 0 to 65535, not \"70000\""},
      {"no port", {"--output", path}, 2, "--port is missing"},
      {"unknown option", {"--port", port, "--rate", "5", "--output", path}, 2, "unknown option --rate"},
      {"missing value", {"--port", port, "--output"}, 2, "missing value for --output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case's arguments follow --host 127.0.0.1. In these cases, a failure at run time exits
    // with 1 and a bad command line with 2.
    std::vector<std::string> args = {"--host", "127.0.0.1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun r = runProgram(dir, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Failures write nothing to standard output, and no file is made.
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(exists(path));
  }
}

TEST_F(RecordProgramTest, StandardOutputHelpAndList) {
  const ProgramRun help = runProgram(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"usage:", "--host", "--port", "--values", "--frequency", "--duration", "--output", "--list"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;

  const ProgramRun list = runProgram(dir, at("--list"));
  EXPECT_EQ(list.status, 0) << list.err;
  // The names are padded to one column width before their kind.
  EXPECT_NE(list.out.find("R1_actual_q                      list of 6 numbers\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("R1_robot_mode                    not recordable\n"), std::string::npos) << list.out;

  // To standard output (the default), read by a reader that closes it after three lines: the
  // program ends, telling why.
  const ProgramRun piped = runProgram(dir,
                        {"/bin/sh", "-c",
                         std::string(ZARN_RECORD) + " --host 127.0.0.1 --port " + std::to_string(rtde.port()) +
                             " | head -n 3"},
                        true);
  // A shell pipeline's status is that of its last command, head.
  EXPECT_EQ(piped.status, 0) << piped.err;
  const Rows rows = csv(piped.out);
  // head passed on three lines: the header and two rows.
  ASSERT_EQ(rows.size(), 3u) << piped.out;
  EXPECT_EQ(rows[0], kDefaultColumns);
  EXPECT_EQ(rows[2].size(), kDefaultColumns.size());
  // The program notices that its standard output was closed and names that as its reason for
  // ending.
  EXPECT_NE(piped.err.find("zarn_record: the reader of the standard output closed it"), std::string::npos) << piped.err;
}

}  // namespace
}  // namespace zarn::testing
