// The recorder's cost at 500 Hz with 12 doubles per row (R1_actual_q and R1_actual_TCP_pose)
// while the simulated arm moves, against the same stream read in two other ways, in
// interleaved blocks on one client and one controller:
//   subscriber  a subscription that pops the same values and keeps them: the client's own
//               cost, which any reader pays;
//   direct      the tightest honest hand-made recorder: the same rows, formatted the same way,
//               written with one write() per row from the callback (the receive thread waits
//               for the disk);
//   recorder    RtdeRecorder to a file.
// CPU time is that of the client's receive thread "rtde" and the recorder's writer thread
// "rtde_recorder" (from /proc/self/task/*/schedstat), as a share of one core; the recorder's
// rows are checked against the messages the controller sent on its topic.
//
//   bench_recorder [seconds per block = 20] [rounds = 3] [directory = /tmp]

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clients/recorder_rows.h"
#include "simulated_controller/default_robot.h"
#include "simulated_controller/rtde_channel.h"
#include "simulated_controller/simulated_controller.h"
#include "zarn/kivo_sdk/rpc_client.h"
#include "zarn/kivo_sdk/rtde_client.h"
#include "zarn/kivo_sdk/rtde_recorder.h"

namespace {

using Clock = std::chrono::steady_clock;
using zarn::kivo_sdk::InputParser;
using zarn::kivo_sdk::RtdeClient;
using zarn::kivo_sdk::RtdeRecorder;

const std::vector<std::string> kNames = {"R1_actual_q", "R1_actual_TCP_pose"};
constexpr double kFrequency = 500.0;

// Messages the controller sent on every channel so far: a block's topic is the only one there is.
uint64_t framesSent(const zarn::sim::RtdeChannel& channel) {
  uint64_t total = 0;
  for (int id = 0; id < 100; ++id) total += channel.framesSent(id);
  return total;
}

// CPU nanoseconds of this process's threads named "rtde" or "rtde_recorder", by thread id.
std::map<long, long long> clientThreadsCpu() {
  std::map<long, long long> out;
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return out;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = std::string("/proc/self/task/") + e->d_name;
    std::string name;
    std::ifstream(task + "/comm") >> name;
    if (name != "rtde" && name != "rtde_recorder") continue;
    long long ns = 0;
    std::ifstream(task + "/schedstat") >> ns;
    out[std::atol(e->d_name)] = ns;
  }
  ::closedir(dir);
  return out;
}

long long cpuSince(const std::map<long, long long>& before) {
  long long total = 0;
  for (const auto& t : clientThreadsCpu()) {
    const auto it = before.find(t.first);
    total += t.second - (it == before.end() ? 0 : it->second);
  }
  return total;
}

struct Block {
  double seconds = 0;
  long long cpuNs = 0;
  uint64_t rows = 0, sent = 0, missed = 0;
};

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// One block of a reader that subscribes itself: `direct` writes each row to `path` at once.
Block subscriberBlock(RtdeClient& client, zarn::sim::RtdeChannel& channel, double seconds, bool direct,
                      const std::string& path) {
  // Shared with the callback, which may still run as the block ends.
  struct Reader {
    std::mutex mutex;
    int fd = -1;
    bool done = false;
    std::vector<double> q, pose;
    std::string row;
    uint64_t rows = 0;
    Clock::time_point first;
  };
  auto reader = std::make_shared<Reader>();
  if (direct) reader->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const uint64_t sent0 = framesSent(channel);
  const int topic = client.setTopic(false, kNames, kFrequency, -1);
  client.subscribe(topic, [reader, direct](InputParser& p) {
    const auto now = Clock::now();
    Reader& r = *reader;
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.done) return;
    r.q = p.popVectorDouble();
    r.pose = p.popVectorDouble();
    if (r.rows++ == 0) r.first = now;
    if (!direct) return;
    r.row.clear();
    zarn::rtde::appendNumber(r.row, std::chrono::duration<double>(now - r.first).count());
    for (const auto* v : {&r.q, &r.pose})
      for (double x : *v) {
        r.row += ',';
        zarn::rtde::appendNumber(r.row, x);
      }
    r.row += '\n';
    (void)!::write(r.fd, r.row.data(), r.row.size());
  });
  const auto before = clientThreadsCpu();
  const auto start = Clock::now();
  sleepFor(seconds);
  Block b;
  b.cpuNs = cpuSince(before);
  b.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  client.removeTopic(false, topic);
  b.sent = framesSent(channel) - sent0;
  std::lock_guard<std::mutex> lock(reader->mutex);
  reader->done = true;
  b.rows = reader->rows;
  if (reader->fd >= 0) ::close(reader->fd);
  return b;
}

