#pragma once
// Runs a child program built beside the test program and tells how it ended.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace zarn::test {

// The path of program `name` in the test program's own directory.
inline std::string siblingProgram(const std::string& name) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/') + 1) + name;
}

struct ChildRun {
  int status = -1;  // as waitpid gives it
  std::string output;  // standard output and error
  double seconds = 0;
  bool exitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// Reads what a child started with popen prints to its end, and waits for it (pclose).
inline ChildRun finishChild(FILE* child) {
  ChildRun run;
  char buffer[4096];
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, child)) run.output.append(buffer, n);
  run.status = ::pclose(child);
  return run;
}

// Runs the shell command `command` to its end.
inline ChildRun runChild(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  FILE* child = ::popen((command + " 2>&1").c_str(), "r");
  if (!child) return {};
  ChildRun run = finishChild(child);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

}  // namespace zarn::test
