#pragma once
// Synchronised motion, frames and axis groups of one robot or external axis.

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"
#include "zarn/export.h"

namespace zarn {
namespace common_interface {

struct SyncMoveImpl;

// Every method is one remote call, named after the robot or axis the object belongs to.
// Failures throw KivoException (or, in the client's exception-free mode, return the result
// type's sample value). Int results are the controller's result codes (0 for success).
class ZARN_API SyncMove {
 public:
  SyncMove() = default;
  virtual ~SyncMove() = default;
  SyncMove(const SyncMove&) = delete;
  SyncMove& operator=(const SyncMove&) = delete;

  // Synchronised motion of several tasks. The task names go out in the set's iteration order.
  int syncMoveOn(const std::string& syncident, const std::unordered_set<std::string>& taskset);
  int syncMoveOff(const std::string& syncident);
  bool syncMoveSegment(int id);
  int syncMoveSuspend();
  int syncMoveResume();
  int syncMoveUndo();
  bool isSyncMoveOn();
  int waitSyncTasks(const std::string& syncident, const std::unordered_set<std::string>& taskset);

  // Named coordinate frames.
  int frameAdd(const std::string& name, const std::vector<double>& pose, const std::string& ref_name);
  int frameMove(const std::string& name, const std::vector<double>& pose, const std::string& ref_name);
  int frameDelete(const std::string& name);
  int frameDeleteAll();
  bool frameExist(const std::string& name);
  int frameAttach(const std::string& child, const std::string& parent);
  std::string frameGetParent(const std::string& name);
  std::vector<std::string> frameGetChildren(const std::string& name);
  std::vector<double> frameGetPose(const std::string& name, const std::string& rel_frame,
                                   const std::string& ref_frame);
  // The pose given in `from_frame`, expressed in `to_frame`.
  std::vector<double> frameConvertPose(const std::vector<double>& pose, const std::string& from_frame,
                                       const std::string& to_frame);

  // Groups of external axes.
  int axisGroupAdd(const std::string& name, const std::vector<double>& pose, const std::string& ref_frame);
  int axisGroupDelete(const std::string& name);
  int axisGroupAddAxis(const std::string& group_name, const std::string& name, const std::string& parent,
                       const std::vector<double>& pose);
  int axisGroupUpdateAxis(const std::string& name, const std::vector<double>& pose);
  int axisGroupGetAxisIndex(const std::string& name);
  std::string axisGroupGetAxisName(int index);
  int axisGroupOffsetPositions(const std::string& group_name, const std::vector<double>& offset);
  int axisGroupMoveJoint(const std::string& group_name, const std::vector<double>& q, double a, double v);
  int axisGroupSpeedJoint(const std::string& group_name, const std::vector<double>& qd, double a, double t);
  std::vector<double> axisGroupGetActualPositions(const std::string& group_name);
  std::vector<double> axisGroupGetTargetPositions(const std::string& group_name);

 protected:
  SyncMoveImpl* d_ = nullptr;
};

using SyncMovePtr = std::shared_ptr<SyncMove>;

}  // namespace common_interface
}  // namespace zarn
