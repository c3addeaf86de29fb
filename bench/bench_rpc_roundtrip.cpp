// Round trip of typed remote calls through RpcClient, each against raw exchanges of the same
// request and reply bytes over a plain socket, all against the one simulated controller
// (a single server thread). The sides run interleaved in blocks, in alternating order, so
// that drift of the shared machine cancels; the ratios are what counts.
//
// Raw sides, both reading as a tight client would (one read for a small reply, into one
// reused buffer, no allocation per reply):
//   raw+quickack: send, TCP_QUICKACK, read (the system calls the library's exchange keeps);
//   bare:         send, read.
// Where the result is a list of doubles, a third raw side does the whole work of the call the
// tightest way: raw+quickack, then fast_float reading the reply's numbers into a reused
// vector (raw+fast_float). The library side also counts its heap allocations per call (on the
// calling thread).
//
// The replies of getTcpPose and of the 1,000-double call change from call to call, as a
// controller's do: each call gets the next of a rotation of prepared result texts, the same
// rotation for every side, framed by the server with the request's id. One reply repeated
// unchanged would let the branch predictor learn its digits.
//
// Where idle cores wake slowly (a virtual machine at moderate load), every loopback exchange
// takes tens of microseconds of wake-up on all sides alike; `taskset -c N bench_rpc_roundtrip`
// keeps the client and the server thread on one core, which measures the client's own cost.
//
//   bench_rpc_roundtrip [iterations=20000] [block=100]
//   bench_rpc_roundtrip sizes [iterations=4000]
//   bench_rpc_roundtrip order [iterations=4000]
//
// The sizes mode measures large replies: the client's own cost per double (library median
// minus raw+quickack median, over the count) at 1,000 and at 100,000 doubles, and their ratio.
// The order mode compares a reply with its id last against the same reply with its id first.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fast_float/fast_float.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/frame.h"
#include "rpc/json_rpc_client.h"
#include "rpc/request_text.h"
#include "simulated_controller/simulated_controller.h"
#include "zarn/common_interface/motion_control.h"
#include "zarn/common_interface/robot_state.h"
#include "zarn/kivo_sdk/rpc_client.h"

// ---------------------------------------------------------------------------------------
// Counting allocator: heap allocations made by the calling thread.

namespace {
thread_local size_t tAllocations = 0;
}

void* operator new(std::size_t size) {
  ++tAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++tAllocations;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Every operator new above takes its memory from malloc, so free is its match; GCC, seeing a
// call of the replaced operator new inlined into the standard allocator, takes it for the
// library's and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using Clock = std::chrono::steady_clock;
using zarn::jsonrpc_client::json;

// A blocking client that writes one framed request and reads one framed reply into a
// buffer it keeps.
class RawClient {
 public:
  RawClient(uint16_t port, bool quickAck) : quickAck_(quickAck), buffer_(16u << 20) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
      throw std::runtime_error("raw connect failed");
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  }
  ~RawClient() { ::close(fd_); }

  // Returns the reply's payload (valid until the next exchange).
  std::string_view exchange(const std::vector<char>& frame) {
    for (size_t sent = 0; sent < frame.size();) {
      const ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("raw send failed");
      sent += static_cast<size_t>(n);
    }
    size_t got = 0, total = SIZE_MAX, header = 0;
    while (got < total) {
      if (quickAck_) {
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof(one));
      }
      const ssize_t n = ::read(fd_, buffer_.data() + got, buffer_.size() - got);
      if (n <= 0) throw std::runtime_error("raw read failed");
      got += static_cast<size_t>(n);
      if (total == SIZE_MAX && got >= 8) {
        const auto* h = reinterpret_cast<const uint8_t*>(buffer_.data());
        header = h[3] == 0 ? 6 : 8;
        total = header + (h[3] == 0 ? (size_t(h[4]) << 8) | h[5]
                                    : (size_t(h[4]) << 24) | (size_t(h[5]) << 16) | (size_t(h[6]) << 8) | h[7]);
        if (total > buffer_.size()) throw std::runtime_error("reply larger than the raw buffer");
      }
    }
    return std::string_view(buffer_.data() + header, total - header);
  }

 private:
  int fd_ = -1;
  bool quickAck_;
  std::vector<char> buffer_;
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

struct Side {
  const char* name;
  std::function<void()> run;
  std::vector<double> micros;
};

struct Figures {
  double median, p10, p99;
};

Figures figures(const std::vector<double>& v) { return {percentile(v, 0.5), percentile(v, 0.1), percentile(v, 0.99)}; }

