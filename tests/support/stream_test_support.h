#pragma once
// Helpers of the RTDE and script client tests: a log recorder with bounded waits and the
// short periods the tests run with.

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transport/stream_timing.h"
#include "zarn/log.h"

namespace zarn::testing {

using namespace std::chrono_literals;

// Collects log lines; waits are bounded.
class LogRecorder {
 public:
  struct Line {
    int level;
    std::string file;
    std::string text;
    int line;
  };

  LogHandler handler() {
    return [this](int level, const char* file, int line, const std::string& text) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back({level, file ? file : "", text, line});
      }
      changed_.notify_all();
    };
  }

  std::vector<Line> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

  size_t count(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return countLocked(part);
  }

  bool contains(const std::string& part) const { return count(part) > 0; }

  // Waits until `n` lines contain `part`.
  bool waitFor(const std::string& part, std::chrono::milliseconds bound = 10s, size_t n = 1) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return countLocked(part) >= n; });
  }

  // The whole log, for failure messages.
  std::string dump() const {
    std::string out;
    for (const auto& l : lines()) out += "[" + std::to_string(l.level) + "] " + l.file + ": " + l.text + "\n";
    return out;
  }

 private:
  size_t countLocked(const std::string& part) const {
    size_t n = 0;
    for (const auto& l : lines_)
      if (l.text.find(part) != std::string::npos) ++n;
    return n;
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Line> lines_;
};

// Short periods for the clients a test constructs; restored afterwards.
class ShortTimings {
 public:
  explicit ShortTimings(std::chrono::milliseconds rateWindow = 1h) : saved_(streamTimings()) {
    StreamTimings t;
    t.login = 2000ms;  // only a bound: login returns as soon as the thread runs
    t.publish = 1000ms;
    t.heartbeat = 40ms;
    t.rateWindow = rateWindow;
    t.connectInfo = 10s;  // only a bound: a test of the bound itself shortens it
    t.socketSend = 2000ms;
    setStreamTimings(t);
  }
  ~ShortTimings() { setStreamTimings(saved_); }

 private:
  StreamTimings saved_;
};

// Collects values from a callback thread; waits are bounded.
template <typename T>
class Collector {
 public:
  void add(T value) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      items_.push_back(std::move(value));
    }
    changed_.notify_all();
  }
  std::vector<T> items() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_;
  }
  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
  }
  bool waitForSize(size_t n, std::chrono::milliseconds bound = 10s) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return items_.size() >= n; });
  }
  template <typename Pred>
  bool waitUntil(Pred pred, std::chrono::milliseconds bound = 10s) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return pred(items_); });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<T> items_;
};

// Line `number` (from 1) of a file of the source tree, given relative to its root.
inline std::string sourceLine(const std::string& relative, int number) {
  std::ifstream in(std::string(ZARN_SOURCE_DIR) + "/" + relative);
  std::string text;
  for (int i = 0; i < number; ++i)
    if (!std::getline(in, text)) return "";
  return text;
}

// Every recorded line that starts with one of `texts` names `file`'s base name and a line
// of that file that holds the text (lines logged by shared code point into the connector).
inline void expectLinesPointInto(const LogRecorder& log, const std::string& file, const std::vector<std::string>& texts) {
  const std::string base = file.substr(file.find_last_of('/') + 1);
  size_t checked = 0;
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.file, base) << line.text;
    for (const auto& text : texts) {
      if (line.text.rfind(text, 0) != 0) continue;
      ++checked;
      EXPECT_NE(sourceLine(file, line.line).find(text), std::string::npos) << text << " at line " << line.line;
    }
  }
  EXPECT_GE(checked, texts.size());
}

// Waits until no thread of this process carries `name` (a thread that ends on its own).
inline bool waitForThreadGone(const std::string& name, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    bool found = false;
    if (DIR* dir = opendir("/proc/self/task")) {
      while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string text;
        std::getline(comm, text);
        if (text == name) found = true;
      }
      closedir(dir);
    }
    if (!found) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
}

}  // namespace zarn::testing
