// A no-op subscriber on a real-time topic, measured by the CPU time its receive thread spends:
// the C++ side of bench_python_callback.py, which measures a no-op Python callback the same way.
//
//   bench_cpp_subscriber host rtde_port [seconds=2] [frequency=1000]
// Prints "<receive-thread CPU in microseconds per message> <messages received>".

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "zarn/kivo_sdk/rtde_client.h"

namespace {

// CPU time in nanoseconds that thread `tid` of this process has run so far.
long long threadCpuNs(long tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  long long ns = 0;
  in >> ns;
  return ns;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s host rtde_port [seconds] [frequency]\n", argv[0]);
    return 2;
  }
  const double seconds = argc > 3 ? std::atof(argv[3]) : 2.0;
  const double frequency = argc > 4 ? std::atof(argv[4]) : 1000.0;
  zarn::kivo_sdk::RtdeClient rtde;
  rtde.setLogHandler([](int, const char*, int, const std::string&) {});
  if (rtde.connect(argv[1], std::atoi(argv[2])) != 0 || rtde.login("", "") != 0) return 1;
  const int channel = rtde.setTopic(false, {"R1_actual_q"}, frequency, 0);
  if (channel < 0) return 1;
  std::atomic<long> tid{0};
  std::atomic<long> messages{0};
  rtde.subscribe(channel, [&](zarn::kivo_sdk::InputParser&) {
    if (tid.load(std::memory_order_relaxed) == 0) tid.store(static_cast<long>(::syscall(SYS_gettid)));
    messages.fetch_add(1, std::memory_order_relaxed);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (messages.load() < 100 && std::chrono::steady_clock::now() < deadline) {  // warm-up
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (messages.load() < 100) return 1;
  const long long cpu0 = threadCpuNs(tid.load());
  const long count0 = messages.load();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const long long cpu1 = threadCpuNs(tid.load());
  const long count = messages.load() - count0;
  std::printf("%.3f %ld\n", (cpu1 - cpu0) / 1e3 / (count ? count : 1), count);
  rtde.subscribe(channel, nullptr);
  rtde.disconnect();
  return 0;
}
