// Offline track from lists and files, its startup into the path buffer, teach jogs, the
// servo stream and the move group wait, against the simulated controller.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "legacy/track_file.h"
#include "logged_in_fixture.h"
#include "zarn/legacy/rs_api.h"

namespace zarn::test::offline_track_test {
namespace {

// Prefix of the motion control methods the track code calls.
const std::string kMotion = "robot1.MotionControl.";

// A temporary text file removed at the end of the test.
struct TempFile {
  // mkstemp creates a uniquely named file. Its descriptor is closed, the file is reopened by path
  // to write the text, and the destructor deletes it.
  explicit TempFile(const std::string& text) {
    char name[] = "/tmp/zarn_track_XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    ::close(fd);
    path = name;
    std::ofstream(path) << text;
  }
  ~TempFile() { std::remove(path.c_str()); }
  std::string path;
};

// Each line's first value is its index k, so a loaded waypoint's first joint shows its line, for
// example 4499 for the last of 4500.
std::string lines(int n) {
  std::string text;
  for (int k = 0; k < n; ++k) text += std::to_string(k) + ",0.2,0.3,0.4,0.5,0.6\n";
  return text;
}

class OfflineTrack : public LoggedInTest {
 protected:
  // Standing answers for every path buffer call, used any number of times. The buffer reports
  // valid unless a test scripts otherwise.
  void answerBuffer() {
    for (const char* m : {"pathBufferAlloc", "pathBufferAppend", "pathBufferEval", "movePathBuffer", "pathBufferFree"})
      answer(kMotion + m, 0);
    answer(kMotion + "pathBufferValid", true);
  }
  size_t trackSize() {
    // The track is read under offlineTrackLock, the lock it is kept under.
    std::lock_guard<std::mutex> lock(impl().offlineTrackLock);
    return impl().offlineTrack.size();
  }
};

TEST_F(OfflineTrack, FileLoadsEveryLineAndStartupSendsBatchesOfTen) {
  answerBuffer();
  // A blank line, a CRLF line and a whitespace line precede the data. Only 1 + 24 = 25 lines hold
  // numbers, and blank ones are skipped.
  TempFile file("\n0.1,0.2,0.3,0.4,0.5,0.6\r\n  \n" + lines(24));
  ASSERT_EQ(service.robotServiceOfflineTrackWaypointAppend(file.path.c_str()), 0);
  ASSERT_EQ(trackSize(), 25u);

  // One scripted false comes before the standing true: the startup prints once, polls twice and
  // sleeps once between.
  sim().reply(kMotion + "pathBufferValid", false);
  const int before = sleeps;
  testing::internal::CaptureStdout();
  ASSERT_EQ(service.robotServiceOfflineTrackMoveStartup(false), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "pathBufferValid \n");
  const auto alloc = paramsOf(kMotion + "pathBufferAlloc");
  ASSERT_EQ(alloc.size(), 1u);
  // The buffer is allocated for the whole track of 25 waypoints.
  EXPECT_EQ(alloc[0], json({{"name", "rec"}, {"size", 25}, {"type", 2}}));
  const auto appends = paramsOf(kMotion + "pathBufferAppend");
  // 25 waypoints are sent in batches of ten: 10, 10, 5.
  ASSERT_EQ(appends.size(), 3u);
  EXPECT_EQ(appends[0]["waypoints"].size(), 10u);
  EXPECT_EQ(appends[2]["waypoints"].size(), 5u);
  EXPECT_EQ(appends[0]["waypoints"][0], json({0.1, 0.2, 0.3, 0.4, 0.5, 0.6}));
  EXPECT_EQ(paramsOf(kMotion + "pathBufferEval")[0], json({{"a", json::array()}, {"name", "rec"}, {"t", 0.005}, {"v", json::array()}}));
  EXPECT_EQ(countOf(kMotion + "pathBufferValid"), 2u);
  EXPECT_EQ(sleeps - before, 1);
  EXPECT_EQ(countOf(kMotion + "movePathBuffer"), 1u);

  // A second startup runs the same track again; the clear empties it.
  ASSERT_EQ(service.robotServiceOfflineTrackMoveStartup(false), 0);
  // Three more batches come from the unchanged track, six in all.
  EXPECT_EQ(countOf(kMotion + "pathBufferAppend"), 6u);
  ASSERT_EQ(service.robotServiceOfflineTrackWaypointClear(), 0);
  EXPECT_EQ(trackSize(), 0u);
  EXPECT_EQ(paramsOf(kMotion + "pathBufferFree")[0], json({{"name", "rec"}}));
}

TEST_F(OfflineTrack, LargeFileIsAppendedWhole) {
  TempFile file(lines(4500));
  ASSERT_EQ(service.robotServiceOfflineTrackWaypointAppend(file.path.c_str()), 0);
  EXPECT_EQ(trackSize(), 4500u);
  std::lock_guard<std::mutex> lock(impl().offlineTrackLock);
  EXPECT_EQ(impl().offlineTrack[4499].jointAngles[0], 4499.0);
}

TEST_F(OfflineTrack, DamagedOrMissingFilesAppendNothing) {
  // A space-separated line that loads, placed before bad lines so their line numbers shift.
  const std::string good = "0.1 0.2 0.3 0.4 0.5 0.6\n";
  const struct {
    const char* name;
    std::string text;
    int code;
    // The empty string matches any output, so those cases check only the code.
    const char* said;  // what standard output names
  } cases[] = {
      {"short line", lines(3) + "0.1,0.2\n" + lines(3), 10002, "line 4 "},
      {"not finite", lines(2) + "1,2,3,nan,5,6\n", 10002, "line 3 "},
      {"trailing garbage", good + "0.1 0.2 0.3 0.4 0.5 0.6 garbage here\n", 10002, "line 2 "},
      {"twelve numbers", "0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0 1.1 1.2\n", 10002, "line 1 "},
      {"lines run together", good + good + "0.1 0.2 0.3 0.4 0.5 0.60.7 0.8 0.9 1.0 1.1 1.2\n", 10002, "line 3 "},
      {"letter as separator", "\n0.1x0.2x0.3x0.4x0.5x0.6\n", 10002, "line 2 "},
      {"damaged last line without line feed", good + "0.1 0.2 0.3", 10002, "line 2 "},
      {"only blank lines", "\n \r\n\n", 10001, ""},
      {"empty", "", 10001, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.text);
    testing::internal::CaptureStdout();
    EXPECT_EQ(service.robotServiceOfflineTrackWaypointAppend(file.path.c_str()), c.code);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(c.said), std::string::npos);
    EXPECT_EQ(trackSize(), 0u);
  }
  testing::internal::CaptureStdout();
  // A missing path gives 10002 with its own message, and a null path also gives 10002.
  EXPECT_EQ(service.robotServiceOfflineTrackWaypointAppend("/nonexistent/zarn/track.txt"), 10002);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "sdk log: file not exist.\n");
  EXPECT_EQ(service.robotServiceOfflineTrackWaypointAppend(static_cast<const char*>(nullptr)), 10002);
}

