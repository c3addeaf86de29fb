#pragma once
// The plausible controller the executable serves: one robot "robot1" with fixed answers
// for the values the motion model does not move.

#include <memory>

#include "simulated_controller/simulated_controller.h"

namespace zarn::sim {

class MotionModel;
class RtdeChannel;

// Sets persistent answers for robot1's state, configuration and a few controller-wide
// queries; persistent answers win over the motion model, so none is set for what it moves.
void installDefaultRobot(SimulatedController& controller);

// The robot the executable serves: the answers above, the motion and service models behind
// them, and the real-time channel streaming the same robot. Returns the motion model. The
// controller must outlive the channel.
std::shared_ptr<MotionModel> serveDefaultRobot(SimulatedController& controller, RtdeChannel& channel);

}  // namespace zarn::sim
