#pragma once
// The plausible controller the executable serves: one robot "robot1" with fixed answers
// for the values the motion model does not move.

#include "simulated_controller/simulated_controller.h"

namespace zarn::sim {

// Sets persistent answers for robot1's state, configuration and a few controller-wide
// queries; persistent answers win over the motion model, so none is set for what it moves.
void installDefaultRobot(SimulatedController& controller);

}  // namespace zarn::sim
