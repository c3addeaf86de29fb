#include "transport/owner_process.h"

#include <pthread.h>

#include <atomic>

namespace zarn {

namespace {

// Counts the forks between the first object made and this process: each child counts one
// more than its parent, so no later process, whatever its id, passes for the one an object
// was made in.
std::atomic<unsigned> g_generation{0};

void countFork() { g_generation.fetch_add(1, std::memory_order_relaxed); }

unsigned currentGeneration() {
  // Registered before the first object is stamped: only such objects need the count.
  static const bool counting = pthread_atfork(nullptr, nullptr, &countFork) == 0;
  (void)counting;
  return g_generation.load(std::memory_order_relaxed);
}

}  // namespace

OwnerProcess::OwnerProcess() : generation_(currentGeneration()) {}

bool OwnerProcess::inherited() const { return currentGeneration() != generation_; }

}  // namespace zarn