// Values with full double precision, as a controller reports them (`from`: where in the
// series they start).
json values(size_t n, size_t from = 0) {
  json out = json::array();
  for (size_t i = from; i < from + n; ++i) out.push_back(std::sin(0.37 * static_cast<double>(i) + 0.1) * 1.7);
  return out;
}

// `kinds` result texts of n values each, all different.
std::vector<std::string> resultTexts(size_t n, size_t kinds) {
  std::vector<std::string> out;
  for (size_t k = 0; k < kinds; ++k) out.push_back(values(n, k * n).dump());
  return out;
}

// Replies of varying values for one method: every call takes the next of the prepared result
// texts, which the server frames with the request's id as the controller writes a reply.
// queue(n) readies the next n replies (before a block, outside the timed calls); the server's
// work per reply is one copy of the text, the same for every side.
class Rotation {
 public:
  Rotation(zarn::sim::SimulatedController& sim, std::string method, std::vector<std::string> results)
      : sim_(sim), method_(std::move(method)), results_(std::move(results)) {}
  void queue(int n) {
    for (int k = 0; k < n; ++k, ++next_) {
      const std::string* result = &results_[next_ % results_.size()];
      sim_.script(method_, {zarn::sim::frame([result](const zarn::sim::Request& r) {
                    return R"({"id":")" + r.id + R"(","jsonrpc":"2.0","result":)" + *result + "}";
                  })});
    }
  }

 private:
  zarn::sim::SimulatedController& sim_;
  const std::string method_;
  const std::vector<std::string> results_;
  size_t next_ = 0;
};

// Number converters for the reading of a reply's doubles.
struct FastFloat {
  auto operator()(const char* p, const char* end, double& d) const { return fast_float::from_chars(p, end, d); }
};
struct StandardFromChars {
  auto operator()(const char* p, const char* end, double& d) const { return std::from_chars(p, end, d); }
};

// The tightest honest reading of a reply's list of doubles: each number after "result":[
// converted into a vector reused from reply to reply (no check of the JSON around it).
template <typename Convert = FastFloat>
void readDoubles(std::string_view payload, std::vector<double>& out) {
  out.clear();
  const char* p = payload.data() + payload.find('[') + 1;
  const char* const end = payload.data() + payload.size();
  for (;;) {
    double d;
    const auto r = Convert()(p, end, d);
    if (r.ec != std::errc()) throw std::runtime_error("a number of the reply was refused");
    out.push_back(d);
    p = r.ptr;
    if (p == end || *p != ',') return;
    ++p;
  }
}

struct Comparison {
  const char* title;
  std::function<void()> library;  // the typed call
  std::vector<char> frame;        // the request frame of the raw sides
  Rotation* rotation = nullptr;   // varying replies, or the method's one default reply
  size_t doubles = 0;             // a list of this many doubles: the raw+fast_float side runs too
};

struct Compared {
  Figures library, quick, reference;  // reference: raw+fast_float, zeros without it
};

// Runs the library call and the raw sides interleaved; prints times, ratios and the
// library's allocations per call.
Compared compare(const Comparison& c, uint16_t port, int iterations, int block) {
  RawClient quick(port, true), bare(port, false);
  std::vector<double> numbers;
  numbers.reserve(c.doubles);
  std::vector<Side> sides = {{"library", c.library, {}},
                             {"raw+quickack", [&] { quick.exchange(c.frame); }, {}},
                             {"bare", [&] { bare.exchange(c.frame); }, {}}};
  if (c.doubles) sides.push_back({"raw+fast_float", [&] { readDoubles(quick.exchange(c.frame), numbers); }, {}});
  auto ready = [&](int n) {
    if (c.rotation) c.rotation->queue(n);
  };
  for (int k = 0; k < std::min(iterations, 1000); ++k)
    for (auto& s : sides) {  // warm up every path
      ready(1);
      s.run();
    }
  if (c.doubles && numbers.size() != c.doubles) throw std::runtime_error("the reference read a wrong count");

  size_t allocations = 0;
  for (auto& s : sides) s.micros.reserve(iterations);
  for (int done = 0, round = 0; done < iterations; done += block, ++round) {
    for (size_t i = 0; i < sides.size(); ++i) {
      Side& s = sides[(i + round) % sides.size()];  // rotate the order from block to block
      const bool isLibrary = &s == &sides[0];
      ready(block);
      for (int k = 0; k < block; ++k) {
        const size_t before = tAllocations;
        const auto t0 = Clock::now();
        s.run();
        const auto t1 = Clock::now();
        if (isLibrary) allocations += tAllocations - before;
        s.micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      }
    }
  }

  std::printf("%s  (%zu request bytes, %d calls per side, blocks of %d, %s)\n", c.title, c.frame.size(),
              static_cast<int>(sides[0].micros.size()), block,
              c.rotation ? "replies of varying values" : "one reply");
  std::vector<Figures> f;
  for (const Side& s : sides) {
    f.push_back(figures(s.micros));
    std::printf("  %-14s median %9.2f us   p10 %9.2f us   p99 %9.2f us\n", s.name, f.back().median, f.back().p10,
                f.back().p99);
  }
  for (size_t i = 1; i < sides.size(); ++i)
    std::printf("  ratio library / %-14s: median %.3f   p10 %.3f   p99 %.3f\n", sides[i].name,
                f[0].median / f[i].median, f[0].p10 / f[i].p10, f[0].p99 / f[i].p99);
  std::printf("  heap allocations per library call: %.2f\n\n",
              static_cast<double>(allocations) / static_cast<double>(sides[0].micros.size()));
  return {f[0], f[1], c.doubles ? f[3] : Figures{}};
}

