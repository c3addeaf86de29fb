#include "log/log.h"

#include <cstdio>
#include <mutex>

namespace zarn {
namespace {

std::mutex& globalHandlerMutex() {
  static std::mutex m;
  return m;
}

LogHandler& globalHandlerStorage() {
  static LogHandler h = printLogToStderr;
  return h;
}

}  // namespace

template <>
LogHandler BaseClass_statics<void>::handler() {
  std::lock_guard<std::mutex> lock(globalHandlerMutex());
  return globalHandlerStorage();
}

template <>
void BaseClass_statics<void>::setHandler(LogHandler h) {
  std::lock_guard<std::mutex> lock(globalHandlerMutex());
  globalHandlerStorage() = h ? std::move(h) : LogHandler(printLogToStderr);
}

void setGlobalLogHandler(LogHandler handler) { BaseClass_statics<void>::setHandler(std::move(handler)); }
LogHandler globalLogHandler() { return BaseClass_statics<void>::handler(); }

void printLogToStderr(int level, const char* file, int line, const std::string& message) {
  static const char* const kNames[] = {"Critical", "Error", "Warning", "Info", "Debug", "BackTrace"};
  const char* name = (level >= 0 && level <= 5) ? kNames[level] : "Unknown";
  std::fprintf(stderr, "[%s] [%s:%d] %s\n", name, file ? file : "", line, message.c_str());
  std::fflush(stderr);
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
    if (handler_) handler_(level_, file_, line_, text_);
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
