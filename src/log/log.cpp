#include "log/log.h"

#include <poll.h>
#include <unistd.h>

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

// The default printer's line: "[%s] [%s:%d] %s\n" of the level's name, the file, the line and
// the message pieces, with one write on descriptor 2.
void printLine(int level, const char* file, int line, std::initializer_list<std::string_view> message) noexcept {
  static const char* const kNames[] = {"Critical", "Error", "Warning", "Info", "Debug", "BackTrace"};
  constexpr size_t kPrefixPieces = 7, kMaxMessagePieces = 8;
  char digits[12];
  char* const end = digits + sizeof digits;
  char* first = end;
  unsigned magnitude = line < 0 ? 0u - static_cast<unsigned>(line) : static_cast<unsigned>(line);
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (line < 0) *--first = '-';
  std::string_view pieces[kPrefixPieces + kMaxMessagePieces + 1] = {
      "[", (level >= 0 && level <= 5) ? kNames[level] : "Unknown", "] [", file ? file : "", ":",
      std::string_view(first, static_cast<size_t>(end - first)), "] "};
  size_t count = kPrefixPieces;
  for (std::string_view piece : message)
    if (count < kPrefixPieces + kMaxMessagePieces) pieces[count++] = piece;
  pieces[count++] = "\n";
  writeJoined(2, pieces, count);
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

void writeWhole(int fd, const char* data, size_t size) noexcept {
  const int saved = errno;
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {  // a descriptor set non-blocking
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, kWriteWaitMs);
      if (ready == 0 || (ready < 0 && errno != EINTR)) break;
    } else {
      break;
    }
  }
  errno = saved;
}

void writeJoined(int fd, const std::string_view* pieces, size_t count) noexcept {
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) total += pieces[i].size();
  if (total == 0) return;
  char stack[kStackLineBytes];
  char* text = total <= sizeof stack ? stack : new (std::nothrow) char[total];
  if (!text) {  // no room for it in one piece: written piece by piece
    for (size_t i = 0; i < count; ++i) writeWhole(fd, pieces[i].data(), pieces[i].size());
    return;
  }
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!pieces[i].empty()) std::memcpy(text + at, pieces[i].data(), pieces[i].size());
    at += pieces[i].size();
  }
  writeWhole(fd, text, total);
  if (text != stack) delete[] text;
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