// The frame the library sends for a call (same id length; the server echoes the id).
std::vector<char> frameOf(const std::string& method, const zarn::jsonrpc_client::Params& params) {
  std::string text;
  const zarn::jsonrpc_client::RequestId id;
  zarn::jsonrpc_client::writeRequest(text, id.view(), method, params);
  return zarn::writeFrame(text, 1);
}

// Median time per reply, in us, of each reader over the same replies, interleaved in rounds.
std::vector<double> readingTimes(const std::vector<std::string>& replies,
                                 const std::vector<std::function<void(const std::string&)>>& readers) {
  std::vector<std::vector<double>> micros(readers.size());
  for (int round = 0; round < 60; ++round)
    for (size_t i = 0; i < readers.size(); ++i) {
      const size_t r = (i + round) % readers.size();
      const auto t0 = Clock::now();
      for (const std::string& reply : replies) readers[r](reply);
      const auto t1 = Clock::now();
      if (round >= 10)  // the first rounds warm up
        micros[r].push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() /
                            static_cast<double>(replies.size()));
    }
  std::vector<double> out;
  for (const auto& m : micros) out.push_back(percentile(m, 0.5));
  return out;
}

}  // namespace

// Large replies: the client's own cost per double at two sizes of the same reply shape, over
// replies of varying values.
int sizes(zarn::sim::SimulatedController& sim, const std::shared_ptr<zarn::kivo_sdk::RpcClient>& rpc,
          int iterations) {
  auto state = rpc->getRobotInterface("robot1")->getRobotState();
  const int steps = 7;
  const std::string method = "robot1.RobotState.getJointPositionsHistory";
  std::printf("large replies: the client's own cost per double against raw exchanges of the same bytes\n\n");
  double perDouble[2] = {0, 0};
  const size_t counts[2] = {1000, 100000};
  for (int i = 0; i < 2; ++i) {
    Rotation rotation(sim, method, resultTexts(counts[i], counts[i] > 10000 ? 3 : 100));
    // The same amount of bytes per size: fewer calls for the larger reply.
    const int calls = std::max(20, static_cast<int>(iterations * 1000 / counts[i]) * 10);
    const int block = std::max(5, std::min(100, calls / 20));
    const std::string title = std::to_string(counts[i]) + "-double reply";
    size_t got = 0;
    const Compared m = compare({title.c_str(), [&] { got = state->getJointPositionsHistory(steps).size(); },
                               frameOf(method, {{"steps", steps}}), &rotation, counts[i]},
                              sim.rpcPort(), calls, block);
    if (got != counts[i]) {
      std::fprintf(stderr, "the call returned %zu doubles, not %zu\n", got, counts[i]);
      return 1;
    }
    perDouble[i] = (m.library.median - m.quick.median) * 1000.0 / static_cast<double>(counts[i]);
  }
  std::printf("client's own cost per double: %.1f ns at 1,000, %.1f ns at 100,000; ratio %.2f (target: at most 1.5)\n",
              perDouble[0], perDouble[1], perDouble[1] / perDouble[0]);
  return 0;
}

