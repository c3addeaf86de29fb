#pragma once
// Log sites: ZARN_LOG(handler, level) << "text"; the whole message reaches the handler in
// one call when the statement ends (or at each std::endl).

#include <ostream>
#include <streambuf>
#include <string>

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

class Log {
 public:
  // Uses `owner` when it is not empty, else the process-wide handler current now.
  Log(const LogHandler& owner, int level, const char* file, int line);
  virtual ~Log();
  std::ostream& stream() { return stream_; }

 private:
  LogBuf* buf_;
  std::ostream stream_;
};

}  // namespace zarn

// Base name of the current source file.
#define ZARN_FILE_BASENAME (__builtin_strrchr(__FILE__, '/') ? __builtin_strrchr(__FILE__, '/') + 1 : __FILE__)
#define ZARN_LOG(handler, level) ::zarn::Log((handler), (level), ZARN_FILE_BASENAME, __LINE__).stream()
// Same, naming the given source file (for classes whose lines carry a fixed file name).
#define ZARN_LOG_AS(handler, level, file) ::zarn::Log((handler), (level), (file), __LINE__).stream()