// A temporary directory removed at the end of the test, with a FIFO that no one writes.
struct TempDir {
  TempDir() {
    // mkdtemp makes a unique directory holding a FIFO with mode 0600. The destructor removes the
    // FIFO first because rmdir needs an empty directory.
    char name[] = "/tmp/zarn_track_dir_XXXXXX";
    EXPECT_NE(mkdtemp(name), nullptr);
    path = name;
    fifo = path + "/fifo";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  }
  ~TempDir() {
    std::remove(fifo.c_str());
    ::rmdir(path.c_str());
  }
  std::string path, fifo;
};

TEST_F(OfflineTrack, FilesThatAreNotRegularAreRefusedAtOnce) {
  TempDir dir;
  // A FIFO, a directory and a device file each fail the regular file check.
  for (const std::string& name : {dir.fifo, dir.path, std::string("/dev/zero")}) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStdout();
    // A FIFO without a writer would block an open for reading: this returns at once.
    EXPECT_EQ(service.robotServiceOfflineTrackWaypointAppend(name.c_str()), 10002);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sdk log: offline track file is not a regular file.\n");
  }
  EXPECT_EQ(trackSize(), 0u);
}

TEST_F(OfflineTrack, FilesBeyondTheBoundsAreRefusedWhole) {
  // Beyond the size bound, checked before any byte is read: a sparse file of the size.
  TempFile large("");
  // truncate makes a sparse file one byte over the bound without writing any data.
  ASSERT_EQ(::truncate(large.path.c_str(), static_cast<off_t>(track_file::kMaxFileBytes) + 1), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(service.robotServiceOfflineTrackWaypointAppend(large.path.c_str()), 10002);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("larger than 16777216 bytes"), std::string::npos);
  // Exactly at the bound it is read (and here refused for its content, not its size).
  ASSERT_EQ(::truncate(large.path.c_str(), static_cast<off_t>(track_file::kMaxFileBytes)), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(service.robotServiceOfflineTrackWaypointAppend(large.path.c_str()), 10002);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("line 1 "), std::string::npos);

  // Beyond the waypoint bound; the C function gives its limits code for both bounds.
  std::string text;
  // Each "0 0 0 0 0 0\n" line is 12 bytes, so kMaxWaypoints + 1 lines are one waypoint over the
  // bound.
  text.reserve((track_file::kMaxWaypoints + 1) * 12);
  for (size_t k = 0; k <= track_file::kMaxWaypoints; ++k) text += "0 0 0 0 0 0\n";
  TempFile many(text);
  testing::internal::CaptureStdout();
  EXPECT_EQ(service.robotServiceOfflineTrackWaypointAppend(many.path.c_str()), 10002);
  int16_t id = -1;
  // The C interface needs a context, which is destroyed at the end with rs_destory_context.
  ASSERT_EQ(rs_create_context(&id), 0);
  EXPECT_EQ(rs_append_offline_track_file(id, many.path.c_str()), RS_OUT_OF_LIMITS);
  // The same sparse file, grown back past the size bound.
  ASSERT_EQ(::truncate(large.path.c_str(), static_cast<off_t>(track_file::kMaxFileBytes) + 1), 0);
  EXPECT_EQ(rs_append_offline_track_file(id, large.path.c_str()), RS_OUT_OF_LIMITS);
  EXPECT_EQ(rs_destory_context(id), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(trackSize(), 0u);

  // At the waypoint bound the whole file is appended.
  text.resize(track_file::kMaxWaypoints * 12);
  TempFile full(text);
  ASSERT_EQ(service.robotServiceOfflineTrackWaypointAppend(full.path.c_str()), 0);
  EXPECT_EQ(trackSize(), track_file::kMaxWaypoints);
}

TEST_F(OfflineTrack, RefusedStepStopsTheStartup) {
  answerBuffer();
  service.robotServiceOfflineTrackWaypointAppend(std::vector<wayPoint_S>(25, waypointAt(0, 0, 0)));
  sim().reply(kMotion + "pathBufferAppend", 0);
  // The second batch is refused, so there is no third append, no evaluation and no move.
  sim().reply(kMotion + "pathBufferAppend", 1);
  EXPECT_EQ(service.robotServiceOfflineTrackMoveStartup(false), 10001);
  EXPECT_EQ(countOf(kMotion + "pathBufferAppend"), 2u);
  EXPECT_EQ(countOf(kMotion + "pathBufferEval"), 0u);
  EXPECT_EQ(countOf(kMotion + "movePathBuffer"), 0u);

  // A refused allocation stops the startup before any append.
  sim().reply(kMotion + "pathBufferAlloc", -5);
  EXPECT_EQ(service.robotServiceOfflineTrackMoveStartup(false), 10001);
  EXPECT_EQ(countOf(kMotion + "pathBufferAppend"), 2u);

  sim().reply(kMotion + "movePathBuffer", 3);
  EXPECT_EQ(service.robotServiceOfflineTrackMoveStartup(false), 10001);

  // A controller error maps as every remote failure does, and the lock is released.
  sim().replyError(kMotion + "pathBufferEval", -32000, "busy");
  testing::internal::CaptureStderr();
  EXPECT_EQ(service.robotServiceOfflineTrackMoveStartup(false), 10008);
  testing::internal::GetCapturedStderr();
  // If the startup kept offlineTrackLock after the error, this clear would block.
  EXPECT_EQ(service.robotServiceOfflineTrackWaypointClear(), 0);
}

TEST_F(OfflineTrack, ValidityWaitIsBounded) {
  answerBuffer();
  // The buffer never becomes valid, and the limit of 5 bounds the polls.
  answer(kMotion + "pathBufferValid", false);
  impl().pathBufferValidPollLimit = 5;
  const int before = sleeps;
  testing::internal::CaptureStdout();
  EXPECT_EQ(service.robotServiceOfflineTrackMoveStartup(false), 10007);
  // One printed line per poll that sees the buffer not valid.
  EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 5 * std::string("pathBufferValid \n").size());
  EXPECT_EQ(countOf(kMotion + "pathBufferValid"), 5u);
  // Sleeps come only between polls: five polls, four sleeps.
  EXPECT_EQ(sleeps - before, 4);
  EXPECT_EQ(countOf(kMotion + "movePathBuffer"), 0u);
}

