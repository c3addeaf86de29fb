// Sends one script with some of the standard descriptors closed and the default log printer
// writing on descriptor 2, as a daemon that closed them would.
// Usage: zarn_closed_standard_streams before|during|between PORT FD...
//   before:  closes the FDs, then makes the client, connects, logs in and sends.
//   during:  another thread closes the FDs while the client is made (as its I/O context
//            opens its descriptors), then connects, logs in and sends.
//   between: makes the client and connects, closes the FDs, then disconnects, connects
//            again, logs in and sends.
// Exit status 0 when the script went out and no descriptor of the library took a closed FD,
// 3 when a call failed, 4 when an FD was taken.
//
// Usage: zarn_closed_standard_streams refill null|dup2 ROUNDS RPC_PORT RTDE_PORT SCRIPT_PORT
//   Another thread closes 0, 1 and 2 and puts a file there again, over and over (null: opens
//   /dev/null, as a daemon does; dup2: copies a file there), while this one makes, connects,
//   uses and destroys a script, a real-time and an RPC client in each round.
// Exit status 0 when every call returned and at least half the rounds connected every client,
// 3 when fewer did, 5 when a call threw, 6 when a call did not return within 30 s.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "transport/standard_descriptors.h"
#include "zarn/kivo_sdk/rpc_client.h"
#include "zarn/kivo_sdk/rtde_client.h"
#include "zarn/kivo_sdk/script_client.h"
#include "zarn/log.h"

namespace {

std::vector<int> fds;

void closeAll() {
  for (const int fd : fds) ::close(fd);
}

// The first I/O context's build waits while another thread closes the FDs.
void closeFromAnotherThread() {
  static bool done = false;
  if (done) return;
  done = true;
  std::thread(closeAll).join();
}

// Another thread's daemon step, over and over until `stop`: each of 0, 1 and 2 closed, then
// filled again. Its calls are made directly: ThreadSanitizer would report the races on these
// descriptors, which are this program's own.
void refillStandardDescriptors(bool useDup2, const std::atomic<bool>& stop) {
  const int file = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  while (!stop) {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      ::syscall(SYS_close, fd);
      if (useDup2) {
        ::syscall(SYS_dup3, file, fd, 0);
      } else {
        const long opened = ::syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDWR);
        if (opened > STDERR_FILENO) ::syscall(SYS_close, opened);  // a descriptor of the library took the slot
      }
    }
  }
}

int refill(bool useDup2, int rounds, int rpcPort, int rtdePort, int scriptPort) {
  zarn::setGlobalLogHandler([](int, const char*, int, const std::string&) {});
  // A sanitizer's runtime keeps descriptors of its own, which the other thread may close too:
  // a write into one of its pipes whose other end went must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  std::atomic<bool> stop{false};
  std::atomic<int> done{0};
  std::thread daemon(refillStandardDescriptors, useDup2, std::cref(stop));
  std::thread watchdog([&] {
    for (int seen = -1; !stop;) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!stop && done == seen && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!stop && done == seen) std::_Exit(6);
      seen = done;
    }
  });
  int connected = 0, status = 0;
  try {
    for (int round = 0; round < rounds; ++round, ++done) {
      bool all = true;
      {
        zarn::kivo_sdk::ScriptClient script;
        all = script.connect("127.0.0.1", scriptPort) == 0 && script.login("", "") == 0 &&
              script.sendString("movej(home)") == 0;
      }
      {
        zarn::kivo_sdk::RtdeClient rtde;
        all = rtde.connect("127.0.0.1", rtdePort) == 0 && rtde.login("", "") == 0 &&
              rtde.setTopic(false, {"R1_actual_q"}, 50.0, 0) >= 0 && all;
      }
      {
        zarn::kivo_sdk::RpcClient rpc;
        all = rpc.connect("127.0.0.1", rpcPort) == 0 && all;
      }
      connected += all ? 1 : 0;
    }
    status = 2 * connected >= rounds ? 0 : 3;
  } catch (...) {
    status = 5;
  }
  stop = true;
  daemon.join();
  watchdog.join();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "refill")
    return refill(std::string(argv[2]) == "dup2", std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                  std::atoi(argv[6]));
  if (argc < 4) return 2;
  const std::string when = argv[1];
  const int port = std::atoi(argv[2]);
  for (int i = 3; i < argc; ++i) fds.push_back(std::atoi(argv[i]));
  // Taken by the library: a socket, an event set, timer or wake-up (anonymous inodes), or the
  // /dev/null that holds a slot while a client is made. Other descriptors are not the
  // library's: a sanitizer's runtime briefly opens pipes of its own.
  const auto taken = [&] {
    for (const int fd : fds) {
      char target[64] = {};
      const std::string link = "/proc/self/fd/" + std::to_string(fd);
      if (::readlink(link.c_str(), target, sizeof target - 1) < 0) continue;
      const std::string what = target;
      if (what.rfind("socket:", 0) == 0 || what.rfind("anon_inode:", 0) == 0 || what == "/dev/null") return true;
    }
    return false;
  };

  if (when == "before") closeAll();
  if (when == "during") zarn::setBeforeIoContextHook(closeFromAnotherThread);
  auto client = std::make_unique<zarn::kivo_sdk::ScriptClient>();
  if (client->connect("127.0.0.1", port) != 0) return 3;
  if (when == "between") {
    closeAll();
    if (client->disconnect() != 0 || client->connect("127.0.0.1", port) != 0) return 3;
  }
  if (client->login("", "") != 0 || client->sendString("movej(home)") != 0) return 3;
  const bool heldLow = taken();
  client.reset();
  return heldLow || taken() ? 4 : 0;
}
