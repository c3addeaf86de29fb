#pragma once
// The legacy layer's prints to standard output and standard error. Each line goes out with one
// write on the stream's descriptor, whole beside the process's other lines as the log
// printer's are (zarn/log.h), and never waits for the stream's stdio lock, which a forked
// child may find held by a thread of its parent: when no thread holds the stream, what the
// program left in its buffer goes out first, as before a print through the stream. A
// descriptor that took nothing for a second is not waited for again until it takes bytes: the
// lines meanwhile are dropped, and a line telling how many goes out before the next one.

#include <string_view>

namespace kivo_robot_namespace {

// `text` and an end of line.
void printOut(std::string_view text) noexcept;
void printErr(std::string_view text) noexcept;

}  // namespace kivo_robot_namespace
