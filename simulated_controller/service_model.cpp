/*
 * Answers controller requests by full method name from a handler map built once in the
 * constructor: pose math through robot_math, named path buffers whose rows are queued as joint
 * moves on the MotionModel, IO banks with getters and setters, and run control. answer runs a
 * handler under the model's mutex, turns exceptions into no answer and refuses results holding
 * non-finite numbers. noteResult remembers the last "set" command of the robot and whether it was
 * refused, which getExecutionStatus reports. installServiceModel makes this model answer first,
 * the motion model second, and feeds every outcome to noteResult.
 */
#include "simulated_controller/service_model.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "simulated_controller/arm_model.h"
#include "simulated_controller/method_catalogue.h"
#include "simulated_controller/motion_model.h"
#include "simulated_controller/simulated_controller.h"
#include "zarn/robot_math.h"

namespace zarn::sim {

namespace rm = zarn::robot_math;

namespace {

using Doubles = std::vector<double>;

// Every row of a path buffer is queued with zero acceleration, zero blend and zero duration at
// this speed.
constexpr double kPathBufferSpeed = 1.0;  // rad/s a path buffer's rows are run at

// `params[key]` as `n` finite numbers; nothing when it is not that.
std::optional<Doubles> numbers(const json& params, const char* key, size_t n) {
  const auto it = params.find(key);
  if (it == params.end() || !it->is_array() || it->size() != n) return std::nullopt;
  Doubles out;
  for (const json& v : *it) {
    // NaN and infinities are rejected here, so the math handlers only see finite numbers.
    if (!v.is_number() || !std::isfinite(v.get<double>())) return std::nullopt;
    out.push_back(v.get<double>());
  }
  return out;
}

std::optional<double> number(const json& params, const char* key) {
  const auto it = params.find(key);
  if (it == params.end() || !it->is_number()) return std::nullopt;
  // Integers are accepted and converted; finiteness is not checked.
  return it->get<double>();
}

// `params[key]` as an int; nothing for another type or a value outside the int range
// (never wrapped).
std::optional<int> integer(const json& params, const char* key) {
  const auto it = params.find(key);
  if (it == params.end() || !it->is_number_integer()) return std::nullopt;
  // Unsigned and signed JSON integers are range-checked separately: 3000000000 gives nothing, -5
  // gives -5.
  if (it->is_number_unsigned()) {
    const auto v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(v);
  }
  const auto v = it->get<int64_t>();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(v);
}

// Whether `value` holds a number that is not finite (which JSON would carry as null).
bool hasNonFinite(const json& value) {
  // Integers can never be non-finite; arrays and objects are searched recursively.
  if (value.is_number_float()) return !std::isfinite(value.get<double>());
  if (value.is_structured())
    for (const json& v : value)
      if (hasNonFinite(v)) return true;
  return false;
}

std::optional<std::string> text(const json& params, const char* key) {
  const auto it = params.find(key);
  if (it == params.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A pose answer of two six-value poses p1 and p2.
template <typename F>
std::optional<json> twoPoses(const json& params, const char* k1, const char* k2, F&& f) {
  const auto p1 = numbers(params, k1, 6), p2 = numbers(params, k2, 6);
  if (!p1 || !p2) return std::nullopt;
  return json(f(*p1, *p2));
}

// One kind of IO: its count, digital bits or analog values.
struct IoBank {
  int count;
  std::vector<double> values;
  explicit IoBank(int n) : count(n), values(static_cast<size_t>(n), 0.0) {}
  bool has(int index) const { return index >= 0 && index < count; }
  // Bit i is set where value i is non-zero, for the first 32 values only: values {1, 0, 1} give 5.
  uint32_t mask() const {
    uint32_t m = 0;
    for (int i = 0; i < count && i < 32; ++i)
      if (values[static_cast<size_t>(i)] != 0.0) m |= 1u << i;
    return m;
  }
};

struct PathBuffer {
  // Capacity set at allocation; appends never take rows beyond it.
  size_t size = 0;  // allocated rows
  std::vector<Doubles> rows;
  // Cleared by every append, so a buffer must be evaluated again before it can be moved.
  bool evaluated = false;
};

}  // namespace

struct ServiceModel::Impl {
  using Handler = std::function<std::optional<json>(const json& params)>;

  std::shared_ptr<MotionModel> motion;
  std::string robot;
  // answer holds this lock while a handler runs, so handlers touch these members without locking.
  std::mutex mutex;  // guards everything below
  std::map<std::string, Handler> handlers;  // by full method name
  std::map<std::string, PathBuffer> buffers;
  std::string lastCommand;  // short name of the last configuration command
  std::string lastCommandState;  // "FINISHED" or "FAILED"
  std::map<std::string, IoBank> io;  // by kind name ("StandardDigitalInput", ...)

  // The path buffer that `params` names, or none.
  PathBuffer* named(const json& params) {
    const auto name = text(params, "name");
    // A missing or non-string name finds no buffer.
    const auto it = name ? buffers.find(*name) : buffers.end();
    return it == buffers.end() ? nullptr : &it->second;
  }

  Impl(std::shared_ptr<MotionModel> m, std::string r) : motion(std::move(m)), robot(std::move(r)) {
    addMath();
    addPathBuffers();
    addIo();
    addRuntime();
    // Both strings are empty until noteResult has recorded a command.
    handlers["RuntimeMachine.getExecutionStatus"] = [this](const json&) {
      return json::array({lastCommand, lastCommandState});
    };
  }

  void addMath() {
    auto& h = handlers;
    h["Math.poseAdd"] = [](const json& p) { return twoPoses(p, "p1", "p2", rm::pose_add); };
    h["Math.poseSub"] = [](const json& p) { return twoPoses(p, "p1", "p2", rm::pose_sub); };
    h["Math.poseTrans"] = [](const json& p) { return twoPoses(p, "pose_from", "pose_from_to", rm::pose_trans); };
    h["Math.poseDistance"] = [](const json& p) { return twoPoses(p, "p1", "p2", rm::pose_distance); };
    h["Math.poseAngleDistance"] = [](const json& p) { return twoPoses(p, "p1", "p2", rm::pose_angle_distance); };
    h["Math.interpolatePose"] = [](const json& p) -> std::optional<json> {
      const auto alpha = number(p, "alpha");
      if (!alpha) return std::nullopt;
      return twoPoses(p, "p1", "p2", [&](const Doubles& a, const Doubles& b) { return rm::interpolate_pose(a, b, *alpha); });
    };
    h["Math.poseEqual"] = [](const json& p) -> std::optional<json> {
      const auto eps = number(p, "eps");
      if (!eps) return std::nullopt;
      return twoPoses(p, "p1", "p2", [&](const Doubles& a, const Doubles& b) { return rm::pose_equal(a, b, *eps); });
    };
    h["Math.poseInverse"] = [](const json& p) -> std::optional<json> {
      const auto pose = numbers(p, "pose", 6);
      if (!pose) return std::nullopt;
      return json(rm::pose_inverse(*pose));
    };
    h["Math.rpyToQuaternion"] = [](const json& p) -> std::optional<json> {
      const auto rpy = numbers(p, "rpy", 3);
      if (!rpy) return std::nullopt;
      return json(rm::rpy_to_quaternion(*rpy));
    };
    h["Math.quaternionToRpy"] = [](const json& p) -> std::optional<json> {
      const auto q = numbers(p, "quant", 4);
      if (!q) return std::nullopt;
      return json(rm::quaternion_to_rpy(*q));
    };
    h["Math.tcpOffsetIdentify"] = [](const json& p) -> std::optional<json> {
      const auto it = p.find("poses");
      // More than 1000 poses, or any row that is not six finite numbers, gives no answer; each row
      // is wrapped in an object so numbers() can check it.
      if (it == p.end() || !it->is_array() || it->size() > 1000) return std::nullopt;
      rm::VectorList poses;
      for (const json& row : *it) {
        const auto pose = numbers(json{{"p", row}}, "p", 6);
        if (!pose) return std::nullopt;
        poses.push_back(*pose);
      }
      Doubles tool;
      // Any calibration result other than 1, or fewer than three tool values, answers a zero pose
      // with -1; on success only the translation is returned and the rotation is zero.
      if (rm::calibrate_tcp(poses, tool) != 1 || tool.size() < 3) return json::array({Doubles(6, 0.0), -1});
      return json::array({Doubles{tool[0], tool[1], tool[2], 0.0, 0.0, 0.0}, 0});
    };
  }

  void addPathBuffers() {
    auto& h = handlers;
    const std::string m = robot + ".MotionControl.";
    h[m + "pathBufferAlloc"] = [this](const json& p) -> std::optional<json> {
      const auto name = text(p, "name");
      const auto size = integer(p, "size");
      // Bad arguments are answered with -1 rather than left unanswered.
      if (!name || !size || *size <= 0 || *size > kMaxPathRows) return json(-1);
      // A new name is refused once the buffer limit is reached; re-allocating an existing name
      // replaces that buffer, dropping its rows and evaluation, even at the limit.
      if (buffers.count(*name) == 0 && buffers.size() >= static_cast<size_t>(kMaxPathBuffers)) return json(-1);
      PathBuffer buffer;
      buffer.size = static_cast<size_t>(*size);
      buffers[*name] = std::move(buffer);
      return json(0);
    };
    h[m + "pathBufferAppend"] = [this](const json& p) -> std::optional<json> {
      PathBuffer* buffer = named(p);
      const auto rows = p.find("waypoints");
      if (!buffer || rows == p.end() || !rows->is_array()) return json(-1);
      // Rows never exceed size (allocation starts empty, appends check first), so this unsigned
      // subtraction cannot wrap.
      if (rows->size() > buffer->size - buffer->rows.size()) return json(-1);  // beyond the allocated size
      // Rows are collected first, so one bad row leaves the buffer unchanged.
      std::vector<Doubles> added;
      for (const json& row : *rows) {
        const auto q = numbers(json{{"q", row}}, "q", 6);
        if (!q) return json(-1);
        added.push_back(*q);
      }
      buffer->rows.insert(buffer->rows.end(), added.begin(), added.end());
      buffer->evaluated = false;
      return json(0);
    };
    h[m + "pathBufferEval"] = [this](const json& p) -> std::optional<json> {
      PathBuffer* buffer = named(p);
      // An empty or unknown buffer cannot be evaluated.
      if (!buffer || buffer->rows.empty()) return json(-1);
      buffer->evaluated = true;
      return json(0);
    };
    h[m + "pathBufferValid"] = [this](const json& p) -> std::optional<json> {
      const PathBuffer* buffer = named(p);
      return json(buffer && buffer->evaluated);
    };
    h[m + "pathBufferFree"] = [this](const json& p) -> std::optional<json> {
      const auto name = text(p, "name");
      // 0 only when a buffer of that name existed and was removed.
      return json(name && buffers.erase(*name) == 1 ? 0 : -1);
    };
    h[m + "pathBufferList"] = [this](const json&) -> std::optional<json> {
      json names = json::array();
      // Names come in the map's sorted order, not allocation order.
      for (const auto& entry : buffers) names.push_back(entry.first);
      return names;
    };
    h[m + "movePathBuffer"] = [this, m](const json& p) -> std::optional<json> {
      const PathBuffer* buffer = named(p);
      if (!buffer || !buffer->evaluated) return json(-1);
      // Every row is checked before any is queued.
      for (const Doubles& q : buffer->rows)
        if (!arm::isJoints(q)) return json(-1);  // nothing moves unless every row can
      for (const Doubles& q : buffer->rows) {
        const json move = {{"q", q}, {"a", 0.0}, {"v", kPathBufferSpeed}, {"blend_radius", 0.0}, {"duration", 0.0}};
        // A refusal here answers -1, but rows queued before it stay queued.
        const auto queued = motion->answer(m + "moveJoint", move);
        if (!queued || *queued != json(0)) return json(-1);
      }
      return json(0);
    };
  }

  // Run control of the robot's moves.
  void addRuntime() {
    // "abort" and "stop" both call MotionModel::stop.
    const std::pair<const char*, void (MotionModel::*)()> controls[] = {
        {"pause", &MotionModel::pause}, {"resume", &MotionModel::resume},
        {"stop", &MotionModel::stop},   {"abort", &MotionModel::stop}};
    for (const auto& [name, control] : controls)
      handlers[std::string("RuntimeMachine.") + name] = [this, control = control](const json&) -> std::optional<json> {
        ((*motion).*control)();
        return json(0);
      };
    for (const char* name : {"getStatus", "getRuntimeState"})
      handlers[std::string("RuntimeMachine.") + name] = [this](const json&) -> std::optional<json> {
        // Only "Paused" or "Stopped" is ever reported.
        return json(motion->state().paused ? "Paused" : "Stopped");
      };
  }

  // Digital getters and setters of one kind by index, its count and its bits.
  void addIo() {
    const struct {
      const char* kind;
      int count;
      bool output;
      bool analog;
    } kinds[] = {
        {"StandardDigitalInput", kStandardDigital, false, false},
        {"StandardDigitalOutput", kStandardDigital, true, false},
        {"ConfigurableDigitalInput", kConfigurable, false, false},
        {"ConfigurableDigitalOutput", kConfigurable, true, false},
        {"StaticLinkInput", kStaticLinkInputs, false, false},
        {"StaticLinkOutput", kStaticLinkOutputs, true, false},
        {"ToolDigitalInput", kToolDigital, false, false},
        {"ToolDigitalOutput", kToolDigital, true, false},
        {"StandardAnalogInput", kStandardAnalog, false, true},
        {"StandardAnalogOutput", kStandardAnalog, true, true},
        {"ToolAnalogInput", kToolAnalog, false, true},
        {"ToolAnalogOutput", kToolAnalog, true, true},
    };
    const std::string c = robot + ".IoControl.";
    for (const auto& k : kinds) {
      const std::string kind = k.kind;
      io.emplace(kind, IoBank(k.count));
      // std::map nodes do not move when later kinds are inserted, so each bank pointer captured
      // below stays valid for the model's life.
      IoBank* bank = &io.at(kind);
      handlers[c + "get" + kind + "Num"] = [bank](const json&) { return json(bank->count); };
      handlers[c + "get" + kind + "s"] = [bank](const json&) { return json(bank->mask()); };
      const bool analog = k.analog;
      handlers[c + "get" + kind] = [bank, analog](const json& p) -> std::optional<json> {
        const auto index = integer(p, "index");
        const double v = index && bank->has(*index) ? bank->values[static_cast<size_t>(*index)] : 0.0;
        // Digital kinds answer a bool and analog kinds a double; a missing or out-of-range index
        // answers 0 or false instead of an error.
        return analog ? json(v) : json(v != 0.0);
      };
      if (!k.output) continue;
      const auto set = [bank, analog](const json& p) -> std::optional<json> {
        const auto index = integer(p, "index");
        const auto it = p.find("value");
        // The value may be a bool or a number; anything else, or a bad index, answers -1.
        if (!index || !bank->has(*index) || it == p.end() || !(it->is_boolean() || it->is_number())) return json(-1);
        const double v = it->is_boolean() ? (it->get<bool>() ? 1.0 : 0.0) : it->get<double>();
        // Digital values are stored as 0 or 1: setting 0.3 stores 1.0.
        bank->values[static_cast<size_t>(*index)] = analog ? v : (v != 0.0 ? 1.0 : 0.0);
        return json(0);
      };
      handlers[c + "set" + kind] = set;
      // A pulse is stored like a plain set, with no timing.
      if (!analog) handlers[c + "set" + kind + "Pulse"] = set;
    }
    // The tool IO's directions: all inputs at start.
    auto directions = std::make_shared<std::vector<bool>>(static_cast<size_t>(kToolDigital), true);
    // One shared vector backs both the getter and the setter; an out-of-range index reads as
    // false.
    handlers[c + "isToolIoInput"] = [directions](const json& p) -> std::optional<json> {
      const auto index = integer(p, "index");
      return json(index && *index >= 0 && *index < kToolDigital ? bool((*directions)[static_cast<size_t>(*index)]) : false);
    };
    handlers[c + "setToolIoInput"] = [directions](const json& p) -> std::optional<json> {
      const auto index = integer(p, "index");
      const auto it = p.find("input");
      if (!index || *index < 0 || *index >= kToolDigital || it == p.end() || !it->is_boolean()) return json(-1);
      (*directions)[static_cast<size_t>(*index)] = it->get<bool>();
      return json(0);
    };
  }

  // The short name of a configuration command of the robot's interfaces
  // ("robot1.RobotConfig.setTcpOffset" gives "setTcpOffset"), or "".
  std::string commandName(const std::string& method) const {
    // The method must begin with the robot name and a dot; then the part after the last dot counts
    // only if it starts with "set", so IO setters count too and
    // "robot1.IoControl.getToolAnalogInput" gives "".
    if (method.compare(0, robot.size() + 1, robot + ".") != 0) return "";
    const std::string name = method.substr(method.rfind('.') + 1);
    return name.compare(0, 3, "set") == 0 ? name : "";
  }
};

ServiceModel::ServiceModel(std::shared_ptr<MotionModel> motion, std::string robot)
    : impl_(std::make_unique<Impl>(std::move(motion), std::move(robot))) {}

ServiceModel::~ServiceModel() = default;

std::optional<json> ServiceModel::answer(const std::string& method, const json& params) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const auto it = impl_->handlers.find(method);
  if (it == impl_->handlers.end()) return std::nullopt;
  std::optional<json> result;
  try {
    // Handlers always receive an object, so non-object params are read as having no keys.
    result = it->second(params.is_object() ? params : json::object());
  } catch (const std::exception&) {
    return std::nullopt;  // a value of another type than expected: the method's default
  }
  // Thrown outside the try, so it reaches the caller instead of becoming no answer; the lock is
  // released on unwind.
  if (result && hasNonFinite(*result)) throw ResponderError(-32602, "result out of range");
  return result;
}

void ServiceModel::noteResult(const std::string& method, const std::optional<json>& result) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const std::string name = impl_->commandName(method);
  // No answer records nothing, and neither do methods outside the robot's "set" commands.
  if (name.empty() || !result) return;
  // Only a non-zero number counts as refused: -1 gives "FAILED", while true, 0 or an array gives
  // "FINISHED".
  const bool refused = result->is_number() && *result != json(0);
  impl_->lastCommand = name;
  impl_->lastCommandState = refused ? "FAILED" : "FINISHED";
}

std::shared_ptr<ServiceModel> installServiceModel(SimulatedController& controller, std::shared_ptr<MotionModel> motion,
                                                  const std::string& robot) {
  auto model = std::make_shared<ServiceModel>(motion, robot);
  controller.setResponder([model, motion, robot](const Request& r) -> std::optional<json> {
    std::optional<json> a;
    try {
      a = model->answer(r.method, r.params);
      // The motion model is asked when this model has no handler or its handler threw one of the
      // exceptions answer catches.
      if (!a) a = motion->answer(r.method, r.params);
    } catch (...) {
      // Any thrown error, such as the range error above, is recorded as a refusal before it is
      // rethrown.
      model->noteResult(r.method, json(-1));
      throw;
    }
    // The controller's default answer for a method of the interfaces no model handles.
    model->noteResult(r.method, a ? a : defaultAnswer(r.method, {robot}, {}));
    // When neither model answers, nothing is returned; the default answer served only for the
    // record above.
    return a;
  });
  return model;
}

}  // namespace zarn::sim
