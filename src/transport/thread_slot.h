#pragma once
// Per-thread objects that are never used after they are gone. A thread's thread-local
// objects are destroyed as it ends; for the thread that calls exit() that happens before the
// atexit handlers and static destructors run, which may still call into the library.

namespace zarn {

// The calling thread's object of type T, made at its first use; null once the thread's
// thread-local objects have been destroyed: the caller then uses an object of its own.
template <class T>
T* threadSlot() {
  thread_local bool gone = false;  // trivially destructible: still readable after the others go
  if (gone) return nullptr;
  struct Holder {
    T value;
    bool& gone;
    ~Holder() { gone = true; }
  };
  thread_local Holder holder{T(), gone};
  return &holder.value;
}

}  // namespace zarn
