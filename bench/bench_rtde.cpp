// RTDE receive path.
//
// 1. Decode and dispatch cost per data frame of a recipe of 50 doubles, through the frame
//    reader, the payload decoder, the subscription lookup and InputParser (Google Benchmark;
//    items_per_second is frames per second on one core).
// 2. End to end against the simulated controller at 500 Hz and 1 kHz: frames received
//    against frames sent (target: none lost), inter-arrival p50/p99/max and the receive
//    thread's CPU share (target: well under 5 % of a core at 1 kHz).
//
// Usage: bench_rtde [--seconds N] [--no-end-to-end] [benchmark flags]

#include <time.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "connector_rtde_tcp/connector_rtde_tcp.h"
#include "rpc/frame.h"
#include "simulated_controller/rtde_channel.h"
#include "zarn/kivo_sdk/rtde_client.h"

namespace {

using nlohmann::json;
using zarn::kivo_sdk::InputParser;
using Clock = std::chrono::steady_clock;

constexpr int kValues = 50;

std::vector<std::string> valueNames() {
  std::vector<std::string> names;
  for (int i = 0; i < kValues; ++i) names.push_back("bench_double_" + std::to_string(i));
  return names;
}

void BM_DecodeAndDispatch(benchmark::State& state) {
  auto connector = zarn::rtde::ConnectorRtdeTcp::create();
  connector->setLogHandler([](int, const char*, int, const std::string&) {});
  double sink = 0;
  connector->subscribe(5, [&sink](InputParser& p) {
    for (int i = 0; i < kValues; ++i) sink += p.popDouble();
  });

  // A batch of frames as they come off the socket, values varying like sensor data.
  constexpr int kBatch = 64;
  std::string stream;
  for (int f = 0; f < kBatch; ++f) {
    json message = json::array({5});
    for (int i = 0; i < kValues; ++i) message.push_back(0.001 * f + 0.37 * i + 1e-7);
    const auto cbor = json::to_cbor(message);
    const auto frame = zarn::writeFrame(reinterpret_cast<const char*>(cbor.data()), cbor.size(), 0);
    stream.append(frame.begin(), frame.end());
  }
  zarn::FrameParser parser(
      [&](char* p, unsigned long n, char) { return connector->handlePayload(p, n); }, 1u << 20);

  for (auto _ : state) {
    parser.parse(stream.data(), stream.size());
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
  connector->shutdown();
}
BENCHMARK(BM_DecodeAndDispatch);

// ---- end to end ----

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

struct Arrivals {
  std::vector<Clock::time_point> times;
  double cpuFirst = 0, cpuLast = 0;
  std::atomic<size_t> count{0};
};

void endToEnd(double frequency, double seconds) {
  Arrivals arrivals;  // outlives the client
  zarn::sim::RtdeChannel::Options options;
  const auto names = valueNames();
  for (size_t i = 0; i < names.size(); ++i) options.output[names[i]] = static_cast<int>(i);
  zarn::sim::RtdeChannel sim(options);
  sim.setValueSource([](const std::string&, double t) { return json(std::sin(t) * 0.5); });

  auto owner = std::make_unique<zarn::kivo_sdk::RtdeClient>();
  zarn::kivo_sdk::RtdeClient& client = *owner;
  std::mutex errorMutex;
  std::vector<std::string> errors;
  client.setLogHandler([&](int level, const char*, int, const std::string& text) {
    std::lock_guard<std::mutex> lock(errorMutex);
    if (level <= 1) errors.push_back(text);
  });
  if (client.connect("127.0.0.1", sim.port()) != 0 || client.login("", "") != 0) {
    std::printf("end to end at %.0f Hz: cannot connect\n", frequency);
    return;
  }

  arrivals.times.reserve(static_cast<size_t>(frequency * (seconds + 5)));
  double sink = 0;
  // Subscribed before the topic exists, so that the very first frame is counted.
  client.subscribe(0, [&](InputParser& p) {
    for (int i = 0; i < kValues; ++i) sink += p.popDouble();
    const double cpu = threadCpuSeconds();
    if (arrivals.times.empty()) arrivals.cpuFirst = cpu;
    arrivals.cpuLast = cpu;
    arrivals.times.push_back(Clock::now());
    ++arrivals.count;
  });
  if (client.setTopic(false, names, frequency, 0) != 0) {
    std::printf("end to end at %.0f Hz: setTopic failed\n", frequency);
    return;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  sim.setStreaming(false);
  // Frames already on their way still arrive: wait for them until the count of sent frames
  // has settled (a send may be under way as streaming stops), with a bound.
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  for (uint64_t settled = ~0ull; Clock::now() < deadline;) {
    const uint64_t sentNow = sim.framesSent(0);
    if (sentNow == settled && arrivals.count >= sentNow) break;
    settled = sentNow;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  client.removeTopic(false, 0);
  size_t errorCount;
  std::string firstError;
  {
    std::lock_guard<std::mutex> lock(errorMutex);
    errorCount = errors.size();
    if (!errors.empty()) firstError = " (first: " + errors.front() + ")";
  }
  owner.reset();  // joins the receive thread: no callback runs any more

  const uint64_t sent = sim.framesSent(0);
  const size_t received = arrivals.count;
  std::vector<double> gaps;
  for (size_t i = 1; i < arrivals.times.size(); ++i)
    gaps.push_back(std::chrono::duration<double, std::micro>(arrivals.times[i] - arrivals.times[i - 1]).count());
  std::sort(gaps.begin(), gaps.end());
  auto pct = [&](double q) { return gaps.empty() ? 0.0 : gaps[std::min(gaps.size() - 1, size_t(q * gaps.size()))]; };
  const double wall =
      arrivals.times.size() > 1 ? std::chrono::duration<double>(arrivals.times.back() - arrivals.times.front()).count()
                                : 0.0;
  const double cpuShare = wall > 0 ? (arrivals.cpuLast - arrivals.cpuFirst) / wall : 0.0;

  std::printf(
      "end to end at %5.0f Hz for %.1f s: sent %llu, received %zu, lost %lld; inter-arrival p50 %.0f us, p99 %.0f us, "
      "max %.0f us (period %.0f us); receive thread CPU %.2f %% of a core; error log lines %zu%s\n",
      frequency, seconds, static_cast<unsigned long long>(sent), received,
      static_cast<long long>(sent) - static_cast<long long>(received), pct(0.5), pct(0.99),
      gaps.empty() ? 0.0 : gaps.back(), 1e6 / frequency, 100.0 * cpuShare, errorCount, firstError.c_str());
  benchmark::DoNotOptimize(sink);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 5.0;
  bool endToEndRuns = true;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (!std::strcmp(argv[i], "--no-end-to-end")) {
      endToEndRuns = false;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (endToEndRuns) {
    for (double frequency : {500.0, 1000.0}) endToEnd(frequency, seconds);
  }
  return 0;
}
