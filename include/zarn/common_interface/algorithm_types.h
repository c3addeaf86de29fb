#pragma once
// Records and enums of the controller's robot algorithms (RobotAlgorithm).

#include <string>
#include <tuple>
#include <vector>

namespace zarn {
namespace common_interface {

// Shape of an envelope body around the payload (there is no value 0).
enum class EnvelopingShape : int {
  Cube = 1,
  Column = 2,
  Stl = 3,
};

// The joints a payload-identification trajectory moves.
enum class MoveAxisType : int {
  Joint_2_6 = 0,
  Joint_3_6 = 1,
  Joint_4_6 = 2,
  Joint_4_5_6 = 3,
};

// One envelope body: its shape, the shape's numeric arguments and, for Stl, the model file.
struct Enveloping {
  EnvelopingShape shape = EnvelopingShape::Cube;
  std::vector<double> ep_args;
  std::string stl_path;
};

// Settings of a payload-identification trajectory.
struct TrajConfig {
  std::vector<Enveloping> envelopings;
  MoveAxisType move_axis = MoveAxisType::Joint_2_6;
  std::vector<double> init_joint;
  std::vector<double> upper_joint_bound;
  std::vector<double> lower_joint_bound;
  std::vector<double> max_velocity;
  std::vector<double> max_acceleration;
};

// Load and stiffness model that the vibration calibration was made with.
struct VibrationRecalibrationParameter {
  double mass = 0.0;
  std::vector<double> cog;
  std::vector<double> inertia;
  std::vector<std::vector<double>> points;
  std::vector<std::vector<double>> stiff_section;
  std::vector<std::vector<double>> stiff_param;
};

// Result of a payload identification: a number and three vectors, in the order the
// controller reports them.
using PayloadResult = std::tuple<double, std::vector<double>, std::vector<double>, std::vector<double>>;

}  // namespace common_interface
}  // namespace zarn
