#pragma once
// Descriptors the library makes are numbered 3 or more: what a program prints on its standard
// input, output or error never reaches a controller, and a program's dup2 onto 0, 1 or 2 never
// closes a descriptor of the library.
//
// The system gives a new descriptor the lowest free number, and another thread of the program
// may close and refill 0, 1 and 2 at any instant (close, then open or dup2, as a daemon does).
// A descriptor that lands there may be closed by that thread, or replaced by its file, before
// the library moves it. So one made there is copied above 2 and kept only once the copy is seen
// to be what was made (a socket, the named file), and the low number is closed only while it
// still holds that same file; a descriptor whose slot was taken meanwhile is made again. The
// receive threads' I/O context, whose descriptors asio makes and keeps, is made again until none
// of them has such a number; the numbers of an earlier one are let go the same way.
//
// What such a program may see: a descriptor it opens right after closing 0, 1 or 2 numbered
// above 2 (the library held the slot for that instant), the slot left closed; and, within a few
// instructions between the library's look at a slot and its close of it, the file it put there
// in that instant closed (as an I/O context is made, also sent 8 bytes of the context's wake-up).
// A dup2 onto 0, 1 or 2 without a close before it replaces the descriptor in one step and leaves
// no such instant.

#include <sys/types.h>

#include <memory>

#include <asio.hpp>

namespace zarn {

// How often a descriptor or an I/O context is made when another thread took its slot each
// time; then the making fails (a descriptor with errno EBUSY).
constexpr int kDescriptorAttempts = 1000;

// A new stream socket with close-on-exec set (no child process inherits a controller
// connection), numbered 3 or more. -1 with errno set on failure.
int openStreamSocket(int family, int protocol);

// open(path, flags | O_CLOEXEC, mode) numbered 3 or more, of the file `path` names (not a file
// another thread put on 0, 1 or 2 meanwhile). -1 with errno set on failure.
int openFile(const char* path, int flags, mode_t mode = 0);

// A new I/O context whose own descriptors (event set, timer, wake-up: opened now and kept for
// its life) are numbered 3 or more; `clear` tells so. While it is made, each standard
// descriptor that is closed holds a placeholder. When every one of kDescriptorAttempts builds had
// a descriptor on 0, 1 or 2, the last one's low descriptors are let go and `clear` is false:
// that context must not be run (its owner refuses to connect).
struct IoContext {
  std::unique_ptr<asio::io_context> io;
  bool clear = false;
};
IoContext openIoContext();

// For tests: when set, called as each context of openIoContext begins, after the closed
// standard descriptors were taken and before the context opens its own. Null by default.
using BeforeIoContextHook = void (*)();
void setBeforeIoContextHook(BeforeIoContextHook hook);

}  // namespace zarn
