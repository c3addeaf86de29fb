#pragma once
// The interpreter version check of the module's import.

#include <cstring>
#include <string>

namespace zarn {
namespace python {

// Empty when an interpreter whose version text is `running` may import a module built for
// `builtFor` ("3.11"): the text must begin with it and continue with no decimal digit.
// Otherwise the ImportError message.
inline std::string versionMismatch(const char* builtFor, const char* running) {
  const size_t n = std::strlen(builtFor);
  if (std::strncmp(running, builtFor, n) == 0 && !(running[n] >= '0' && running[n] <= '9')) return {};
  return std::string("Python version mismatch: module was compiled for Python ") + builtFor +
         ", but the interpreter version is incompatible: " + running + ".";
}

}  // namespace python
}  // namespace zarn
