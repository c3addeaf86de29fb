#include "log/log.h"

#include <cstdio>
#include <mutex>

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

void printLogToStderr(int level, const char* file, int line, const std::string& message) {
  static const char* const kNames[] = {"Critical", "Error", "Warning", "Info", "Debug", "BackTrace"};
  const char* name = (level >= 0 && level <= 5) ? kNames[level] : "Unknown";
  std::fprintf(stderr, "[%s] [%s:%d] %s\n", name, file ? file : "", line, message.c_str());
  std::fflush(stderr);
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
