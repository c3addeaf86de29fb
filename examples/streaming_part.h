/*
 * Runs up to two demo stages against one host and prints what they report. The real-time stage
 * subscribes for one second to joint positions, TCP pose and robot mode, then prints how many
 * messages arrived. The script stage sends a small function and waits up to two seconds for the
 * variable updates it causes. A port of zero or less skips its stage. Both clients share a log
 * handler that writes only messages at or below LogWarning to stderr. In each stage the mutex and
 * data used by callbacks are declared before the client, so the client is destroyed before them.
 */
#pragma once
// The streaming part of the demo: subscribes to a few real-time topics for a second and
// prints what arrives, then sends a small script and prints the variable updates it causes.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zarn/kivo_sdk/rtde_client.h"
#include "zarn/kivo_sdk/script_client.h"

inline void runStreamingPart(const std::string& host, int rtdePort, int scriptPort) {
  using namespace std::chrono_literals;
  using zarn::kivo_sdk::InputParser;
  auto quiet = [](int level, const char* file, int line, const std::string& text) {
    if (level <= zarn::LogWarning) std::fprintf(stderr, "[%s:%d] %s\n", file, line, text.c_str());
  };

  if (rtdePort > 0) {
    std::printf("\nReal-time data from %s:%d for one second:\n", host.c_str(), rtdePort);
    std::mutex printing;  // declared before the client: its callbacks use them until it is gone
    int messages = 0;
    zarn::kivo_sdk::RtdeClient rtde;
    rtde.setLogHandler(quiet);
    if (rtde.connect(host, rtdePort) != 0 || rtde.login("", "") != 0) {
      std::fprintf(stderr, "real-time connection failed\n");
    } else {
      // A negative result is an error code; otherwise the value is the channel id that subscribe
      // and removeTopic use.
      const int channel = rtde.setTopic(false, {"R1_actual_q", "R1_actual_TCP_pose", "R1_robot_mode"}, 10.0, 0);
      if (channel < 0) {
        std::fprintf(stderr, "setTopic failed: %d\n", channel);
      } else {
        rtde.subscribe(channel, [&](InputParser& p) {
          // The pops must follow the order of the names given to setTopic: joint positions, then
          // TCP pose, then robot mode.
          const std::vector<double> q = p.popVectorDouble();
          const std::vector<double> pose = p.popVectorDouble();
          const int mode = static_cast<int>(p.popRobotModeType());
          // Only the counter and the printing are locked, so lines from different messages do not
          // interleave.
          std::lock_guard<std::mutex> lock(printing);
          std::printf("  #%-2d q", ++messages);
          for (double v : q) std::printf(" %7.4f", v);
          std::printf("  tcp");
          for (double v : pose) std::printf(" %7.4f", v);
          std::printf("  mode %d\n", mode);
        });
        std::this_thread::sleep_for(1s);
        rtde.removeTopic(false, channel);
      }
      rtde.logout();
      rtde.disconnect();
      // The callback increments the counter under this mutex, so the final count is read under it
      // too.
      std::lock_guard<std::mutex> lock(printing);
      std::printf("  %d messages received\n", messages);
    }
  }

  if (scriptPort > 0) {
    std::printf("\nScript to %s:%d:\n", host.c_str(), scriptPort);
    std::mutex mutex;  // declared before the client: its callbacks use them until it is gone
    std::condition_variable updated;
    std::vector<std::string> updates;
    zarn::kivo_sdk::ScriptClient script;
    script.setLogHandler(quiet);
    script.subscribeVariableUpdate([&](const std::string& name, const std::string& value) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        updates.push_back(name + " = " + value);
      }
      // Notifying after the inner block has released the lock keeps the woken waiter from blocking
      // on it at once.
      updated.notify_all();
    });
    script.subscribeScriptError2([](const std::string& data, const std::string& traceback) {
      std::printf("  script error: %s %s\n", data.c_str(), traceback.c_str());
    });
    if (script.connect(host, scriptPort) != 0 || script.login("", "") != 0) {
      std::fprintf(stderr, "script connection failed\n");
      // Returning here is enough because the script stage is the last thing the function does.
      return;
    }
    const int sent = script.send("demo", [](zarn::kivo_sdk::ScriptWriter& w) {
      w.append("local greeting = \"hello\"").append("sleep(0.1)");
      return 0;
    });
    std::printf("  send(\"demo\") returned %d\n", sent);
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers updates that arrived before the wait began and spurious wakeups.
    if (updated.wait_for(lock, 2s, [&] { return !updates.empty(); })) {
      for (const auto& u : updates) std::printf("  update: %s\n", u.c_str());
    } else {
      std::printf("  no variable update within 2 s\n");
    }
    // The lock is released before disconnecting, so a callback still running on the receive thread
    // can take the mutex.
    lock.unlock();
    script.disconnect();
  }
}
