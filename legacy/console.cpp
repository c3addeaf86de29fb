/*
 * Writes one line to standard output or standard error. The stdio buffer is flushed only when the
 * stream's lock can be taken at once. The text and its end of line then go out through
 * zarn::writeJoined, with the notice for dropped lines.
 */
#include "console.h"

#include <unistd.h>

#include <cstdio>

#include "log/log.h"

namespace kivo_robot_namespace {
namespace {

void printLine(std::FILE* stream, int fd, std::string_view text, const zarn::DropNotice& notice) noexcept {
  const bool held = ::ftrylockfile(stream) == 0;  // never waits
  if (held) ::fflush_unlocked(stream);
  zarn::writeJoined(fd, {text, "\n"}, notice);
  if (held) ::funlockfile(stream);
}

}  // namespace

void printOut(std::string_view text) noexcept {
  printLine(stdout, STDOUT_FILENO, text, {"", " lines were dropped: standard output took no bytes\n"});
}
void printErr(std::string_view text) noexcept {
  printLine(stderr, STDERR_FILENO, text, {"", " lines were dropped: standard error took no bytes\n"});
}

}  // namespace kivo_robot_namespace
