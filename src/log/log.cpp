#include "log/log.h"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "process/cancellation.h"
#include "process/owner_process.h"

// syscall() of the C library (see writevDirect below).
extern "C" long directSystemCall(long number, ...) __asm__("syscall");

namespace zarn {
namespace {

// Never destroyed: a static destructor or an atexit handler of the program may still log
// after this file's statics would have gone (the lock is a process-wide one, never destroyed
// either, and free in a forked child).
std::mutex& globalHandlerMutex() { return processLock(ProcessLock::GlobalLogHandler); }

LogHandler& globalHandlerStorage() {
  static auto* h = new LogHandler(printLogToStderr);
  return *h;
}

// The thread's outermost hold. A plain pointer: nothing to destroy at thread or process exit.
thread_local LogHold* tHold = nullptr;

// A handler that throws has nowhere to report to (it runs in a destructor, or after a lock
// scope): the line is lost. The unwinding of a thread that ends inside it (pthread_exit from a
// signal handler that interrupted the printer) goes on through the log site. That unwinding
// carries no object: the check of the reference its catch binds is left out.
__attribute__((no_sanitize("null"))) void deliver(const LogHandler& handler, int level, const char* file, int line,
                                                 const std::string& text) {
  try {
    if (handler) handler(level, file, line, text);
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
  }
}

using Printer = void (*)(int, const char*, int, const std::string&);

// Writes `value` in decimal digits ending at `end`; returns where they start.
char* decimal(char* end, unsigned long long value) noexcept {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

#define ZARN_LOG_TEXT_(x) #x
#define ZARN_LOG_TEXT(x) ZARN_LOG_TEXT_(x)
// In the printer's own line form, as a Warning of this file.
constexpr DropNotice kPrinterNotice{"[Warning] [log.cpp:" ZARN_LOG_TEXT(__LINE__) "] ",
                                    " lines were dropped: standard error took no bytes\n"};
#undef ZARN_LOG_TEXT
#undef ZARN_LOG_TEXT_

// The default printer's line: "[%s] [%s:%d] %s\n" of the level's name, the file, the line and
// the message pieces, with one write on descriptor 2.
void printLine(int level, const char* file, int line, std::initializer_list<std::string_view> message) {
  static const char* const kNames[] = {"Critical", "Error", "Warning", "Info", "Debug", "BackTrace"};
  constexpr size_t kPrefixPieces = 7, kMaxMessagePieces = 8;
  char digits[12];
  char* const end = digits + sizeof digits;
  char* first = decimal(end, line < 0 ? 0u - static_cast<unsigned>(line) : static_cast<unsigned>(line));
  if (line < 0) *--first = '-';
  static_assert(kPrefixPieces + kMaxMessagePieces + 1 <= kMaxLinePieces);
  std::string_view pieces[kPrefixPieces + kMaxMessagePieces + 1] = {
      "[", (level >= 0 && level <= 5) ? kNames[level] : "Unknown", "] [", file ? file : "", ":",
      std::string_view(first, static_cast<size_t>(end - first)), "] "};
  size_t count = kPrefixPieces;
  for (std::string_view piece : message)
    if (count < kPrefixPieces + kMaxMessagePieces) pieces[count++] = piece;
  pieces[count++] = "\n";
  writeJoined(2, pieces, count, kPrinterNotice);
}

}  // namespace

template <>
LogHandler BaseClass_statics<void>::handler() {
  std::lock_guard<std::mutex> lock(globalHandlerMutex());
  return globalHandlerStorage();
}

template <>
void BaseClass_statics<void>::setHandler(LogHandler h) {
  if (!h) h = printLogToStderr;
  // `h` takes the old handler away, destroyed outside the lock: its destructor may log.
  std::lock_guard<std::mutex> lock(globalHandlerMutex());
  h.swap(globalHandlerStorage());
}

void setGlobalLogHandler(LogHandler handler) { BaseClass_statics<void>::setHandler(std::move(handler)); }
LogHandler globalLogHandler() { return BaseClass_statics<void>::handler(); }

namespace {

// What the writer remembers of a standard descriptor. Lock-free atomics: a signal handler or a
// forked child finds no lock held, and a child inherits what its parent knew.
struct Stall {
  std::atomic<bool> waitRanOut{false};  // later lines are tried once, without a wait
  std::atomic<bool> lineCut{false};     // the last line went out in part: the notice starts a line
  std::atomic<size_t> dropped{0};       // lines lost to a descriptor that took nothing
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<size_t>::is_always_lock_free);
Stall gStalls[3];

Stall* stallOf(int fd) noexcept { return fd >= 0 && fd < 3 ? &gStalls[fd] : nullptr; }

// A line the descriptor took none or (`partly`) only some of before its wait ran out: it is
// counted, and later lines are not waited for.
void lineLost(Stall& stall, bool partly) noexcept {
  if (partly) stall.lineCut.store(true, std::memory_order_relaxed);
  stall.dropped.fetch_add(1, std::memory_order_relaxed);
  stall.waitRanOut.store(true, std::memory_order_relaxed);
}

// The printer's system calls are made directly: the C library's write, poll and nanosleep are
// cancellation points, and a thread cancelled there (deferred) would leave in the middle of a
// line. A pending cancellation acts at the thread's next cancellation point after the line.
// The C library's header declares syscall() as not throwing, so that a thread ended inside it
// by a signal handler's pthread_exit would end the process (std::terminate) as it unwinds
// through the caller; declared here without that promise, the unwinding goes on through the
// line's writer, which gives its turn back.
//
// ThreadSanitizer runs a signal's handler once the thread is in a call it intercepts: inside a
// system call made directly the handler would wait for the call's end. Built with it, the
// printer makes the C library's calls, and holds cancellation off for the line instead.
#if defined(__SANITIZE_THREAD__)
constexpr bool kLibraryCalls = true;
#else
constexpr bool kLibraryCalls = false;
#endif

ssize_t writevDirect(int fd, const iovec* iov, size_t count) {
  if (kLibraryCalls) return ::writev(fd, iov, static_cast<int>(count));
  return directSystemCall(SYS_writev, fd, iov, static_cast<int>(count));
}
// poll of one descriptor for up to `ms` milliseconds: >0 ready, 0 at the end, -1 with errno.
int pollDirect(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  if (kLibraryCalls) return ::poll(&p, 1, ms);
  timespec wait{ms / 1000, (ms % 1000) * 1000000L};  // the kernel may write what is left
  return static_cast<int>(directSystemCall(SYS_ppoll, &p, 1, &wait, nullptr, 0));
}
bool writable(int fd) { return pollDirect(fd, POLLOUT, 0) > 0; }
void sleepDirect(long nanoseconds) {
  const timespec wait{0, nanoseconds};
  if (kLibraryCalls) {
    ::nanosleep(&wait, nullptr);
  } else {
    directSystemCall(SYS_nanosleep, &wait, nullptr);
  }
}

// The turn to write a line, in one lock-free word: lines of at most kWholeLineBytes share it
// (each goes out with one write, which a pipe never cuts), a longer line, which a pipe cuts
// wherever it fills, takes it alone, so that no line of another thread of the process lands
// inside it. The word holds the process it describes, the thread writing a long line, the
// number of shorter lines being written and the count of turns taken over (below).
//
// A turn is waited for at most kWriteWaitMs, then the line goes out without it; no wait is
// needed where the word is a parent's (a forked child, also one made by _Fork, finds it as the
// parent's threads left it), where the thread holding the turn alone has ended, or on the
// thread that holds the turn itself (a signal handler's line inside the thread's own line: it
// goes out at once, without the turn). A thread that leaves a line from a signal handler
// (siglongjmp) runs no code of the printer again for it: its turn is taken over once nothing of
// the turn has moved for kStaleTurnMs while the waiting thread's descriptor could take bytes
// at every look. A line whose writer does not run for that long is taken over the same way; its
// holder, seeing the count of take-overs moved on, gives back nothing. A long line counts as
// moving while its bytes go out (progress_): a pipe that a slow reader drains stays full most
// of the time, so that its writer is never taken for gone.
class Turn {
 public:
  Turn(int fd, bool alone);
  ~Turn();
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

