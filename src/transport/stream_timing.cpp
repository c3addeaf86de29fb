/*
 * Holds the process-wide timings that new clients copy. Reads return a copy and writes replace the
 * whole set under one lock, so a reader never sees a mix of old and new values.
 */
#include "transport/stream_timing.h"

#include <mutex>

#include "process/owner_process.h"

namespace zarn {

namespace {

std::mutex& timingMutex() { return processLock(ProcessLock::StreamTimings); }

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
