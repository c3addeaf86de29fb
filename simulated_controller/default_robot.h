#pragma once
// The plausible controller the executable serves: one robot "robot1" answering the
// queries a demo makes.

#include "simulated_controller/simulated_controller.h"

namespace zarn::sim {

// Sets persistent answers for robot1's state, configuration and a few controller-wide queries.
void installDefaultRobot(SimulatedController& controller);

}  // namespace zarn::sim
