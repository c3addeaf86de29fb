/*
 * Converts the shared records to and from nlohmann JSON: the three record serialisers build a json
 * value member by member, and the message reader turns an array into RobotMsg values. The message
 * reader reads timestamps and codes through two local helpers, so a float, a boolean or an
 * out-of-range number gives a defined result or a caught failure. Fixed float arrays are written
 * through small helpers that widen each element to double.
 */
#include "rpc/type_json.h"

#include <cmath>
#include <stdexcept>

namespace zarn {
namespace common_interface {

using nlohmann::json;

// The keys are written as they stand, including "chanel"; each member goes through its own JSON
// conversion.
void to_json(json& j, const RtdeRecipe& r) {
  j = json{{"to_server", r.to_server},
           {"chanel", r.chanel},
           {"frequency", r.frequency},
           {"trigger", r.trigger},
           {"segments", r.segments}};
}

namespace {

uint64_t timestampFrom(const json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer()) return static_cast<uint64_t>(v.get<int64_t>());
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    // Negative floats wrap as signed integers do; anything unrepresentable fails.
    if (!(d > -9223372036854775808.0 && d < 18446744073709551616.0))
      throw std::out_of_range("timestamp out of range");
    return d < 0 ? static_cast<uint64_t>(static_cast<int64_t>(d)) : static_cast<uint64_t>(d);
  }
  throw std::invalid_argument("type must be number, but is " + std::string(v.type_name()));
}

// Integers keep their low 32 bits: 4294967295 reads as -1 and 4294967296 as 0. Floats are
// truncated toward zero, so 3.9 gives 3; a float outside the int range throws out_of_range. A
// boolean gives 1 or 0.
int codeFrom(const json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_unsigned()) return static_cast<int>(static_cast<uint32_t>(v.get<uint64_t>()));
  if (v.is_number_integer()) return static_cast<int>(static_cast<uint32_t>(v.get<int64_t>()));
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) throw std::out_of_range("code out of range");
    return static_cast<int>(d);
  }
  throw std::invalid_argument("type must be number, but is " + std::string(v.type_name()));
}

}  // namespace

void from_json(const json& j, std::vector<RobotMsg>& messages) {
  // Error 302 with the library's wording, so the failure reads like any other failed get.
  if (!j.is_array())
    throw json::type_error::create(302, std::string("type must be array, but is ") + j.type_name(), &j);
  std::vector<RobotMsg> out;
  out.reserve(j.size());
  for (const auto& e : j) {
    // Value-initialised, so the fields after a failed one stay zero or empty. The catch also takes
    // at()'s out_of_range for a missing key, and it sets code to -1 even when code itself was
    // read.
    RobotMsg m{};
    try {
      m.level = e.at("level").get<TraceLevel>();
      m.timestamp = timestampFrom(e.at("timestamp"));
      m.code = codeFrom(e.at("code"));
      m.source = e.at("source").get<std::string>();
      m.args = e.at("args").get<std::vector<std::string>>();
    } catch (const std::exception&) {
      m.code = -1;
    }
    out.push_back(std::move(m));
  }
  // The caller's vector is replaced only once every element has been read.
  messages = std::move(out);
}

namespace {

// Each float is widened to double, so the dump writes the double's digits: 0.1f appears as
// 0.10000000149011612.
template <size_t N>
json floats(const float (&a)[N]) {
  json out = json::array();
  for (float f : a) out.push_back(static_cast<double>(f));
  return out;
}

template <size_t R, size_t C>
json floatRows(const float (&a)[R][C]) {
  json out = json::array();
  for (const auto& row : a) out.push_back(floats(row));
  return out;
}

json floats(const std::vector<float>& v) {
  json out = json::array();
  for (float f : v) out.push_back(static_cast<double>(f));
  return out;
}

// One entry of the params list; restrict_elbow is copied element by element as 32-bit integers.
json paramJson(const RobotSafetyParameterRange::ParamType& p) {
  json restrict = json::array();
  for (int32_t r : p.restrict_elbow) restrict.push_back(r);
  return json{{"power", p.power},
              {"momentum", p.momentum},
              {"stop_time", p.stop_time},
              {"stop_distance", p.stop_distance},
              {"tcp_speed", p.tcp_speed},
              {"elbow_speed", p.elbow_speed},
              {"tcp_force", p.tcp_force},
              {"elbow_force", p.elbow_force},
              {"qmin", floats(p.qmin)},
              {"qmax", floats(p.qmax)},
              {"qdmax", floats(p.qdmax)},
              {"joint_torque", floats(p.joint_torque)},
              {"tool_orientation", floats(p.tool_orientation)},
              {"tool_deviation", p.tool_deviation},
              {"planes", floatRows(p.planes)},
              {"restrict_elbow", restrict}};
}

}  // namespace

// The key order below does not set the output order: a default nlohmann object keeps its keys
// sorted, so the dump lists them by key. No value is checked for NaN or infinity here; appendJson
// throws NonFiniteNumber when such a value is written into a request.
void to_json(json& j, const RobotSafetyParameterRange& p) {
  json params = json::array();
  for (const auto& set : p.params) params.push_back(paramJson(set));
  json planes = json::array();
  for (const auto& t : p.trigger_planes)
    planes.push_back(json{{"plane", floats(t.plane)}, {"restrict_elbow", t.restrict_elbow}});
  json cubic = json::array();
  for (const auto& c : p.cubic)
    cubic.push_back(json{{"orig", floats(c.orig)}, {"size", floats(c.size)}, {"restrict_elbow", c.restrict_elbow}});
  j = json{{"crc32", p.crc32},
           {"params", params},
           {"trigger_planes", planes},
           {"cubic", cubic},
           {"tools", floatRows(p.tools)},
           {"tool_inclination", p.tool_inclination},
           {"tool_azimuth", p.tool_azimuth},
           {"safety_home", floats(p.safety_home)},
           {"safety_input_emergency_stop", p.safety_input_emergency_stop},
           {"safety_input_safeguard_stop", p.safety_input_safeguard_stop},
           {"safety_input_safeguard_reset", p.safety_input_safeguard_reset},
           {"safety_input_auto_safeguard_stop", p.safety_input_auto_safeguard_stop},
           {"safety_input_auto_safeguard_reset", p.safety_input_auto_safeguard_reset},
           {"safety_input_three_position_switch", p.safety_input_three_position_switch},
           {"safety_input_operational_mode", p.safety_input_operational_mode},
           {"safety_input_reduced_mode", p.safety_input_reduced_mode},
           {"safety_input_handguide", p.safety_input_handguide},
           {"safety_output_emergency_stop", p.safety_output_emergency_stop},
           {"safety_output_not_emergency_stop", p.safety_output_not_emergency_stop},
           {"safety_output_robot_moving", p.safety_output_robot_moving},
           {"safety_output_robot_steady", p.safety_output_robot_steady},
           {"safety_output_reduced_mode", p.safety_output_reduced_mode},
           {"safety_output_not_reduced_mode", p.safety_output_not_reduced_mode},
           {"safety_output_safe_home", p.safety_output_safe_home},
           {"safety_output_robot_not_stopping", p.safety_output_robot_not_stopping},
           {"safety_output_safetyguard_stop", p.safety_output_safetyguard_stop},
           {"tp_3pe_for_handguide", p.tp_3pe_for_handguide},
           {"allow_manual_high_speed", p.allow_manual_high_speed}};
}

}  // namespace common_interface
}  // namespace zarn
