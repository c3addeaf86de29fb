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
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "transport/stream_socket.h"
#include "zarn/kivo_sdk/script_client.h"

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

}  // namespace

int main(int argc, char** argv) {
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
