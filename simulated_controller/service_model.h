#pragma once
// Models of the controller services besides motion, for the calls the older interfaces make:
//
// - Math: the pose and rotation arithmetic (poseAdd, poseSub, interpolatePose, poseTrans,
//   poseInverse, poseDistance, poseAngleDistance, poseEqual, rpyToQuaternion,
//   quaternionToRpy) and tcpOffsetIdentify, computed with the library's robot math. Arguments
//   of the wrong length get the method's default answer.
//   A result that is not finite (an overflow) is answered with a JSON-RPC error, never with
//   null where a number belongs.
// - Path buffers by name: pathBufferAlloc (at most kMaxPathBuffers buffers of 1 to
//   kMaxPathRows rows), pathBufferAppend (rows of six joint angles; refused as a whole when
//   the buffer would grow beyond its allocated size), pathBufferEval (then pathBufferValid is
//   true), pathBufferFree, pathBufferList, and movePathBuffer, which checks every row against
//   the joint limits before it queues a joint move to each on the motion model: a path runs
//   whole or not at all. Calls on a buffer that does not exist, or a move along one not
//   evaluated, return -1.
// - RuntimeMachine's run control of the robot's moves: pause holds them and resume lets them
//   go on (MotionModel::pause, resume), stop and abort end them and a pause; getStatus and
//   getRuntimeState report "Paused" while paused, else "Stopped" (no program runs). Each
//   answers 0.
// - RuntimeMachine.getExecutionStatus: the last configuration command ("set…" of the robot's
//   interfaces) with "FINISHED" once it ran (the model executes them at once), or with
//   "FAILED" when it was refused (a nonzero result); a method the controller does not know
//   changes nothing.
// - IoControl: the counts of each IO kind and their bits and values, read and written
//   (standard, configurable, static-link, tool); an index outside a kind's count is refused
//   with -1 by the setters and reads as 0 or false.
//
// All methods may be called from any thread.

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zarn::sim {

class SimulatedController;
class MotionModel;

using json = nlohmann::json;

class ServiceModel {
 public:
  // Counts of the simulated IO board.
  static constexpr int kMaxPathBuffers = 64, kMaxPathRows = 100000;
  static constexpr int kStandardDigital = 16, kStandardAnalog = 4, kConfigurable = 16, kStaticLinkInputs = 16,
                       kStaticLinkOutputs = 12, kToolDigital = 4, kToolAnalog = 2;

  ServiceModel(std::shared_ptr<MotionModel> motion, std::string robot = "robot1");
  ~ServiceModel();
  ServiceModel(const ServiceModel&) = delete;
  ServiceModel& operator=(const ServiceModel&) = delete;

  // Answer to a full method name when the model handles it; nothing otherwise.
  std::optional<json> answer(const std::string& method, const json& params);
  // Records the outcome of a request the controller answered (`result`: its answer from any
  // model, or nothing when the method is unknown) for getExecutionStatus.
  void noteResult(const std::string& method, const std::optional<json>& result);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Makes the service model, then the motion model, answer the controller's requests (after
// scripts and persistent defaults).
std::shared_ptr<ServiceModel> installServiceModel(SimulatedController& controller, std::shared_ptr<MotionModel> motion,
                                                  const std::string& robot = "robot1");

}  // namespace zarn::sim
