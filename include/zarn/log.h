#pragma once
// Log handlers. Every log line of the library goes to its owner's handler, or to the
// process-wide handler when the owner has none.

#include <functional>
#include <string>

#include "zarn/export.h"

namespace zarn {

// Log levels.
enum LogLevel : int {
  LogCritical = 0,
  LogError = 1,
  LogWarning = 2,
  LogInfo = 3,
  LogDebug = 4,
  LogBackTrace = 5,
};

// Handler of one log line: level, base name of the source file, line, message.
using LogHandler = std::function<void(int level, const char* file, int line, const std::string& message)>;

// Prints "[Level] [file:line] message" and an end of line to standard error with one write on
// descriptor 2, not through stdio: no stdio lock and no heap is taken, so a forked child and a
// signal handler may print. The message is printed up to its first zero byte. A line stays
// whole beside the lines of the process's other threads, at any length: a line longer than
// 4096 bytes (a pipe's atomic size) is written while the others wait, at most 1 s. Between
// processes (a forked child and its parent included) only lines of at most 4096 bytes stay
// whole on a pipe: another process's writes may land inside a longer one. A line waits at
// most 1 s for a standard error that takes nothing (a full non-blocking pipe whose reader
// stopped); after such a wait, lines wait for nothing and are dropped while it takes none of
// them, and the first one it takes again is preceded by a Warning line
// "N lines were dropped: standard error took no bytes".
ZARN_API void printLogToStderr(int level, const char* file, int line, const std::string& message);

// Replaces the process-wide handler; an empty handler restores printLogToStderr. The
// replaced handler is destroyed after the handler's lock is released: its destructor may log.
ZARN_API void setGlobalLogHandler(LogHandler handler);
// A copy of the process-wide handler.
ZARN_API LogHandler globalLogHandler();

}  // namespace zarn
