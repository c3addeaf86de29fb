#pragma once
// Models of the controller services besides motion, for the calls the older interfaces make:
//
// - Math: the pose and rotation arithmetic (poseAdd, poseSub, interpolatePose, poseTrans,
//   poseInverse, poseDistance, poseAngleDistance, poseEqual, rpyToQuaternion,
//   quaternionToRpy) and tcpOffsetIdentify, computed with the library's robot math. Arguments
//   of the wrong length get the method's default answer.
// - Path buffers by name: pathBufferAlloc, pathBufferAppend (rows of six joint angles),
//   pathBufferEval (then pathBufferValid is true), pathBufferFree, pathBufferList, and
//   movePathBuffer, which queues a joint move to every row on the motion model. Calls on a
//   buffer that does not exist, or a move along one not evaluated, return -1.
// - RuntimeMachine.getExecutionStatus: the last configuration command ("set…" of the robot's
//   interfaces) with "FINISHED"; the model executes them at once.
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
  static constexpr int kStandardDigital = 16, kStandardAnalog = 4, kConfigurable = 16, kStaticLinkInputs = 16,
                       kStaticLinkOutputs = 12, kToolDigital = 4, kToolAnalog = 2;

  ServiceModel(std::shared_ptr<MotionModel> motion, std::string robot = "robot1");
  ~ServiceModel();
  ServiceModel(const ServiceModel&) = delete;
  ServiceModel& operator=(const ServiceModel&) = delete;

  // Answer to a full method name when the model handles it; nothing otherwise.
  std::optional<json> answer(const std::string& method, const json& params);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Makes the service model, then the motion model, answer the controller's requests (after
// scripts and persistent defaults).
std::shared_ptr<ServiceModel> installServiceModel(SimulatedController& controller, std::shared_ptr<MotionModel> motion,
                                                  const std::string& robot = "robot1");

}  // namespace zarn::sim
