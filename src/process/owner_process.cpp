#include "process/owner_process.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <new>

namespace zarn {

namespace {

constexpr size_t kProcessLocks = static_cast<size_t>(ProcessLock::Count);

// Never destroyed (a static destructor or an atexit handler may still take one), and at fixed
// addresses: a new process gets fresh locks in their place.
std::mutex* processLocks() {
  static auto* locks = new std::mutex[kProcessLocks];
  return locks;
}

// Counts the processes between the first one that used the library and this one: each
// process counts one more than its parent, so no later process, whatever its id, passes for
// the one an object was made in.
std::atomic<unsigned> g_generation{0};

// The process g_generation was counted for: its id once recognised, minus its id while one
// of its threads recognises it, 0 before the first check.
std::atomic<pid_t> g_recognised{0};

// A word on a page the kernel hands every child zero-filled (MADV_WIPEONFORK), however the
// child was made (fork, _Fork): 1 while the process is the one g_generation counts, so that
// the check at every entry and on every received frame is a load, not a system call. Null
// where the kernel has no such pages: every check then compares the process id.
std::atomic<int>* recognisedHere() {
  static std::atomic<int>* const word = []() -> std::atomic<int>* {
    const auto size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* page = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return nullptr;
    if (::madvise(page, size, MADV_WIPEONFORK) != 0) {
      ::munmap(page, size);
      return nullptr;
    }
    return new (page) std::atomic<int>(0);
  }();
  return word;
}

void registerForkHandlers();

// The first check in a process. A new process (the first one, or a child however made) gets
// every process-wide lock replaced by a free one before anything takes it: a child has only
// the thread that forked, which held none of them (a child made by _Fork finds the parent's
// threads' holds in its copy, one made by fork the fork handler's), and every thread of a
// process not recognised yet waits here first. A cleared word tells a new process even when
// it got the id of the one recorded (an ancestor's, reused).
void recognise() {
  registerForkHandlers();
  std::atomic<int>* word = recognisedHere();
  const pid_t self = ::getpid();
  for (;;) {
    pid_t seen = g_recognised.load(std::memory_order_acquire);
    if (seen == self && (!word || word->load(std::memory_order_acquire) == 1)) return;
    if (seen == -self) {  // another thread of this process is at it
      ::sched_yield();
      continue;
    }
    // Counted for another process, or being counted when it forked, or the id reused.
    if (g_recognised.compare_exchange_strong(seen, -self, std::memory_order_acq_rel)) {
      std::mutex* locks = processLocks();
      for (size_t i = 0; i < kProcessLocks; ++i) new (&locks[i]) std::mutex;
      g_generation.fetch_add(1, std::memory_order_relaxed);
      if (word) word->store(1, std::memory_order_release);  // before the id: see the first test
      g_recognised.store(self, std::memory_order_release);
      return;
    }
  }
}

unsigned currentGeneration() {
  std::atomic<int>* word = recognisedHere();
  if (!word || word->load(std::memory_order_acquire) != 1) recognise();
  return g_generation.load(std::memory_order_relaxed);
}

// Before a fork every process-wide lock is taken, in order, so that no other thread holds
// one at the fork; after it the parent releases them and the child, recognised, has fresh
// ones.
void lockAllBeforeFork() {
  currentGeneration();  // a recognition in progress ends before the fork
  for (size_t i = 0; i < kProcessLocks; ++i) processLocks()[i].lock();
}

void unlockAllInParent() {
  for (size_t i = kProcessLocks; i-- > 0;) processLocks()[i].unlock();
}

// Registered at the first check, before the first object is stamped and before the first
// process-wide lock is handed out.
void registerForkHandlers() {
  static const bool registered = pthread_atfork(&lockAllBeforeFork, &unlockAllInParent, &recognise) == 0;
  (void)registered;
}

}  // namespace

std::mutex& processLock(ProcessLock which) {
  currentGeneration();
  return processLocks()[static_cast<size_t>(which)];
}

OwnerProcess::OwnerProcess() : generation_(currentGeneration()) {}

bool OwnerProcess::inherited() const { return currentGeneration() != generation_; }

}  // namespace zarn
