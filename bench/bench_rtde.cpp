// RTDE receive path.
//
// 1. Decode and dispatch cost per data frame of a recipe of 50 doubles, through the frame
//    reader, the payload reader, the subscription lookup and InputParser (Google Benchmark;
//    items_per_second is frames per second on one core).
// 2. The same frames through the library's path and through a reference path that decodes
//    each payload into a JSON document first (decodePayload, a parser state per frame, a
//    lock for the lookup and one for the count), timed in interleaved blocks: frames/s of
//    each and their ratio (target: at least 2 million frames/s), with heap allocations
//    (counting allocator) and mutex locks per frame in the steady state (targets: 0 and 1);
//    and the library's time against a direct walk of the same bytes by hand, the floor of
//    the work (target: at most 1.5 times).
// 3. End to end against the simulated controller at 500 Hz and 1 kHz: frames received
//    against frames sent (target: none lost), inter-arrival p50/p99/max and the receive
//    thread's CPU share (target: well under 5 % of a core at 1 kHz).
//
// Usage: bench_rtde [--seconds N] [--no-end-to-end] [benchmark flags]

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // the counting allocator pairs malloc and free

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "connector_rtde_tcp/connector_rtde_tcp.h"
#include "rpc/frame.h"
#include "rpc/json_convert.h"
#include "rtde/payload.h"
#include "simulated_controller/rtde_channel.h"
#include "zarn/kivo_sdk/rtde_client.h"

// ---- counting allocator and lock counter (this thread only, while counting is on) ----

namespace {
thread_local bool tCounting = false;
thread_local uint64_t tAllocations = 0;
thread_local uint64_t tLocks = 0;
}  // namespace

void* operator new(size_t n) {
  if (tCounting) ++tAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  if (tCounting) ++tAllocations;
  return std::malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

// std::mutex locks through these; the library's calls resolve to them first.
extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
  static auto real = reinterpret_cast<int (*)(pthread_mutex_t*)>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  if (tCounting) ++tLocks;
  return real(m);
}
extern "C" int pthread_mutex_trylock(pthread_mutex_t* m) {
  static auto real = reinterpret_cast<int (*)(pthread_mutex_t*)>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
  if (tCounting) ++tLocks;
  return real(m);
}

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

// A batch of frames as they come off the socket, values varying like sensor data.
constexpr int kBatch = 64;
std::string frameBatch(int channel) {
  std::string stream;
  for (int f = 0; f < kBatch; ++f) {
    json message = json::array({channel});
    for (int i = 0; i < kValues; ++i) message.push_back(0.001 * f + 0.37 * i + 1e-7);
    const auto cbor = json::to_cbor(message);
    const auto frame = zarn::writeFrame(reinterpret_cast<const char*>(cbor.data()), cbor.size(), 0);
    stream.append(frame.begin(), frame.end());
  }
  return stream;
}

// The reference: what the receive path does with a document in between (decode into a
// document, a new parser state per frame, one lock for the lookup and one for the count).
class DocumentPath {
 public:
  void subscribe(int channel, zarn::kivo_sdk::RtdeClient::SubscribeCallback cb) { subs_[channel] = std::move(cb); }
  int handle(const char* data, size_t len) {
    json value = zarn::rtde::decodePayload(data, len);
    if (!value.is_array()) return 0;
    const int channel = zarn::jsonrpc_client::toInt(value.empty() ? json() : value[0]);
    zarn::kivo_sdk::RtdeClient::SubscribeCallback callback;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = subs_.find(channel);
      if (it != subs_.end()) callback = it->second;
    }
    if (!callback) return 0;
    auto state = zarn::rtde::makeParserState(std::move(value));
    {
      InputParser parser(state);
      callback(parser);
    }
    state->live = false;
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_[channel];
    return 0;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<int, zarn::kivo_sdk::RtdeClient::SubscribeCallback> subs_;
  std::unordered_map<int, int> counts_;
};

