// Board and tool IO names of the legacy service.

#include "io_names.h"

namespace kivo_robot_namespace {
namespace io_names {
namespace {

// The code that refused() reports, the one the header gives for a name a kind does not accept.
constexpr int kParameterError = 10002;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number held by name[from, from + count), or -1 when a character is not a digit. A
// name with a letter in place of a digit would otherwise address IO 0.
int digitsAt(const std::string& name, size_t from, size_t count) {
  // Checked before any character is read, so a short name such as "SI1" gives -1 instead of
  // reading past its end.
  if (name.size() < from + count) return -1;
  int value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (!isDigit(name[i])) return -1;
    // Decimal accumulation: for "SI12" read from 2 for 2 characters, 0 * 10 + 1 = 1, then 1 * 10 +
    // 2 = 12.
    value = value * 10 + (name[i] - '0');
  }
  return value;
}

Address ok(int address) { return {0, address}; }
Address refused() { return {kParameterError, 0}; }

Address byDigits(const std::string& name, size_t from, size_t count, int (*map)(int)) {
  const int d = digitsAt(name, from, count);
  // A bad digit run is refused with address 0; otherwise the map turns the digits into the
  // address.
  return d < 0 ? refused() : ok(map(d));
}

}  // namespace

// Numbers 08 and 09 never appear: index 7 gives "07", index 8 gives "10", index 9 gives "11".
std::string twoDigit(int n) { return n < 8 ? "0" + std::to_string(n) : std::to_string(n + 2); }

// Reverses twoDigit for the names it makes: "10" gives 8, "07" gives 7.
int fromTwoDigit(int number) { return number < 10 ? number : number - 2; }

// Round trip through boardAddress: j = 3 gives "CI03", read back as 3 + 16 = 19; j = 4 gives
// "CI10", 10 + 10 = 20; j = 8 gives "LI00", 0 + 24 = 24; input j = 14 gives "F1", 1 + 29 = 30.
std::string staticLinkName(int kind, int j) {
  const char io = kind == 0 ? 'I' : 'O';
  if (j < 4) return std::string("C") + io + "0" + std::to_string(j);
  if (j < 8) return std::string("C") + io + "1" + std::to_string(j - 4);
  // Outputs never take the F form: output j = 14 gives "LO06".
  if (j < 14 || kind != 0) return std::string("L") + io + "0" + std::to_string(j - 8);
  return "F" + std::to_string(j - 13);
}

std::string boardName(int kind, int index, bool configList) {
  switch (kind) {
    case 0: return "SI" + twoDigit(index);
    case 1: return "SO" + twoDigit(index);
    case 4: return "U_DI_" + twoDigit(index);
    case 5: return "U_DO_" + twoDigit(index);
    case 6: return "VI" + std::to_string(index);
    case 7:
      // On the status list indexes 0 and 1 are "CO0" and "CO1" and index 2 becomes "VO0";
      // boardAddress adds the 2 back for a name starting with 'V'.
      if (configList || index < 2) return "CO" + std::to_string(index);
      return "VO" + std::to_string(index - 2);
    default: return {};
  }
}

Address boardAddress(int kind, const std::string& name) {
  switch (kind) {
    case 0:
    case 1:
      // Tested before name[0] is read.
      if (name.empty()) return refused();
      switch (name[0]) {
        case 'S':
          if (name.size() != 4) return refused();
          return byDigits(name, 2, 2, fromTwoDigit);
        case 'C':
          if (name.size() != 4) return refused();
          // Two digit ranges share the C prefix: "CI03" gives 19, "CI12" gives 22.
          return byDigits(name, 2, 2, [](int d) { return d < 10 ? d + 16 : d + 10; });
        case 'L':
          if (name.size() != 4) return refused();
          return byDigits(name, 2, 2, [](int d) { return d + 24; });
        case 'F':
          if (name.size() != 2) return refused();
          return byDigits(name, 1, 1, [](int d) { return d + 29; });
        default: return refused();
      }
    case 4:
    case 5:
      // Seven characters with the digits at 5 and 6, so "U_DI_10" gives 8.
      if (name.size() != 7) return refused();
      return byDigits(name, 5, 2, fromTwoDigit);
    case 6:
      if (name.size() != 3) return refused();
      return byDigits(name, 2, 1, [](int d) { return d; });
    case 7: {
      if (name.size() != 3) return refused();
      const int d = digitsAt(name, 2, 1);
      if (d < 0) return refused();
      // Any first letter other than 'V' is read without the shift of 2.
      return ok(name[0] == 'V' ? d + 2 : d);
    }
    default: return refused();
  }
}

Address toolAddress(const std::string& name) {
  // Whole-string comparison: every character, case included, must match.
  static const char* const kNames[] = {"T_DI/O_00", "T_DI/O_01", "T_DI/O_02", "T_DI/O_03"};
  for (int n = 0; n < 4; ++n)
    if (name == kNames[n]) return ok(n);
  return refused();
}

Address toolStatusAddress(const std::string& name) {
  if (name.size() != 9) return refused();
  return byDigits(name, 7, 2, [](int d) { return d; });
}

}  // namespace io_names
}  // namespace kivo_robot_namespace