  // Called each time bytes of the line went out: a long line's turn moves.
  void moved() {
    if (held_ && alone_) progress_.fetch_add(1, std::memory_order_relaxed);
  }

 private:
  static constexpr unsigned kCountBits = 12, kEpochBits = 8, kIdBits = 22;
  static constexpr unsigned kOwnerShift = kCountBits + kEpochBits, kPidShift = kOwnerShift + kIdBits;
  static constexpr uint64_t kCountMask = (uint64_t{1} << kCountBits) - 1;
  static constexpr uint64_t kEpochMask = (uint64_t{1} << kEpochBits) - 1;
  static constexpr uint64_t kIdMask = (uint64_t{1} << kIdBits) - 1;
  static_assert(kPidShift + kIdBits == 64);
  static uint64_t word(uint64_t pid, uint64_t owner, uint64_t epoch, uint64_t count) {
    return pid << kPidShift | owner << kOwnerShift | (epoch & kEpochMask) << kCountBits | count;
  }
  static uint64_t pidOf(uint64_t w) { return w >> kPidShift; }
  static uint64_t ownerOf(uint64_t w) { return w >> kOwnerShift & kIdMask; }
  static uint64_t epochOf(uint64_t w) { return w >> kCountBits & kEpochMask; }
  static uint64_t countOf(uint64_t w) { return w & kCountMask; }
  // Lets another thread run; after a few rounds, sleeps 0.1 ms at a time.
  static void pause(unsigned& round);
  bool ownerAlive(uint64_t owner) const;
  uint64_t tid();
  void hold(uint64_t now);
  // Whether the calling thread holds the turn for another line: one it is inside (a signal
  // handler's line is written on its thread while that thread's own line waits).
  bool ownThreadHolds() const;
  static void forgetHolders();

