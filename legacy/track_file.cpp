// Parser of offline track files.

#include "track_file.h"

#include <cmath>
#include <cstdlib>

namespace kivo_robot_namespace {
namespace track_file {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool startsNumber(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

}  // namespace

LineKind parseLine(const std::string& line, Joints& joints) {
  const char* p = line.c_str();
  while (isBlank(*p)) ++p;
  if (*p == '\0') return LineKind::Blank;
  for (size_t k = 0; k < joints.size(); ++k) {
    if (k > 0) {
      // Between numbers: white space, or one separator with optional white space around it.
      while (isBlank(*p)) ++p;
      if (*p != '\0' && !startsNumber(*p)) ++p;
      while (isBlank(*p)) ++p;
    }
    if (!startsNumber(*p)) return LineKind::Invalid;
    char* end = nullptr;
    const double value = std::strtod(p, &end);
    if (end == p || !std::isfinite(value)) return LineKind::Invalid;
    joints[k] = value;
    p = end;
  }
  return LineKind::Waypoint;
}

bool parse(std::istream& in, std::vector<Joints>& waypoints, size_t& badLine) {
  std::string line;
  size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    Joints joints{};
    switch (parseLine(line, joints)) {
      case LineKind::Blank: break;
      case LineKind::Waypoint: waypoints.push_back(joints); break;
      case LineKind::Invalid: badLine = number; return false;
    }
  }
  return true;
}

}  // namespace track_file
}  // namespace kivo_robot_namespace