TEST_F(OfflineTrack, StopReportsTheStop) {
  answer("RuntimeMachine.getStatus", "Stopped");
  // With the runtime Stopped, the stopJoint result 7 is returned and the running flag cleared.
  sim().reply(kMotion + "stopJoint", 7);
  EXPECT_EQ(service.robotServiceOfflineTrackMoveStop(), 7);
  EXPECT_EQ(impl().offlineTrackRunning, 0);
}

TEST_F(OfflineTrack, TeachJogs) {
  answer(kMotion + "speedJoint", 0);
  answer(kMotion + "speedLine", 0);
  impl().globalJointMaxVelc[2] = 1.5;
  impl().endMaxAngleAcc = 2.5;
  impl().endMaxAngleVelc = 0.7;
  ASSERT_EQ(service.robotServiceTeachStart(TeachJoint3, false), 0);
  // Joint 3 in the negative direction (false) uses that joint's global maximum velocity negated,
  // -1.5. It also sends the end angle acceleration 2.5 and t 100.
  EXPECT_EQ(paramsOf(kMotion + "speedJoint").back(),
            json({{"a", 2.5}, {"qd", {0.0, 0.0, -1.5, 0.0, 0.0, 0.0}}, {"t", 100.0}}));
  EXPECT_EQ(impl().lastMoveKind, 0);

  ASSERT_EQ(service.robotServiceTeachStart(TeachRotateZ, true), 0);
  // Rotation about z in the positive direction puts the end angle velocity 0.7 in the sixth
  // component.
  EXPECT_EQ(paramsOf(kMotion + "speedLine").back()["xd"], json({0.0, 0.0, 0.0, 0.0, 0.0, 0.7}));

  // In the tool frame the direction turns with the TCP orientation: a half turn about x
  // sends a jog along z downwards.
  CoordCalibrateByJointAngleAndTool tool{};
  tool.frameKind = 1;
  service.robotServiceSetTeachCoordinateSystem(tool);
  sim().reply("robot1.RobotState.getTcpPose", json({0.4, 0.1, 0.5, M_PI, 0.0, 0.0}));
  impl().endMaxLineVelc = 0.25;
  ASSERT_EQ(service.robotServiceTeachStart(TeachMoveZ, true), 0);
  const json xd = paramsOf(kMotion + "speedLine").back()["xd"];
  // A z jog at 0.25 comes out as -0.25 along world z, with nothing along x.
  EXPECT_NEAR(xd[2].get<double>(), -0.25, 1e-9);
  EXPECT_NEAR(xd[0].get<double>(), 0.0, 1e-9);

  sim().reply(kMotion + "stopLine", 0);
  EXPECT_EQ(service.robotServiceTeachStop(), 0);
  // Stopping a jog sends stopLine with the global end line acceleration.
  EXPECT_EQ(paramsOf(kMotion + "stopLine").back(), json({{"acc", impl().endMaxLineAcc}, {"acc_rot", 0.0}}));
}

