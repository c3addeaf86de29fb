// Round trip of one typed remote call through RpcClient, against a raw framed exchange of
// the same bytes over a plain socket, both against the simulated controller (one server
// thread). The two run interleaved in small blocks so that drift of the machine cancels.
//
//   bench_rpc_roundtrip [iterations=20000] [block=100]

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <asio.hpp>

#include "rpc/frame.h"
#include "rpc/json_rpc_client.h"
#include "simulated_controller/simulated_controller.h"
#include "zarn/kivo_sdk/rpc_client.h"

namespace {

using Clock = std::chrono::steady_clock;

// A blocking client that writes one framed request and reads one framed reply.
class RawClient {
 public:
  explicit RawClient(uint16_t port) : socket_(io_) {
    socket_.connect(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port));
    socket_.set_option(asio::ip::tcp::no_delay(true));
  }

  std::string exchange(const std::vector<char>& frame) {
    asio::write(socket_, asio::buffer(frame));
    char header[8];
    asio::read(socket_, asio::buffer(header, 4));
    const size_t lengthBytes = header[3] == 0 ? 2 : 4;
    asio::read(socket_, asio::buffer(header + 4, lengthBytes));
    size_t len = 0;
    for (size_t k = 0; k < lengthBytes; ++k) len = (len << 8) | static_cast<uint8_t>(header[4 + k]);
    std::string payload(len, '\0');
    asio::read(socket_, asio::buffer(payload));
    return payload;
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int block = argc > 2 ? std::atoi(argv[2]) : 100;

  zarn::sim::SimulatedController::Options options;
  options.recordRequests = false;
  zarn::sim::SimulatedController sim(options);

  auto rpc = std::make_shared<zarn::kivo_sdk::RpcClient>();
  rpc->setLogHandler([](int, const char*, int, const std::string&) {});
  rpc->setRequestTimeout(1000);
  if (rpc->connect("127.0.0.1", sim.rpcPort()) != 0 || rpc->login("zarn", "zarn") != 0) {
    std::fprintf(stderr, "cannot reach the simulated controller\n");
    return 1;
  }
  auto info = rpc->getSystemInfo();

  // The raw side sends the bytes the library sends for the same call.
  const std::string request = R"({"id":")" + zarn::jsonrpc_client::makeRequestId() +
                              R"(","jsonrpc":"2.0","method":"SystemInfo.getInterfaceVersionCode"})";
  const auto frame = zarn::writeFrame(request, 1);
  RawClient raw(sim.rpcPort());

  for (int k = 0; k < 1000; ++k) {  // warm up both paths
    info->getInterfaceVersionCode();
    raw.exchange(frame);
  }

  std::vector<double> library, plain;
  library.reserve(iterations);
  plain.reserve(iterations);
  for (int done = 0; done < iterations; done += block) {
    for (int k = 0; k < block; ++k) {
      const auto t0 = Clock::now();
      info->getInterfaceVersionCode();
      library.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    for (int k = 0; k < block; ++k) {
      const auto t0 = Clock::now();
      raw.exchange(frame);
      plain.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
  }

  const double libMedian = percentile(library, 0.5), rawMedian = percentile(plain, 0.5);
  const double libP99 = percentile(library, 0.99), rawP99 = percentile(plain, 0.99);
  std::printf("round trip over loopback, %d calls each, blocks of %d\n", iterations, block);
  std::printf("  RpcClient typed call : median %8.2f us   p99 %8.2f us\n", libMedian, libP99);
  std::printf("  raw framed exchange  : median %8.2f us   p99 %8.2f us\n", rawMedian, rawP99);
  std::printf("  ratio (library / raw): median %.3f   p99 %.3f   (target: median within 1.2)\n",
              libMedian / rawMedian, libP99 / rawP99);
  return 0;
}