// Member order: the same reply with its id first (as the simulated controller writes it) and
// with its id last (as some JSON-RPC peers write it), interleaved in blocks; the time per
// double of each and their ratio, at two sizes.
int order(zarn::sim::SimulatedController& sim, const std::shared_ptr<zarn::kivo_sdk::RpcClient>& rpc,
          int iterations) {
  auto state = rpc->getRobotInterface("robot1")->getRobotState();
  const std::string method = "robot1.RobotState.getJointPositionsHistory";
  std::printf("replies with the id first and with the id last: time per double of the whole call\n\n");
  for (const size_t count : {size_t(1000), size_t(100000)}) {
    const std::string result = values(count).dump();
    using Shape = std::function<std::string(const std::string&)>;
    const Shape shapes[2] = {
        [&](const std::string& id) { return R"({"id":")" + id + R"(","jsonrpc":"2.0","result":)" + result + "}"; },
        [&](const std::string& id) { return R"({"jsonrpc":"2.0","result":)" + result + R"(,"id":")" + id + "\"}"; }};
    std::vector<double> nanos[2];
    const int calls = std::max(40, static_cast<int>(iterations * 1000 / count) * 10);
    const int block = std::max(5, std::min(50, calls / 20));
    for (int done = 0, round = 0; done < calls + 2 * block; done += block, ++round) {
      for (int i = 0; i < 2; ++i) {
        const int side = (i + round) % 2;  // alternate which goes first
        for (int k = 0; k < block; ++k)
          sim.script(method, {zarn::sim::frame([&, side](const zarn::sim::Request& r) { return shapes[side](r.id); })});
        for (int k = 0; k < block; ++k) {
          const auto t0 = Clock::now();
          const size_t got = state->getJointPositionsHistory(7).size();
          const auto t1 = Clock::now();
          if (got != count) {
            std::fprintf(stderr, "the call returned %zu doubles, not %zu\n", got, count);
            return 1;
          }
          if (done >= 2 * block)  // the first rounds warm up
            nanos[side].push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(count));
        }
      }
    }
    const double first = percentile(nanos[0], 0.5), last = percentile(nanos[1], 0.5);
    std::printf("%zu doubles (%zu calls per side): id first %.1f ns, id last %.1f ns per double; ratio last / first %.2f\n",
                count, nanos[0].size(), first, last, last / first);
  }
  std::printf("(target: ratio at most 1.2 at both sizes)\n");
  return 0;
}

