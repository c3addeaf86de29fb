#pragma once
// JSON forms of the robot configuration interface's enums and records.

#include <nlohmann/json.hpp>

#include "rpc/json_enum.h"
#include "zarn/common_interface/config_types.h"

namespace zarn {
namespace common_interface {

// Compared with the result as JSON values: anything that equals no name (another text, a
// number, null) gives None.
ZARN_JSON_ENUM(SafeguedStopType, {
    {SafeguedStopType::None, "None"},
    {SafeguedStopType::SafeguedStopIOInput, "SafeguedStopIOInput"},
    {SafeguedStopType::SafeguedStop3PE, "SafeguedStop3PE"},
    {SafeguedStopType::SafeguedStopOperational, "SafeguedStopOperational"},
})

inline void to_json(nlohmann::json& j, const WObjectData& w) {
  j = nlohmann::json{{"remote_tool", w.remote_tool},
                     {"attach_frame", w.attach_frame},
                     {"user_coord", w.user_coord},
                     {"obj_coord", w.obj_coord}};
}

}  // namespace common_interface
}  // namespace zarn
