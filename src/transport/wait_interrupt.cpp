/*
 * Keeps each thread's interrupt check in a thread-local slot. Scopes save and restore the previous
 * check, so nested scopes unwind in order. checkInterrupt wraps anything the check throws in
 * WaitInterrupted.
 */
#include "transport/wait_interrupt.h"

namespace zarn {

namespace {

struct ThreadCheck {
  InterruptCheckScope::Check check = nullptr;
  void* context = nullptr;
};

thread_local ThreadCheck t_check;

}  // namespace

InterruptCheckScope::InterruptCheckScope(Check check, void* context)
    : previousCheck_(t_check.check), previousContext_(t_check.context) {
  t_check = {check, context};
}

InterruptCheckScope::~InterruptCheckScope() { t_check = {previousCheck_, previousContext_}; }

bool interruptCheckInstalled() { return t_check.check != nullptr; }

void checkInterrupt() {
  // Copied, so a check that installs or ends a scope while it runs does not change what is called
  // here.
  const ThreadCheck current = t_check;
  if (!current.check) return;
  try {
    current.check(current.context);
  } catch (...) {
    throw WaitInterrupted(std::current_exception());
  }
}

}  // namespace zarn
