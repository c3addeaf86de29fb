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
// signal handler may print. The message is printed up to its first zero byte.
// Lines of at most 4096 bytes (a pipe's atomic size) stay whole beside the lines of the
// process's other threads and of other processes. A longer line is written while the process's
// other threads wait, each at most 1 s: it stays whole when it has gone out by then. A line
// that waited 1 s goes out and may land inside it: so with a reader slower than the long line
// for a second (a 1 MB line to a pipe read at 320 KB/s), and always between processes (a forked
// child and its parent included). A line that a signal handler prints while its own thread is
// inside a line goes out at once, without waiting for that thread, and may land inside it.
// A thread cancelled (deferred) while it prints finishes its line: the printer makes no call
// that is a cancellation point, and the cancellation acts at the thread's next one. A thread
// that a signal handler ends there (pthread_exit) or takes out of its line (siglongjmp) leaves
// the line cut; the other threads' lines go on: once nothing of that line has moved for 0.25 s
// while their descriptor takes bytes, they no longer wait for it.
// A line waits at most 1 s for a standard error that takes nothing (a full non-blocking pipe
// whose reader stopped); after such a wait, lines wait for nothing and are dropped while it
// takes none of them, and the first one it takes again is preceded by a Warning line
// "N lines were dropped: standard error took no bytes".
ZARN_API void printLogToStderr(int level, const char* file, int line, const std::string& message);

// Replaces the process-wide handler; an empty handler restores printLogToStderr. The
// replaced handler is destroyed after the handler's lock is released: its destructor may log.
ZARN_API void setGlobalLogHandler(LogHandler handler);
// A copy of the process-wide handler.
ZARN_API LogHandler globalLogHandler();

}  // namespace zarn
