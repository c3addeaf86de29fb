#pragma once
// The simulated controller executable, started in the layout of the legacy login (RPC on
// base + 4, real-time data on base + 10) with the login that rs_login sends, and stopped
// (SIGTERM, then waited for) when the object goes.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zarn::test {

class SimulatedControllerProcess {
 public:
  SimulatedControllerProcess() {
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 20 && !base; ++attempt) {
      const int candidate = 20000 + static_cast<int>(random() % 40000);
      if (start(candidate)) base = candidate;
    }
    if (!base) ADD_FAILURE() << "the simulated controller did not start";
  }
  ~SimulatedControllerProcess() { stop(); }
  SimulatedControllerProcess(const SimulatedControllerProcess&) = delete;
  SimulatedControllerProcess& operator=(const SimulatedControllerProcess&) = delete;

  int base = 0;

 private:
  // Starts on `candidate`; false (and nothing left running) when the controller stopped
  // (a port taken) or did not report its ports within 10 s.
  bool start(int candidate) {
    ready_ = testing::TempDir() + "legacy_sim_" + std::to_string(::getpid()) + "_" + std::to_string(candidate);
    std::remove(ready_.c_str());
    const std::vector<std::string> args = {ZARN_SIMULATED_CONTROLLER,
                                           "--rpc-port", std::to_string(candidate + 4),
                                           "--rtde-port", std::to_string(candidate + 10),
                                           "--user", ZARN_LEGACY_LOGIN_CREDENTIAL,
                                           "--password", ZARN_LEGACY_LOGIN_CREDENTIAL,
                                           "--ready-file", ready_};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::ifstream(ready_).peek() != EOF) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // poll for the ready file
    }
    stop();
    return false;
  }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (!ready_.empty()) std::remove(ready_.c_str());
  }

  pid_t pid_ = -1;
  std::string ready_;
};

}  // namespace zarn::test
