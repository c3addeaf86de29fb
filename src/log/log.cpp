#include "log/log.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "process/owner_process.h"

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
// scope): the line is lost.
void deliver(const LogHandler& handler, int level, const char* file, int line, const std::string& text) noexcept {
  try {
    if (handler) handler(level, file, line, text);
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
void printLine(int level, const char* file, int line, std::initializer_list<std::string_view> message) noexcept {
  static const char* const kNames[] = {"Critical", "Error", "Warning", "Info", "Debug", "BackTrace"};
  constexpr size_t kPrefixPieces = 7, kMaxMessagePieces = 8;
  char digits[12];
  char* const end = digits + sizeof digits;
  char* first = decimal(end, line < 0 ? 0u - static_cast<unsigned>(line) : static_cast<unsigned>(line));
  if (line < 0) *--first = '-';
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

enum class Ended { Whole, Full, Failed };  // Full: the descriptor took nothing (at once or for the wait)
struct Written {
  size_t bytes;
  Ended ended;
};

// Writes `size` bytes, going on after a signal or a short write. A full non-blocking descriptor
// is waited for up to kWriteWaitMs at a time when `wait`, and always once it has taken bytes.
Written writeAll(int fd, const char* data, size_t size, bool wait) noexcept {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      wait = true;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait) return {done, Ended::Full};
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, kWriteWaitMs);
      if (ready == 0) return {done, Ended::Full};
      if (ready < 0 && errno != EINTR) return {done, Ended::Failed};
    } else {
      return {done, Ended::Failed};
    }
  }
  return {done, Ended::Whole};
}

constexpr size_t kNoticeRoom = 1 + 2 * kMaxNoticeTextBytes + 20;

// Writes the line at `line`, which has kNoticeRoom bytes free before it for the notice of lines
// dropped before it.
void writeLine(int fd, char* line, size_t size, const DropNotice& notice) noexcept {
  Stall* const stall = stallOf(fd);
  if (!stall) {
    writeAll(fd, line, size, true);
    return;
  }
  const bool waitRanOut = stall->waitRanOut.load(std::memory_order_relaxed);
  const size_t dropped = stall->dropped.exchange(0, std::memory_order_relaxed);
  char* start = line;
  bool cut = false;
  if (dropped > 0) {  // built backwards in the room before the line
    cut = stall->lineCut.exchange(false, std::memory_order_relaxed);
    const std::string_view after = notice.after.substr(0, kMaxNoticeTextBytes);
    const std::string_view before = notice.before.substr(0, kMaxNoticeTextBytes);
    start -= after.size();
    if (!after.empty()) std::memcpy(start, after.data(), after.size());
    start = decimal(start, dropped);
    start -= before.size();
    if (!before.empty()) std::memcpy(start, before.data(), before.size());
    if (cut) *--start = '\n';
  }
  const Written w = writeAll(fd, start, static_cast<size_t>(line + size - start), !waitRanOut);
  if (w.ended == Ended::Whole) {
    if (waitRanOut) stall->waitRanOut.store(false, std::memory_order_relaxed);
    return;
  }
  if (w.bytes == 0) {  // the notice did not go out either: its lines are still to be told
    if (cut) stall->lineCut.store(true, std::memory_order_relaxed);
    stall->dropped.fetch_add(dropped, std::memory_order_relaxed);
  }
  if (w.ended == Ended::Full) lineLost(*stall, w.bytes > 0);
}

}  // namespace

void writeJoined(int fd, const std::string_view* pieces, size_t count, const DropNotice& notice) noexcept {
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) total += pieces[i].size();
  if (total == 0) return;
  const int saved = errno;
  char stack[kNoticeRoom + kStackLineBytes];
  char* buffer = total <= kStackLineBytes ? stack : new (std::nothrow) char[kNoticeRoom + total];
  if (!buffer) {  // no room for it in one piece: written piece by piece, unless lines are dropped
    Stall* const stall = stallOf(fd);
    if (stall && stall->waitRanOut.load(std::memory_order_relaxed)) {
      stall->dropped.fetch_add(1, std::memory_order_relaxed);
    } else {
      size_t sent = 0;
      for (size_t i = 0; i < count; ++i) {
        const Written w = writeAll(fd, pieces[i].data(), pieces[i].size(), true);
        sent += w.bytes;
        if (w.ended == Ended::Full && stall) lineLost(*stall, sent > 0);
        if (w.ended != Ended::Whole) break;
      }
    }
    errno = saved;
    return;
  }
  char* const text = buffer + kNoticeRoom;
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!pieces[i].empty()) std::memcpy(text + at, pieces[i].data(), pieces[i].size());
    at += pieces[i].size();
  }
  writeLine(fd, text, total, notice);
  if (buffer != stack) delete[] buffer;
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

LogHold::~LogHold() { release(); }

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
      stream_(buf_) {}

Log::~Log() {
  stream_.flush();
  delete buf_;
}

}  // namespace zarn