// The floor: a direct walk of the same bytes by hand, as a receiver that knows nothing but
// "a CBOR array of numbers" would write it: the array header and each element's header read
// in any of their encodings (integers of any width, half, single and double floats; any
// other item refuses the frame), the values into a buffer the callback's sum then reads. No
// document, no lookup, no lock.
class DirectWalk {
 public:
  explicit DirectWalk(double& sink) : sink_(sink) {}
  int handle(const char* data, size_t len) {
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    const uint8_t* const end = p + len;
    uint64_t count = 0;
    if (p == end || (*p >> 5) != 4 || !argument(p, end, count) || count == 0 || count > kMaxValues + 1) return -1;
    size_t n = 0;
    for (uint64_t i = 0; i < count; ++i) {
      double v;
      if (!number(p, end, v)) return -1;
      values_[n++] = v;
    }
    if (p != end) return -1;
    for (size_t i = 1; i < n; ++i) sink_ += values_[i];  // values_[0]: the channel
    return 0;
  }

 private:
  static constexpr size_t kMaxValues = 1024;

  // The header's argument (`p` past it), for additional information 0..27.
  static bool argument(const uint8_t*& p, const uint8_t* end, uint64_t& out) {
    const uint8_t info = *p++ & 0x1f;
    if (info < 24) {
      out = info;
      return true;
    }
    if (info > 27) return false;
    const size_t bytes = size_t{1} << (info - 24);
    if (static_cast<size_t>(end - p) < bytes) return false;
    out = 0;
    for (size_t b = 0; b < bytes; ++b) out = (out << 8) | p[b];
    p += bytes;
    return true;
  }
  static bool number(const uint8_t*& p, const uint8_t* end, double& out) {
    if (p == end) return false;
    const uint8_t head = *p;
    uint64_t arg = 0;
    switch (head >> 5) {
      case 0:
        if (!argument(p, end, arg)) return false;
        out = static_cast<double>(arg);
        return true;
      case 1:
        if (!argument(p, end, arg)) return false;
        out = -1.0 - static_cast<double>(arg);
        return true;
      case 7:
        break;
      default:
        return false;
    }
    if (head < 0xf9 || head > 0xfb || !argument(p, end, arg)) return false;
    if (head == 0xfb) {
      std::memcpy(&out, &arg, sizeof out);
    } else if (head == 0xfa) {
      const auto bits = static_cast<uint32_t>(arg);
      float f;
      std::memcpy(&f, &bits, sizeof f);
      out = f;
    } else {
      const unsigned exp = (arg >> 10) & 0x1f, mant = arg & 0x3ff;
      const double mag = exp == 0 ? std::ldexp(mant, -24)
                                  : exp != 31 ? std::ldexp(mant + 1024, int(exp) - 25) : mant == 0 ? INFINITY : NAN;
      out = (arg & 0x8000) ? -mag : mag;
    }
    return true;
  }

  double& sink_;
  double values_[kMaxValues + 1];
};

