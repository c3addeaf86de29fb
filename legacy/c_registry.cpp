#include "c_registry.h"

#include "service_impl.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <limits>
#include <thread>
#include <utility>

namespace kivo_robot_namespace::c_api {

namespace {

// The context whose callback the calling thread is running, if any.
thread_local const ContextState* callbackContext = nullptr;

// Destroys a context whose last share was dropped. On a callback thread (its own context's
// or another's) the destruction moves to a thread of its own, which no callback thread
// waits for. Inside its own callback the context delivers nothing more from then on (the
// callback runs under the gate's lock, so the flag is set without it) and its real-time
// client decodes nothing; the client itself is stopped by the destroyer.
void destroyContext(ContextState* context) {
  if (context->owner.inherited()) return;  // the parent's: left as it is
  if (!callbackContext) {
    delete context;
    return;
  }
  if (context == callbackContext) {
    auto& d = ServiceAccess::of(context->service);
    d.gate->alive = false;
    try {
      d.rtdeClient->logout();
    } catch (...) {
    }
  }
  registry().destroyOnThread(context);
}

// Destroys every context when the main thread's thread-local objects go: exit() does that
// before it destroys any static object, whatever order those were built in.
struct ExitGuard {
  ~ExitGuard() {
    if (static_cast<pid_t>(::syscall(SYS_gettid)) != ::getpid()) return;  // a thread ended, not the process
    registry().clear();
  }
};

void armExitGuard() {
  thread_local ExitGuard guard;
  (void)guard;
}

}  // namespace

CallbackScope::CallbackScope(const ContextState* context) : previous_(callbackContext) {
  callbackContext = context;
}

CallbackScope::~CallbackScope() { callbackContext = previous_; }

Registry& registry() {
  static Registry instance;
  return instance;
}

const RsContext* Registry::lookup(int id) const {
  if (id < std::numeric_limits<int16_t>::min() || id > std::numeric_limits<int16_t>::max()) return nullptr;
  for (const auto& entry : contexts_)
    if (entry.id == id) return &entry;
  return nullptr;
}

int Registry::create(int16_t& id) {
  armExitGuard();
  std::lock_guard<std::mutex> lock(registryLock());
  if (contexts_.size() >= kMaxContexts) return RS_TOO_MANY_CONTEXTS;
  // At most kMaxContexts - 1 ids are in use, so a free one comes within kMaxContexts steps.
  int16_t candidate;
  do {
    candidate = nextContextId_;
    nextContextId_ = static_cast<int16_t>(static_cast<uint16_t>(nextContextId_) + 1u);
  } while (lookup(candidate));
  ContextPtr context(new ContextState, destroyContext);
  contexts_.push_back(RsContext{candidate, std::move(context)});
  id = candidate;
  return 0;
}

int Registry::destroy(int id) {
  ContextPtr removed;  // released after the lock
  {
    std::lock_guard<std::mutex> lock(registryLock());
    const RsContext* entry = lookup(id);
    if (!entry) return RS_UNKNOWN_CONTEXT;
    removed = std::move(contexts_[static_cast<size_t>(entry - contexts_.data())].context);
    contexts_.erase(contexts_.begin() + (entry - contexts_.data()));
  }
  return 0;
}

void Registry::clear() {
  {
    std::vector<RsContext> removed;  // released after the lock
    std::lock_guard<std::mutex> lock(registryLock());
    removed.swap(contexts_);
  }
  if (!callbackContext) joinDestroyers();
}

Registry::~Registry() {
  if (!callbackContext) {
    clear();
    return;
  }
  // exit() inside a callback: this thread is the callback's own context's real-time thread,
  // which that context's destruction would wait for. The others are destroyed here.
  std::vector<RsContext> removed;
  {
    std::lock_guard<std::mutex> lock(registryLock());
    removed.swap(contexts_);
  }
  const ContextState* own = callbackContext;
  callbackContext = nullptr;  // destroyed directly, not handed to destroyer threads
  for (RsContext& entry : removed)
    if (entry.context.get() == own) zarn::leaveAlone(entry.context);
  removed.clear();
  callbackContext = own;
  std::lock_guard<std::mutex> lock(destroyersLock());
  for (Destroyer& d : destroyers_) zarn::leaveAlone(d.thread);
}

void Registry::destroyOnThread(ContextState* context) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard<std::mutex> lock(destroyersLock());
  // Finished destroyers only: their join returns at once.
  for (auto it = destroyers_.begin(); it != destroyers_.end();) {
    if (it->owner.inherited()) {
      zarn::leaveAlone(it->thread);  // the parent's thread
      it = destroyers_.erase(it);
    } else if (it->done->load()) {
      it->thread.join();
      it = destroyers_.erase(it);
    } else {
      ++it;
    }
  }
  destroyers_.push_back(Destroyer{done, std::thread([context, done] {
                                    delete context;
                                    done->store(true);
                                  }),
                                  {}});
}

size_t Registry::destroyerCount() {
  std::lock_guard<std::mutex> lock(destroyersLock());
  return destroyers_.size();
}

void Registry::joinDestroyers() {
  std::vector<Destroyer> destroyers;
  {
    std::lock_guard<std::mutex> lock(destroyersLock());
    destroyers.swap(destroyers_);
  }
  for (Destroyer& d : destroyers) {
    if (d.owner.inherited()) {
      zarn::leaveAlone(d.thread);  // the parent's thread: not in this process
    } else {
      d.thread.join();
    }
  }
}

ContextPtr Registry::find(int id) const {
  std::lock_guard<std::mutex> lock(registryLock());
  const RsContext* entry = lookup(id);
  return entry ? entry->context : nullptr;
}

void Registry::setNextId(int16_t id) {
  std::lock_guard<std::mutex> lock(registryLock());
  nextContextId_ = id;
}

}  // namespace kivo_robot_namespace::c_api
