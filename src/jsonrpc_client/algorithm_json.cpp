/*
 * Builds nlohmann::json objects from the algorithm configuration structs; the library finds these
 * to_json overloads by argument-dependent lookup, so the structs convert wherever a json is
 * expected.
 */
#include "jsonrpc_client/algorithm_json.h"

namespace zarn {
namespace common_interface {

void to_json(nlohmann::json& j, const Enveloping& e) {
  j = {{"shape", e.shape}, {"ep_args", e.ep_args}, {"stl_path", e.stl_path}};
}

void to_json(nlohmann::json& j, const TrajConfig& c) {
  nlohmann::json envelopings = nlohmann::json::array();
  // Each push_back converts one Enveloping through the overload above, keeping the list's order;
  // an empty list still yields an empty array.
  for (const auto& e : c.envelopings) envelopings.push_back(e);
  j = {{"envelopings", std::move(envelopings)},
       {"move_axis", c.move_axis},
       {"init_joint", c.init_joint},
       {"upper_joint_bound", c.upper_joint_bound},
       {"lower_joint_bound", c.lower_joint_bound},
       {"max_velocity", c.max_velocity},
       {"max_acceleration", c.max_acceleration}};
}

void to_json(nlohmann::json& j, const VibrationRecalibrationParameter& p) {
  j = {{"mass", p.mass},
       {"cog", p.cog},
       {"inertia", p.inertia},
       {"points", p.points},
       {"stiff_section", p.stiff_section},
       {"stiff_param", p.stiff_param}};
}

}  // namespace common_interface
}  // namespace zarn
