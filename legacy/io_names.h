#pragma once
// Names and addresses of the board and tool IOs of the legacy service: the names its IO lists
// carry and the parsing of the names its by-name methods take.

#include <string>

namespace kivo_robot_namespace {
namespace io_names {

// Result of a name lookup: 0 and the address, or 10002 for a name the kind does not accept.
struct Address {
  int code;
  int address;
};

// The two-digit number of index n: "00" to "07" below 8, else the decimal of n + 2.
std::string twoDigit(int n);
// A two-digit number read back: below 10 the index itself, else the number - 2.
int fromTwoDigit(int number);

// Name of an IO in the status and configuration lists. `configList` chooses the analog
// output naming of the configuration list ("CO" + n) over that of the status list.
std::string boardName(int kind, int index, bool configList);
// Name of the j-th static-link input (kind 0) or output (kind 1); its address is j + 16.
std::string staticLinkName(int kind, int j);

// Board IO name to address for kinds 0, 1 and 4 to 7. Wrong length, an unknown first letter
// (kinds 0 and 1) or a non-digit where the name carries its number gives 10002.
Address boardAddress(int kind, const std::string& name);
// "T_DI/O_00" to "T_DI/O_03" give 0 to 3; any other text 10002.
Address toolAddress(const std::string& name);
// Any 9-character name whose characters 7 and 8 are digits gives that number; else 10002.
Address toolStatusAddress(const std::string& name);

}  // namespace io_names
}  // namespace kivo_robot_namespace
