#include "console.h"

#include <unistd.h>

#include <cstdio>

#include "log/log.h"

namespace kivo_robot_namespace {
namespace {

void printLine(std::FILE* stream, int fd, std::string_view text) noexcept {
  const bool held = ::ftrylockfile(stream) == 0;  // never waits
  if (held) ::fflush_unlocked(stream);
  zarn::writeJoined(fd, {text, "\n"});
  if (held) ::funlockfile(stream);
}

}  // namespace

void printOut(std::string_view text) noexcept { printLine(stdout, STDOUT_FILENO, text); }
void printErr(std::string_view text) noexcept { printLine(stderr, STDERR_FILENO, text); }

}  // namespace kivo_robot_namespace
