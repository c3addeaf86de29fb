#pragma once
// How a stream connector's stop treats its receive thread when the stopping thread asks it
// not to wait.

namespace zarn {

// While one lives on a thread, a receive thread stopped from there (a disconnect-and-stop of
// a client being destroyed) is not joined: its stream is stopped, and the thread finishes the
// callback it may be running, then ends and lets its connector go itself, as after a stop
// made on the receive thread. For owners whose callbacks may wait for the thread that drops
// the client (a join would never return). Scopes nest.
class StopWithoutJoin {
 public:
  StopWithoutJoin();
  ~StopWithoutJoin();
  StopWithoutJoin(const StopWithoutJoin&) = delete;
  StopWithoutJoin& operator=(const StopWithoutJoin&) = delete;

  // True while a scope lives on the calling thread.
  static bool active();

 private:
  bool outer_;
};

}  // namespace zarn
