#include "transport/stream_timing.h"

#include <mutex>

namespace zarn {

namespace {

std::mutex& timingMutex() {
  static std::mutex m;
  return m;
}

StreamTimings& timingStorage() {
  static StreamTimings t;
  return t;
}

}  // namespace

StreamTimings streamTimings() {
  std::lock_guard<std::mutex> lock(timingMutex());
  return timingStorage();
}

void setStreamTimings(const StreamTimings& timings) {
  std::lock_guard<std::mutex> lock(timingMutex());
  timingStorage() = timings;
}

}  // namespace zarn
