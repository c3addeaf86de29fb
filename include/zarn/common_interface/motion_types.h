#pragma once
// Parameter records of the motion interface. Each travels as one JSON object whose member
// names are the field names.

#include <vector>

namespace zarn {
namespace common_interface {

// Spiral motion of MotionControl::moveSpiral.
struct SpiralParameters {
  std::vector<double> frame = std::vector<double>(6, 0.0);  // pose of the spiral's frame
  int plane = 0;
  double angle = 0.0;
  double spiral = 0.0;
  double helix = 0.0;
};

// Circular motion of MotionControl::moveCircle2.
struct CircleParameters {
  std::vector<double> pose_via;
  std::vector<double> pose_to;
  double a = 0.0;
  double v = 0.0;
  double blend_radius = 0.0;
  double duration = 0.0;
  double helix = 0.0;
  double spiral = 0.0;
  double direction = 0.0;
  int loop_times = 0;
};

}  // namespace common_interface
}  // namespace zarn
