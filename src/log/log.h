#pragma once
// Log sites: ZARN_LOG(handler, level) << "text"; the whole message reaches the handler in
// one call when the statement ends (or at each std::endl).

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "zarn/log.h"

namespace zarn {

// Holder of the process-wide handler, used by owners that have no handler of their own.
template <typename T>
struct BaseClass_statics {
  static LogHandler handler();          // a copy, taken under a lock
  static void setHandler(LogHandler h);  // an empty handler restores printLogToStderr
};

// Collects one message and hands it to the handler on sync.
class LogBuf : public std::streambuf {
 public:
  LogBuf(LogHandler handler, int level, const char* file, int line)
      : handler_(std::move(handler)), level_(level), file_(file), line_(line) {}

 protected:
  int overflow(int ch) override;
  int sync() override;

 private:
  std::string text_;
  LogHandler handler_;
  int level_;
  const char* file_;
  int line_;
};

// Keeps the log lines this thread writes while it lives, and delivers them, in order, when
// the outermost hold on the thread ends (or is released). A lock scope declares one before
// its lock, so that handlers run after the lock is released and may call back into their
// client. Nested holds add to the outermost one. Held text is bounded: lines beyond
// kMaxHeldBytes are dropped, and a Warning line tells how many.
class LogHold {
 public:
  static constexpr size_t kMaxHeldBytes = 1u << 20;

  LogHold();
  // May pass on the unwinding of a thread that a handler's signal handler ends (deliver()).
  ~LogHold() noexcept(false);
  LogHold(const LogHold&) = delete;
  LogHold& operator=(const LogHold&) = delete;

  // Delivers the lines held so far and lets later lines through at once (outermost hold
  // only; an inner hold's release does nothing).
  void release();

  // Keeps one line when a hold is active on this thread; false: deliver it now.
  static bool keep(const LogHandler& handler, int level, const char* file, int line, const std::string& text);

 private:
  struct Line {
    LogHandler handler;
    int level;
    const char* file;
    int line;
    std::string text;
  };

  bool outermost_;
  std::vector<Line> lines_;
  size_t bytes_ = 0;
  size_t dropped_ = 0;
};

// A lock_guard whose log lines reach their handlers after the lock is released.
template <typename Mutex>
class LogAfterLock {
 public:
  explicit LogAfterLock(Mutex& m) : lock_(m) {}

 private:
  LogHold hold_;  // declared first: ends after the lock is released
  std::lock_guard<Mutex> lock_;
};

// Writing lines to a descriptor without a lock or the heap, so that a forked child may write
// whatever its parent's threads held at the fork, and so may a signal handler.
//
// writeJoined writes the pieces (the first kMaxLinePieces that are not empty) as one line with
// one write (writev) where the descriptor takes it whole, going on after a signal or a short
// write; errno is left as it was. A line of at most kWholeLineBytes (a pipe's atomic size)
// goes out whole beside the writes of other threads and processes; within the process the
// threads also take turns, lock-free, with lines longer than that, so that nothing of another
// thread lands inside one (a wait for the turn lasts at most kWriteWaitMs, after which the line
// goes out all the same; a forked child never waits for its parent's threads, nor a line for
// the turn its own thread holds: a signal handler's inside the thread's line). A turn in which
// nothing has moved for kStaleTurnMs while the waiting line's descriptor could take bytes at
// every look is taken over: its holder is not writing (a signal handler took it out of its line
// with siglongjmp). The writer makes no call that is a cancellation point: a thread cancelled
// in it finishes its line first; and one that a signal handler ends with pthread_exit unwinds
// through it, giving its turn back. It gives up on
// an error, or when the descriptor takes nothing for kWriteWaitMs (a full non-blocking pipe
// whose reader stopped). On descriptors 0 to 2 a wait that ran out is remembered: later lines
// wait for nothing (each is tried once, and dropped and counted when the descriptor takes none
// of it) until one goes out again, preceded in the same write by `notice`: its `before`, the
// number of lines dropped, its `after` (each cut to kMaxNoticeTextBytes). A burst of lines to a
// descriptor that takes nothing thus costs one wait, not one per line; the line after one that
// went out waits again.
constexpr int kWriteWaitMs = 1000;
constexpr int kStaleTurnMs = 250;
constexpr size_t kWholeLineBytes = 4096;
constexpr size_t kMaxLinePieces = 16;
constexpr size_t kMaxNoticeTextBytes = 96;
struct DropNotice {
  std::string_view before;
  std::string_view after;  // ends the notice's line
};
void writeJoined(int fd, const std::string_view* pieces, size_t count, const DropNotice& notice);
inline void writeJoined(int fd, std::initializer_list<std::string_view> pieces, const DropNotice& notice) {
  writeJoined(fd, pieces.begin(), pieces.size(), notice);
}

// Logs the joined `message` (at most eight pieces) through the process-wide handler. When that handler is the
// default printer and no hold is active on the thread, the line is printed without a heap
// allocation or a stdio lock: for the answers of an object made in another process, whose
// child (made by _Fork) may find the allocator's and stdio's locks as its parent's threads
// held them.
void logWithoutAllocating(int level, const char* file, int line, std::initializer_list<std::string_view> message);

class Log {
 public:
  // Uses `owner` when it is not empty, else the process-wide handler current now.
  Log(const LogHandler& owner, int level, const char* file, int line);
  // Delivers the message. May pass on the unwinding of a thread ended inside the handler (a
  // signal handler's pthread_exit while the printer writes): nothing else leaves it.
  virtual ~Log() noexcept(false);
  std::ostream& stream() { return stream_; }

 private:
  std::unique_ptr<LogBuf> buf_;  // goes after the stream, also when the delivery unwinds
  std::ostream stream_;
};

}  // namespace zarn

// Base name of the current source file.
#define ZARN_FILE_BASENAME (__builtin_strrchr(__FILE__, '/') ? __builtin_strrchr(__FILE__, '/') + 1 : __FILE__)
#define ZARN_LOG(handler, level) ::zarn::Log((handler), (level), ZARN_FILE_BASENAME, __LINE__).stream()
// Same, naming the given source file (for classes whose lines carry a fixed file name).
#define ZARN_LOG_AS(handler, level, file) ::zarn::Log((handler), (level), (file), __LINE__).stream()
