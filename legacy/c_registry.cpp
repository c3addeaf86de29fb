#include "c_registry.h"

#include "service_impl.h"

#include <limits>
#include <thread>
#include <utility>

namespace kivo_robot_namespace::c_api {

namespace {

// The context whose callback the calling thread is running, if any.
thread_local const ContextState* callbackContext = nullptr;

// Destroys a context whose last share was dropped; inside one of its own callbacks the
// destruction moves to a thread of its own, which the real-time thread does not wait for.
// From then on the context delivers nothing (the callback runs under the gate's lock, so the
// flag is set without it) and its real-time client decodes nothing; the client itself is
// stopped by the destroyer, never on its own thread.
void destroyContext(ContextState* context) {
  if (context == callbackContext) {
    auto& d = ServiceAccess::of(context->service);
    d.gate->alive = false;
    try {
      d.rtdeClient->logout();
    } catch (...) {
    }
    registry().destroyOnThread(context);
    return;
  }
  delete context;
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
  std::lock_guard<std::mutex> lock(registryLock_);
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
    std::lock_guard<std::mutex> lock(registryLock_);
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
    std::lock_guard<std::mutex> lock(registryLock_);
    removed.swap(contexts_);
  }
  joinDestroyers();
}

Registry::~Registry() { clear(); }

void Registry::destroyOnThread(ContextState* context) {
  std::lock_guard<std::mutex> lock(destroyersLock_);
  destroyers_.push_back(Destroyer{context, std::thread([context] { delete context; })});
}

void Registry::joinDestroyers() {
  std::vector<Destroyer> destroyers;
  {
    std::lock_guard<std::mutex> lock(destroyersLock_);
    destroyers.swap(destroyers_);
  }
  for (Destroyer& d : destroyers) {
    if (d.context == callbackContext) {
      d.thread.detach();  // it waits for the callback this thread is running
    } else {
      d.thread.join();
    }
  }
}

ContextPtr Registry::find(int id) const {
  std::lock_guard<std::mutex> lock(registryLock_);
  const RsContext* entry = lookup(id);
  return entry ? entry->context : nullptr;
}

void Registry::setNextId(int16_t id) {
  std::lock_guard<std::mutex> lock(registryLock_);
  nextContextId_ = id;
}

}  // namespace kivo_robot_namespace::c_api
