#pragma once
// JSON forms of the motion interface's records (sent to the controller only).

#include <nlohmann/json.hpp>

#include "zarn/common_interface/motion_types.h"

namespace zarn {
namespace common_interface {

void to_json(nlohmann::json& j, const SpiralParameters& p);
void to_json(nlohmann::json& j, const CircleParameters& p);

}  // namespace common_interface
}  // namespace zarn