Block recorderBlock(const std::shared_ptr<RtdeClient>& client, zarn::sim::RtdeChannel& channel, double seconds,
                    const std::string& path) {
  RtdeRecorder recorder(client);
  const uint64_t sent0 = framesSent(channel);
  const auto before = clientThreadsCpu();
  const auto start = Clock::now();
  if (recorder.start(kNames, kFrequency, path) != 0) {
    std::fprintf(stderr, "recorder: %s\n", recorder.getError().c_str());
    std::exit(1);
  }
  sleepFor(seconds);
  Block b;
  b.cpuNs = cpuSince(before);  // before the writer thread ends with the stop
  b.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  recorder.stop();
  b.sent = framesSent(channel) - sent0;
  b.rows = recorder.getRowsWritten();
  b.missed = recorder.getMessagesMissed();
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::string dir = argc > 3 ? argv[3] : "/tmp";
  if (seconds <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: %s [seconds per block] [rounds] [directory]\n", argv[0]);
    return 2;
  }

  zarn::sim::SimulatedController::Options options;
  options.recordRequests = false;
  zarn::sim::SimulatedController controller(options);
  zarn::sim::RtdeChannel channel;
  zarn::sim::serveDefaultRobot(controller, channel);

  // The arm moves all the time, so that the rows hold varied values.
  std::atomic<bool> moving{true};
  std::thread mover([&] {
    zarn::kivo_sdk::RpcClient rpc;
    rpc.setLogHandler([](int, const char*, int, const std::string&) {});
    if (rpc.connect("127.0.0.1", controller.rpcPort()) != 0 || rpc.login("zarn", "zarn") != 0) return;
    auto motion = rpc.getRobotInterface("robot1")->getMotionControl();
    const std::vector<double> a = {0.0, -0.26, 1.74, 0.43, 1.57, 0.0}, b = {0.6, 0.1, 1.2, 0.9, 1.2, 0.5};
    for (bool there = false; moving; there = !there) {
      motion->moveJoint(there ? a : b, 2.0, 1.0, 0.0, 0.0);
      while (moving && motion->getExecId() != -1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  auto client = std::make_shared<RtdeClient>();
  client->setLogHandler([](int, const char*, int, const std::string&) {});
  if (client->connect("127.0.0.1", channel.port()) != 0 || client->login("", "") != 0) return 1;

  const char* names[] = {"subscriber", "direct", "recorder"};
  std::map<std::string, Block> total;
  std::printf("%d rounds of three %.0f s blocks, %.0f Hz, %zu values (12 doubles per row)\n", rounds, seconds,
              kFrequency, kNames.size());
  for (int r = 0; r < rounds; ++r) {
    for (int v = 0; v < 3; ++v) {
      const int variant = (v + r) % 3;  // the order turns each round
      const std::string path = dir + "/bench_recorder_" + names[variant] + ".csv";
      const Block b = variant == 2 ? recorderBlock(client, channel, seconds, path)
                                   : subscriberBlock(*client, channel, seconds, variant == 1, path);
      Block& t = total[names[variant]];
      t.seconds += b.seconds;
      t.cpuNs += b.cpuNs;
      t.rows += b.rows;
      t.sent += b.sent;
      t.missed += b.missed;
      std::printf("  round %d %-10s %6.2f%% of a core, %llu rows of %llu messages sent\n", r + 1, names[variant],
                  b.cpuNs / 1e7 / b.seconds, static_cast<unsigned long long>(b.rows),
                  static_cast<unsigned long long>(b.sent));
      ::unlink(path.c_str());
    }
  }
  moving = false;
  mover.join();

  const auto share = [&](const char* n) { return total[n].cpuNs / 1e7 / total[n].seconds; };
  std::printf("\n%-10s %10s %12s %12s %10s\n", "reader", "% of core", "us/message", "rows/sent", "missed");
  for (const char* n : names) {
    const Block& t = total[n];
    std::printf("%-10s %9.2f%% %12.2f %12.5f %10llu\n", n, share(n), t.cpuNs / 1e3 / std::max<uint64_t>(t.rows, 1),
                t.sent ? static_cast<double>(t.rows) / t.sent : 0.0, static_cast<unsigned long long>(t.missed));
  }
  std::printf("\nrecorder / direct: %.2f; recorder's own share (recorder - subscriber): %.2f%% of a core\n",
              share("recorder") / share("direct"), share("recorder") - share("subscriber"));
  std::printf("recorder: %llu rows in %.1f s for %llu messages sent (%lld not rows)\n",
              static_cast<unsigned long long>(total["recorder"].rows), total["recorder"].seconds,
              static_cast<unsigned long long>(total["recorder"].sent),
              static_cast<long long>(total["recorder"].sent) - static_cast<long long>(total["recorder"].rows));
  return 0;
}