TEST_F(OfflineTrack, ServoStreamStopsAtFailureOrWhenTheModeIsLeft) {
  // A null array is refused with -1.
  EXPECT_EQ(service.robotServiceSetRobotPosData2Canbus(static_cast<double*>(nullptr)), -1);
  const std::vector<wayPoint_S> points(3, waypointAt(0, 0, 0));
  sim().reply(kMotion + "servoJoint", 0);
  // The second of three points fails with 4. Streaming stops and returns 4, so only two servoJoint
  // requests go out.
  sim().reply(kMotion + "servoJoint", 4);
  EXPECT_EQ(service.robotServiceSetRobotPosData2Canbus(points), 4);
  EXPECT_EQ(countOf(kMotion + "servoJoint"), 2u);

  // After leaving the mode, one point is sent, then the leave message is printed and 0 returned.
  service.robotServiceLeaveTcp2CanbusMode();
  sim().reply(kMotion + "servoJoint", 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(service.robotServiceSetRobotPosData2Canbus(points), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Leave Tcp2Canbus Mode!\n");
  EXPECT_EQ(countOf(kMotion + "servoJoint"), 3u);
}

TEST_F(OfflineTrack, MoveGroupWaitPollsThePointers) {
  sim().reply("RuntimeMachine.getAdvancePtr", 5);
  sim().reply("RuntimeMachine.getMainPtr", 2);
  // The main pointer reaches the advance pointer, 5, on its second reading, and the wait returns 0
  // after two sleeps.
  sim().reply("RuntimeMachine.getMainPtr", 5);
  const int before = sleeps;
  EXPECT_EQ(service.waitMoveGroupFinished(), 0);
  EXPECT_EQ(sleeps - before, 2);

  answer("RuntimeMachine.getAdvancePtr", 5);
  answer("RuntimeMachine.getMainPtr", 1);
  // When the pointers never meet, the limit of 3 ends the wait with 10007.
  impl().moveGroupPollLimit = 3;
  EXPECT_EQ(service.waitMoveGroupFinished(), 10007);
}

}  // namespace
}  // namespace zarn::test::offline_track_test