struct PathCost {
  double framesPerSecond = 0;
  double allocationsPerFrame = 0;
  double locksPerFrame = 0;
};

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// Library path against the document path over the same frames, in interleaved blocks.
void comparePaths() {
  auto connector = zarn::rtde::ConnectorRtdeTcp::create();
  connector->setLogHandler([](int, const char*, int, const std::string&) {});
  double sink = 0;
  auto callback = [&sink](InputParser& p) {
    for (int i = 0; i < kValues; ++i) sink += p.popDouble();
  };
  connector->subscribe(5, callback);
  DocumentPath reference;
  reference.subscribe(5, callback);
  const std::string stream = frameBatch(5);
  zarn::FrameParser libraryFrames([&](char* p, unsigned long n, char) { return connector->handlePayload(p, n); },
                                  1u << 20);
  zarn::FrameParser referenceFrames([&](char* p, unsigned long n, char) { return reference.handle(p, n); }, 1u << 20);
  double directSink = 0;
  DirectWalk direct(directSink);
  zarn::FrameParser directFrames([&](char* p, unsigned long n, char) { return direct.handle(p, n); }, 1u << 20);

  auto cpuSeconds = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
  };
  auto timeBlock = [&](zarn::FrameParser& frames, int batches) {
    const double start = cpuSeconds();
    for (int b = 0; b < batches; ++b) frames.parse(stream.data(), stream.size());
    return (cpuSeconds() - start) / (double(batches) * kBatch);
  };
  auto countPerFrame = [&](zarn::FrameParser& frames, PathCost& cost) {
    frames.parse(stream.data(), stream.size());  // warm: buffers at their size
    tAllocations = tLocks = 0;
    tCounting = true;
    for (int b = 0; b < 100; ++b) frames.parse(stream.data(), stream.size());
    tCounting = false;
    cost.allocationsPerFrame = double(tAllocations) / (100.0 * kBatch);
    cost.locksPerFrame = double(tLocks) / (100.0 * kBatch);
  };

  PathCost library, document;
  countPerFrame(libraryFrames, library);
  countPerFrame(referenceFrames, document);
  std::vector<double> libraryTimes, documentTimes, directTimes, ratios, walkRatios;
  for (int block = 0; block < 31; ++block) {
    const double l = timeBlock(libraryFrames, 200);
    const double d = timeBlock(referenceFrames, 40);
    const double w = timeBlock(directFrames, 200);
    libraryTimes.push_back(l);
    documentTimes.push_back(d);
    directTimes.push_back(w);
    ratios.push_back(d / l);
    walkRatios.push_back(l / w);
  }
  library.framesPerSecond = 1.0 / medianOf(libraryTimes);
  document.framesPerSecond = 1.0 / medianOf(documentTimes);
  const double directFramesPerSecond = 1.0 / medianOf(directTimes);
  std::sort(ratios.begin(), ratios.end());
  std::sort(walkRatios.begin(), walkRatios.end());
  std::printf("decode and dispatch, %d doubles per frame, thread CPU time, 31 interleaved blocks:\n", kValues);
  std::printf("  library (read in place):   %8.0f k frames/s, %.2f allocations/frame, %.2f locks/frame\n",
              library.framesPerSecond / 1e3, library.allocationsPerFrame, library.locksPerFrame);
  std::printf("  reference (document first): %7.0f k frames/s, %.2f allocations/frame, %.2f locks/frame\n",
              document.framesPerSecond / 1e3, document.allocationsPerFrame, document.locksPerFrame);
  std::printf("  direct walk of the bytes:   %7.0f k frames/s\n", directFramesPerSecond / 1e3);
  std::printf("  speed-up: median %.2fx, p10 %.2fx, p90 %.2fx\n", ratios[ratios.size() / 2], ratios[ratios.size() / 10],
              ratios[ratios.size() * 9 / 10]);
  std::printf("  library time over the direct walk (target: at most 1.5x): median %.2fx, p10 %.2fx, p90 %.2fx\n",
              walkRatios[walkRatios.size() / 2], walkRatios[walkRatios.size() / 10],
              walkRatios[walkRatios.size() * 9 / 10]);
  benchmark::DoNotOptimize(sink);
  benchmark::DoNotOptimize(directSink);
  connector->shutdown();
}

void BM_DecodeAndDispatch(benchmark::State& state) {
  auto connector = zarn::rtde::ConnectorRtdeTcp::create();
  connector->setLogHandler([](int, const char*, int, const std::string&) {});
  double sink = 0;
  connector->subscribe(5, [&sink](InputParser& p) {
    for (int i = 0; i < kValues; ++i) sink += p.popDouble();
  });

  const std::string stream = frameBatch(5);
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
  comparePaths();
  if (endToEndRuns) {
    for (double frequency : {500.0, 1000.0}) endToEnd(frequency, seconds);
  }
  return 0;
}
