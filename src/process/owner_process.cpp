#include "process/owner_process.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

namespace zarn {

namespace {

constexpr size_t kProcessLocks = static_cast<size_t>(ProcessLock::Count);

// Never destroyed: a static destructor or an atexit handler may still take one.
std::mutex* processLocks() {
  static auto* locks = new std::mutex[kProcessLocks];
  return locks;
}

// Counts the forks between the first object made and this process: each child counts one
// more than its parent, so no later process, whatever its id, passes for the one an object
// was made in.
std::atomic<unsigned> g_generation{0};

// Before a fork every process-wide lock is taken, in order, so that no other thread holds
// one at the fork; after it both processes release them.
void lockAllBeforeFork() {
  for (size_t i = 0; i < kProcessLocks; ++i) processLocks()[i].lock();
}

void unlockAll() {
  for (size_t i = kProcessLocks; i-- > 0;) processLocks()[i].unlock();
}

void unlockAllInChild() {
  g_generation.fetch_add(1, std::memory_order_relaxed);
  unlockAll();
}

// Registered before the first object is stamped and before the first process-wide lock is
// handed out: only those need the handlers.
void registerForkHandlers() {
  static const bool registered = pthread_atfork(&lockAllBeforeFork, &unlockAll, &unlockAllInChild) == 0;
  (void)registered;
}

unsigned currentGeneration() {
  registerForkHandlers();
  return g_generation.load(std::memory_order_relaxed);
}

}  // namespace

std::mutex& processLock(ProcessLock which) {
  registerForkHandlers();
  return processLocks()[static_cast<size_t>(which)];
}

OwnerProcess::OwnerProcess() : pid_(::getpid()), generation_(currentGeneration()) {}

// The process id catches a child made without fork handlers; the generation, a later
// process that got the maker's id again.
bool OwnerProcess::inherited() const { return ::getpid() != pid_ || currentGeneration() != generation_; }

}  // namespace zarn