  // The threads holding the turn (pthread_self, 0: free), one slot each: known without a
  // thread-local, which a signal handler may not reach in a library loaded at run time.
  static constexpr size_t kHolderSlots = 64, kNoSlot = kHolderSlots;
  struct alignas(64) Holder {
    std::atomic<uintptr_t> thread{0};
  };
  static Holder holders_[kHolderSlots];
  static std::atomic<uint64_t> word_;
  static std::atomic<uint64_t> progress_;  // writes of long lines that took bytes (moved())
  const int fd_;
  const bool alone_;
  const uint64_t pid_;
  const uintptr_t self_;
  uint64_t tid_ = 0;  // asked only when needed
  uint64_t epoch_ = 0;
  size_t slot_ = kNoSlot;
  bool held_ = false;
};
static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(kWholeLineBytes == PIPE_BUF);
std::atomic<uint64_t> Turn::word_{0};
std::atomic<uint64_t> Turn::progress_{0};
Turn::Holder Turn::holders_[kHolderSlots];

uint64_t Turn::tid() {
  if (tid_ == 0) tid_ = static_cast<uint64_t>(::gettid()) & kIdMask;
  return tid_;
}

// Held from the moment the word says so, and known as this thread's.
void Turn::hold(uint64_t now) {
  held_ = true;
  epoch_ = epochOf(now);
  size_t i = static_cast<size_t>((self_ * 0x9E3779B97F4A7C15ull) >> 58) % kHolderSlots;
  for (size_t n = 0; n < kHolderSlots; ++n, i = (i + 1) % kHolderSlots) {
    uintptr_t free = 0;
    if (holders_[i].thread.compare_exchange_strong(free, self_, std::memory_order_relaxed)) {
      slot_ = i;
      return;
    }
  }
}

bool Turn::ownThreadHolds() const {
  for (size_t i = 0; i < kHolderSlots; ++i)
    if (i != slot_ && holders_[i].thread.load(std::memory_order_relaxed) == self_) return true;
  return false;
}

// After a take-over, or in a process whose word is its parent's: the slots' threads hold
// nothing any more.
void Turn::forgetHolders() {
  for (Holder& h : holders_) h.thread.store(0, std::memory_order_relaxed);
}

Turn::Turn(int fd, bool alone)
    : fd_(fd),
      alone_(alone),
      pid_(static_cast<uint64_t>(::getpid()) & kIdMask),
      self_(static_cast<uintptr_t>(::pthread_self())) {
  uint64_t w = word_.load(std::memory_order_acquire);
  // Asked once the turn must be waited for: the wait's end; whether the turn has moved since
  // `still`, and since when it has not while this thread's descriptor could take bytes at
  // every look.
  std::chrono::steady_clock::time_point deadline{}, still{};
  uint64_t seen = 0, seenProgress = 0;
  unsigned round = 0;
  for (;;) {
    if (held_) {  // alone: the shorter lines being written end first
      if (countOf(w) == 0 || pidOf(w) != pid_) break;
    } else if (pidOf(w) != pid_) {  // left by another process: this process's own starts here
      const uint64_t next = alone_ ? word(pid_, tid(), 0, 0) : word(pid_, 0, 0, 1);
      if (word_.compare_exchange_weak(w, next)) {
        forgetHolders();
        hold(next);
        break;
      }
      continue;
    } else if (ownerOf(w) == 0 && (alone_ || countOf(w) < kCountMask)) {
      const uint64_t next = alone_ ? w | tid() << kOwnerShift : w + 1;
      if (word_.compare_exchange_weak(w, next)) {
        hold(next);
        if (!alone_) break;
        w = next;
      }
      continue;
    } else if (ownerOf(w) != 0 && !ownerAlive(ownerOf(w))) {
      word_.compare_exchange_weak(w, word(pid_, 0, epochOf(w), countOf(w)));
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    if (round == 0) {
      // A line inside a line of its own thread goes out at once: with the turn a long line took
      // meanwhile, or without one.
      if (ownThreadHolds()) break;
      deadline = now + std::chrono::milliseconds(kWriteWaitMs);
    }
    if (now >= deadline) break;
    const uint64_t progress = progress_.load(std::memory_order_relaxed);
    if (round == 0 || w != seen || progress != seenProgress || !writable(fd_)) {
      seen = w;
      seenProgress = progress;
      still = now;
    } else if (now - still >= std::chrono::milliseconds(kStaleTurnMs)) {
      // Taken over: what this thread waits for is left behind (a long line keeps its own).
      const uint64_t next = word(pid_, held_ ? tid() : 0, epochOf(w) + 1, 0);
      if (word_.compare_exchange_strong(w, next)) {
        forgetHolders();
        if (held_) hold(next);
        still = now;
        w = next;
      }
      continue;
    }
    pause(round);
    w = word_.load(std::memory_order_acquire);
  }
}

Turn::~Turn() {
  if (!held_) return;
  uintptr_t mine = self_;
  if (slot_ != kNoSlot) holders_[slot_].thread.compare_exchange_strong(mine, 0, std::memory_order_relaxed);
  uint64_t w = word_.load(std::memory_order_relaxed);
  for (;;) {
    if (pidOf(w) != pid_) return;
    uint64_t next = w;
    if (alone_ && ownerOf(w) == tid_) next = word(pid_, 0, epochOf(w), countOf(w));
    if (!alone_ && epochOf(w) == epoch_ && countOf(w) > 0) next = w - 1;  // not after a take-over
    if (next == w || word_.compare_exchange_weak(w, next, std::memory_order_release)) return;
  }
}

void Turn::pause(unsigned& round) {
  if (round++ < 64) {
    ::sched_yield();
    return;
  }
  sleepDirect(100000);
}

bool Turn::ownerAlive(uint64_t owner) const {
  // A thread of this process: tgkill with no signal tells whether it is still there.
  return ::syscall(SYS_tgkill, static_cast<pid_t>(pid_), static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH;
}

enum class Ended { Whole, Full, Failed };  // Full: the descriptor took nothing (at once or for the wait)
struct Written {
  size_t bytes;
  Ended ended;
};

// Writes the `count` pieces at `iov` (each not empty; they are used up), going on after a
// signal or a short write, and tells `turn` of each step. A full non-blocking descriptor is
// waited for up to kWriteWaitMs at a time when `wait`, and always once it has taken bytes.
Written writeAll(int fd, iovec* iov, size_t count, bool wait, Turn& turn) {
  size_t done = 0, first = 0;
  while (first < count) {
    const ssize_t n = writevDirect(fd, iov + first, count - first);
    if (n > 0) {
      turn.moved();
      done += static_cast<size_t>(n);
      wait = true;
      for (size_t left = static_cast<size_t>(n); left > 0;) {
        const size_t step = std::min(left, iov[first].iov_len);
        iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + step;
        iov[first].iov_len -= step;
        left -= step;
        if (iov[first].iov_len == 0) ++first;
      }
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait) return {done, Ended::Full};
      const int ready = pollDirect(fd, POLLOUT, kWriteWaitMs);
      if (ready == 0) return {done, Ended::Full};
      if (ready < 0 && errno != EINTR) return {done, Ended::Failed};
    } else {
      return {done, Ended::Failed};
    }
  }
  return {done, Ended::Whole};
}

}  // namespace

void writeJoined(int fd, const std::string_view* pieces, size_t count, const DropNotice& notice) {
  // The notice's pieces: an end of line for a line cut short, its texts and the count.
  constexpr size_t kNoticePieces = 4;
  constexpr size_t kMaxNoticeBytes = 1 + 2 * kMaxNoticeTextBytes + 20;
  iovec iov[kNoticePieces + kMaxLinePieces];
  size_t n = kNoticePieces, size = 0;  // the line's pieces after room for the notice's
  for (size_t i = 0; i < count && n < kNoticePieces + kMaxLinePieces; ++i) {
    if (pieces[i].empty()) continue;
    iov[n++] = {const_cast<char*>(pieces[i].data()), pieces[i].size()};
    size += pieces[i].size();
  }
  if (size == 0) return;
  const int saved = errno;
  // A line whose calls are the C library's is written with cancellation held off.
  const CancellationHeldOff cancellation(kLibraryCalls);
  Stall* const stall = stallOf(fd);
  if (!stall) {
    Turn turn(fd, size > kWholeLineBytes);
    writeAll(fd, iov + kNoticePieces, n - kNoticePieces, true, turn);
    errno = saved;
    return;
  }
  // The notice's pieces go before the line's, in the same write.
  char digits[24];
  size_t first = kNoticePieces;
  const auto before = [&](std::string_view piece) {
    if (!piece.empty()) iov[--first] = {const_cast<char*>(piece.data()), piece.size()};
  };
  // Taken before the descriptor's state is read: a line that waited for the turn sees how the
  // line before it ended. A line the notice may make long takes it alone.
  Turn turn(fd, size + kMaxNoticeBytes > kWholeLineBytes);
  const bool waitRanOut = stall->waitRanOut.load(std::memory_order_relaxed);
  const size_t dropped = stall->dropped.exchange(0, std::memory_order_relaxed);
  bool cut = false;
  if (dropped > 0) {
    cut = stall->lineCut.exchange(false, std::memory_order_relaxed);
    before(notice.after.substr(0, kMaxNoticeTextBytes));
    char* const end = digits + sizeof digits;
    const char* const start = decimal(end, dropped);
    before(std::string_view(start, static_cast<size_t>(end - start)));
    before(notice.before.substr(0, kMaxNoticeTextBytes));
    if (cut) before("\n");
  }
  const Written w = writeAll(fd, iov + first, n - first, !waitRanOut, turn);
  if (w.ended == Ended::Whole) {
    if (waitRanOut) stall->waitRanOut.store(false, std::memory_order_relaxed);
  } else {
    if (w.bytes == 0) {  // the notice did not go out either: its lines are still to be told
      if (cut) stall->lineCut.store(true, std::memory_order_relaxed);
      stall->dropped.fetch_add(dropped, std::memory_order_relaxed);
    }
    if (w.ended == Ended::Full) lineLost(*stall, w.bytes > 0);
  }
  errno = saved;
}

// Not through stdio: a forked child may find its lock held by a thread of the parent. The
// message is printed up to its first zero byte, as "%s" prints it.
void printLogToStderr(int level, const char* file, int line, const std::string& message) {
  printLine(level, file, line, {std::string_view(message.c_str())});
}

void logWithoutAllocating(int level, const char* file, int line, std::initializer_list<std::string_view> message) {
  bool printer = false;
  if (!tHold) {  // held lines go first: this one joins them
    std::lock_guard<std::mutex> lock(globalHandlerMutex());
    const Printer* target = globalHandlerStorage().target<Printer>();
    printer = target && *target == &printLogToStderr;
  }
  if (printer) return printLine(level, file, line, message);
  Log log(LogHandler(), level, file, line);
  for (std::string_view piece : message) log.stream() << piece;
}

LogHold::LogHold() : outermost_(tHold == nullptr) {
  if (outermost_) tHold = this;
}

LogHold::~LogHold() noexcept(false) { release(); }

void LogHold::release() {
  if (!outermost_ || tHold != this) return;
  tHold = nullptr;  // lines the handlers write themselves go out at once
  std::vector<Line> lines;
  lines.swap(lines_);
  for (const auto& l : lines) deliver(l.handler, l.level, l.file, l.line, l.text);
  if (dropped_ > 0 && !lines.empty()) {
    const auto& last = lines.back();
    deliver(last.handler, LogWarning, last.file, last.line,
            std::to_string(dropped_) + " more log lines written under a lock were dropped (over " +
                std::to_string(kMaxHeldBytes) + " bytes)");
  }
  dropped_ = 0;
  bytes_ = 0;
}

bool LogHold::keep(const LogHandler& handler, int level, const char* file, int line, const std::string& text) {
  LogHold* hold = tHold;
  if (!hold) return false;
  const size_t size = sizeof(Line) + text.size();
  if (hold->bytes_ + size > kMaxHeldBytes && !hold->lines_.empty()) {
    ++hold->dropped_;
    return true;
  }
  hold->bytes_ += size;
  hold->lines_.push_back({handler, level, file, line, text});
  return true;
}

int LogBuf::overflow(int ch) {
  if (ch == traits_type::eof()) {
    sync();
    return traits_type::eof();
  }
  text_.push_back(static_cast<char>(ch));
  return ch;
}

int LogBuf::sync() {
  if (!text_.empty()) {
    if (handler_ && !LogHold::keep(handler_, level_, file_, line_, text_)) deliver(handler_, level_, file_, line_, text_);
    text_.clear();
  }
  return 0;
}

Log::Log(const LogHandler& owner, int level, const char* file, int line)
    : buf_(new LogBuf(owner ? owner : BaseClass_statics<void>::handler(), level, file, line)),
      stream_(buf_.get()) {}

Log::~Log() noexcept(false) { stream_.flush(); }

}  // namespace zarn
