#pragma once
// The offline track text format: one waypoint per line, six joint angles in radians.

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace kivo_robot_namespace {
namespace track_file {

using Joints = std::array<double, 6>;

// Bounds of one file: its size in bytes and its number of waypoints. A file beyond either
// is refused as a whole, the size before any byte is read.
constexpr size_t kMaxFileBytes = 16u * 1024u * 1024u;
constexpr size_t kMaxWaypoints = 100000;

enum class LineKind { Blank, Waypoint, Invalid };

// One line (without its line feed). Blank: only spaces, tabs or CR. Waypoint: exactly six
// finite decimal numbers, separated by white space or by one comma or semicolon with
// optional white space around it, and nothing else. Invalid: anything else (fewer or more numbers, numbers
// run together or joined by another character, trailing text, a value that is not finite).
LineKind parseLine(std::string_view line, Joints& joints);

enum class ReadResult { Ok, CannotOpen, NotRegularFile, TooLarge, InvalidLine };

// Reads the file at `path`: Ok with every waypoint in `waypoints` (blank lines skipped);
// CannotOpen; NotRegularFile (a directory, a FIFO, a device: refused at once, never read);
// TooLarge (beyond the bounds above); InvalidLine with its 1-based number in `badLine`.
// Only Ok leaves waypoints to be used.
ReadResult read(const char* path, std::vector<Joints>& waypoints, size_t& badLine);

}  // namespace track_file
}  // namespace kivo_robot_namespace
