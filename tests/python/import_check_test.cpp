// The interpreter version check of the Python module's import.

#include <gtest/gtest.h>

#include "import_check.h"

namespace {

// One table row: the interpreter's version string as the check receives it, and whether a module
// built for 3.11 should accept it.
struct VersionCase {
  const char* running;
  bool accepted;
};

// 3.110.0 and 3.1 are refused while 3.11+ and 3.11.2 pass, so a bare prefix match on 3.11 is not
// enough.
const VersionCase kCases[] = {
    {"3.11.2 (main, Mar 13 2023, 12:18:29) [GCC 12.2.0]", true},
    {"3.11", true},
    {"3.11+", true},
    {"3.10.4 (main)", false},
    {"3.110.0", false},
    {"3.1", false},
    {"", false},
    {"4.11.0", false},
};

TEST(PythonImportCheck, Table) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.running);
    const std::string message = zarn::python::versionMismatch("3.11", c.running);
    if (c.accepted) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_EQ(message, std::string("Python version mismatch: module was compiled for Python 3.11, but the "
                                     "interpreter version is incompatible: ") +
                             c.running + ".");
    }
  }
}

}  // namespace