int main(int argc, char** argv) {
  const bool sizesMode = argc > 1 && std::string(argv[1]) == "sizes";
  const bool orderMode = argc > 1 && std::string(argv[1]) == "order";
  if (sizesMode || orderMode) {
    --argc;
    ++argv;
  }
  const int iterations = argc > 1 ? std::atoi(argv[1]) : sizesMode ? 4000 : 20000;
  const int block = argc > 2 ? std::atoi(argv[2]) : 100;

  zarn::sim::SimulatedController::Options options;
  options.recordRequests = false;
  zarn::sim::SimulatedController sim(options);

  constexpr size_t kLarge = 1000;
  sim.setDefault("robot1.RobotState.getTcpPose", values(6));
  sim.setDefault("robot1.MotionControl.moveJoint", 0);
  if (!sizesMode) sim.setDefault("robot1.RobotState.getJointPositionsHistory", values(kLarge));

  auto rpc = std::make_shared<zarn::kivo_sdk::RpcClient>();
  rpc->setLogHandler([](int, const char*, int, const std::string&) {});
  rpc->setRequestTimeout(1000);
  if (rpc->connect("127.0.0.1", sim.rpcPort()) != 0 || rpc->login("zarn", "zarn") != 0) {
    std::fprintf(stderr, "cannot reach the simulated controller\n");
    return 1;
  }
  if (sizesMode) return sizes(sim, rpc, iterations);
  if (orderMode) return order(sim, rpc, iterations);
  auto robot = rpc->getRobotInterface("robot1");
  auto state = robot->getRobotState();
  auto motion = robot->getMotionControl();
  const std::vector<double> q{0.1, -0.2, 0.3, -0.4, 0.5, -0.6};
  const int steps = 7;
  const std::string poseMethod = "robot1.RobotState.getTcpPose";
  const std::string historyMethod = "robot1.RobotState.getJointPositionsHistory";
  const std::vector<std::string> poseResults = resultTexts(6, 1000), historyResults = resultTexts(kLarge, 100);
  Rotation poses(sim, poseMethod, poseResults), histories(sim, historyMethod, historyResults);

  std::printf("typed calls against raw exchanges of the same bytes over loopback\n\n");
  const Compared pose =
      compare({"getTcpPose (6 doubles)", [&] { state->getTcpPose(); }, frameOf(poseMethod, {}), &poses, 6},
              sim.rpcPort(), iterations, block);
  compare({"moveJoint (six joints, int result)", [&] { motion->moveJoint(q, 1.2, 0.25, 0.0, 0.0); },
           frameOf("robot1.MotionControl.moveJoint",
                   {{"q", q}, {"a", 1.2}, {"v", 0.25}, {"blend_radius", 0.0}, {"duration", 0.0}})},
          sim.rpcPort(), iterations, block);
  const Compared large = compare({"1,000-double reply", [&] { state->getJointPositionsHistory(steps); },
                                 frameOf(historyMethod, {{"steps", steps}}), &histories, kLarge},
                                sim.rpcPort(), std::max(iterations / 4, block), block);
  std::printf("client's own cost per double of the 1,000-double reply: %.1f ns (target: at most 30)\n",
              (large.library.median - large.quick.median) * 1000.0 / static_cast<double>(kLarge));

  // The reading of the same 1,000-double replies alone, in this thread, interleaved: the typed
  // call's reading of the reply text, the JSON library's parse and conversion, and the numbers
  // alone read by fast_float and by the standard from_chars.
  using zarn::jsonrpc_client::JsonRpcClient;
  using Doubles = std::vector<double>;
  auto usualReply = [](const std::string& result) {
    return R"({"id":"abcdefgh-ijkl-mnop","jsonrpc":"2.0","result":)" + result + "}";
  };
  std::vector<std::string> replies, poseReplies;
  for (const std::string& r : historyResults) replies.push_back(usualReply(r));
  for (const std::string& r : poseResults) poseReplies.push_back(usualReply(r));
  Doubles numbers;
  numbers.reserve(kLarge);
  const std::vector<double> reading = readingTimes(
      replies, {[](const std::string& r) { JsonRpcClient::resultOf<Doubles>(r); },
                [](const std::string& r) {
                  zarn::jsonrpc_client::Result<Doubles>::from(JsonRpcClient::parseReply(r).result);
                },
                [&](const std::string& r) { readDoubles<FastFloat>(r, numbers); },
                [&](const std::string& r) { readDoubles<StandardFromChars>(r, numbers); }});
  std::printf("reading a 1,000-double reply alone (median): typed call %.2f us, JSON document %.2f us; "
              "the numbers alone: fast_float %.2f us, std::from_chars %.2f us\n",
              reading[0], reading[1], reading[2], reading[3]);

  // The typed call's own text work per call (request writing and reply conversion, no I/O).
  const std::string intReply = R"({"id":"abcdefgh-ijkl-mnop","jsonrpc":"2.0","result":0})";
  std::string text;
  std::vector<double> poseWork, moveWork;
  for (int round = 0; round < 200; ++round) {
    auto t0 = Clock::now();
    for (int k = 0; k < 100; ++k) {
      const zarn::jsonrpc_client::RequestId id;
      zarn::jsonrpc_client::writeRequest(text, id.view(), zarn::jsonrpc_client::MethodName("robot1.RobotState.", "getTcpPose"), {});
      JsonRpcClient::resultOf<Doubles>(poseReplies[(round * 100 + k) % poseReplies.size()]);
    }
    auto t1 = Clock::now();
    for (int k = 0; k < 100; ++k) {
      const zarn::jsonrpc_client::RequestId id;
      zarn::jsonrpc_client::writeRequest(text, id.view(), zarn::jsonrpc_client::MethodName("robot1.MotionControl.", "moveJoint"),
                                         {{"q", q}, {"a", 1.2}, {"v", 0.25}, {"blend_radius", 0.0}, {"duration", 0.0}});
      JsonRpcClient::resultOf<int>(intReply);
    }
    auto t2 = Clock::now();
    poseWork.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / 100);
    moveWork.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / 100);
  }
  std::printf("request writing and reply conversion alone, per call (median): getTcpPose %.0f ns, moveJoint %.0f ns\n\n",
              percentile(poseWork, 0.5), percentile(moveWork, 0.5));

  std::printf("getTcpPose: library / raw+quickack: median %.3f (target: at most 1.1), p10 %.3f\n",
              pose.library.median / pose.quick.median, pose.library.p10 / pose.quick.p10);
  std::printf("1,000-double reply: library / raw+fast_float: median %.3f (target: at most 1.25), p10 %.3f; "
              "reference median %.2f us (raw+quickack %.2f us; fast_float reading alone %.2f us)\n",
              large.library.median / large.reference.median, large.library.p10 / large.reference.p10,
              large.reference.median, large.quick.median, reading[2]);
  return 0;
}
