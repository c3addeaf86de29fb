#pragma once
// The registry of the C functions' contexts: at most 32 numbered legacy services, each with
// the user frame of its target-position moves and the C callbacks registered on it.
//
// Ownership: the registry and every call in progress hold a context by shared pointer, so
// destroying a context while another thread runs a call on it only drops the registry's
// share; the last holder destroys it, outside registryLock. A context is never destroyed
// on a callback thread, its own or another context's (the service's destructor joins its
// real-time thread and waits for its callback lock, so two callbacks destroying each other
// would wait for good): a last share dropped inside a callback hands the destruction to a
// thread of its own, and one dropped inside the context's own callback also stops its
// deliveries and decoding at once. The registry keeps these destroyer threads and joins
// the finished ones whenever a new one starts; clear() (rs_uninitialize) called outside
// any callback joins them all, so no thread of a destroyed context outlives it. A callback
// thread never joins a destroyer.
//
// Exit: the first context created on the process's main thread arms a guard that destroys
// every context when that thread's thread-local objects go, which exit() does before any
// static object is destroyed: no real-time thread still runs while the tables it reads go.
// exit() called inside a callback destroys the other contexts as the registry goes and
// leaves the callback's own context (its thread is the one ending the process) and the
// destroyer threads (one may wait for that thread) running until the process ends.
//
// Fork: contexts and destroyer threads made in another process (OwnerProcess) are left
// alone in a forked child: removing them destroys nothing and joins nothing, so neither the
// child's exit nor its rs_destory_context or rs_uninitialize touches the parent's
// connections. Contexts the child creates itself work as usual.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "process/owner_process.h"
#include "zarn/legacy/rs_api.h"
#include "zarn/legacy/service_interface.h"

namespace kivo_robot_namespace::c_api {

// A C callback and its argument.
template <typename Fn>
struct CallbackSlot {
  Fn fn = nullptr;
  void* arg = nullptr;
};

// The user's C callbacks. The service calls trampolines with the context as argument; they
// copy the slot out under `lock` and call it outside.
struct CallbackTable {
  std::mutex lock;
  CallbackSlot<RealTimeJointStatusCallback> jointStatus;
  CallbackSlot<RealTimeRoadPointCallback> roadPoint;
  CallbackSlot<RealTimeEndSpeedCallback> endSpeed;
  CallbackSlot<MovepStepNumNotifyCallback> movepStep;
  CallbackSlot<RsRobotEventCallback> robotEvent;
  CallbackSlot<RsRobotLogPrintCallback> logPrint;
};

// The frame of rs_move_joint_to and rs_move_line_to: the base frame (all zero) until set.
struct RsUserFrame {
  CoordCalibrateByJointAngleAndTool frame;
  bool frameSet;
};

// One context. The service is declared last so that it goes first: no callback runs after
// its destructor returned, and the callbacks read the table.
struct ContextState {
  const zarn::OwnerProcess owner;
  CallbackTable callbacks;
  RsUserFrame userFrame{};  // read and written under registryLock
  ServiceInterface service;
};

using ContextPtr = std::shared_ptr<ContextState>;

struct RsContext {
  int16_t id;
  ContextPtr context;
};

class Registry {
 public:
  static constexpr size_t kMaxContexts = 32;

  // 0 and the new id; 1001 when kMaxContexts exist. Ids still in use are skipped.
  int create(int16_t& id);
  // Removes the context (0) or returns 1002; the service goes with its last holder.
  int destroy(int id);
  // Removes every context and waits for the contexts destroyed on threads of their own; the
  // id counter keeps its value. Called inside a callback, it waits for none of them: they
  // go on destroyer threads, joined later.
  void clear();
  ~Registry();
  // The context of `id`; null for ids that are not registered or lie outside int16.
  ContextPtr find(int id) const;
  // Runs `body` on the context's user frame under registryLock; false for an unknown id.
  template <typename Body>
  bool withUserFrame(int id, Body&& body) {
    std::lock_guard<std::mutex> lock(registryLock());
    const RsContext* entry = lookup(id);
    if (!entry) return false;
    body(*entry->context);
    return true;
  }

  // Test seam: the next id to hand out.
  void setNextId(int16_t id);

  // Destroys `context` on a thread of its own; finished destroyers are joined first.
  void destroyOnThread(ContextState* context);
  // Destroyer threads not joined yet (test seam).
  size_t destroyerCount();

 private:
  const RsContext* lookup(int id) const;  // under registryLock
  // Joins every destroyer thread (never called on a callback thread).
  void joinDestroyers();

  struct Destroyer {
    std::shared_ptr<std::atomic<bool>> done;
    std::thread thread;
    zarn::OwnerProcess owner;
  };
  // Both are process-wide locks (free in a forked child, however made): there is one
  // registry. Asked for at each use, so that a child's first use finds them fresh. The
  // destroyers' lock is taken without registryLock.
  static std::mutex& destroyersLock() { return zarn::processLock(zarn::ProcessLock::CDestroyers); }
  static std::mutex& registryLock() { return zarn::processLock(zarn::ProcessLock::CRegistry); }

  std::vector<Destroyer> destroyers_;
  std::vector<RsContext> contexts_;  // in creation order
  int16_t nextContextId_ = 0;        // never reset
};

Registry& registry();

// Marks the calling thread as running a callback of `context` while it exists.
class CallbackScope {
 public:
  explicit CallbackScope(const ContextState* context);
  ~CallbackScope();
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

 private:
  const ContextState* previous_;
};

}  // namespace kivo_robot_namespace::c_api
