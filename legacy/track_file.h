#pragma once
// The offline track text format: one waypoint per line, six joint angles in radians.

#include <array>
#include <istream>
#include <string>
#include <vector>

namespace kivo_robot_namespace {
namespace track_file {

using Joints = std::array<double, 6>;

enum class LineKind { Blank, Waypoint, Invalid };

// One line (without its line feed). Blank: only spaces, tabs or CR. Waypoint: six finite
// numbers, separated by white space or by one separator character (such as a comma) with
// optional white space around it; anything after the sixth number is ignored. Invalid:
// fewer than six numbers or a value that is not finite.
LineKind parseLine(const std::string& line, Joints& joints);

// Reads every line; blank lines are skipped. Returns false at the first invalid line and
// sets `badLine` to its 1-based number; the waypoints read so far are then not to be used.
bool parse(std::istream& in, std::vector<Joints>& waypoints, size_t& badLine);

}  // namespace track_file
}  // namespace kivo_robot_namespace
