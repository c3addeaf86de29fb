#pragma once
// JSON forms of the force-control types.

#include <nlohmann/json.hpp>

#include "rpc/json_enum.h"
#include "zarn/common_interface/force_types.h"

namespace zarn {
namespace common_interface {

// Searched in this order; a value outside the enum goes out as "NONE".
ZARN_JSON_ENUM(TaskFrameType, {
    {TaskFrameType::NONE, "NONE"},
    {TaskFrameType::FRAME_FORCE, "FRAME_FORCE"},
    {TaskFrameType::POINT_FORCE, "POINT_FORCE"},
    {TaskFrameType::MOTION_FORCE, "MOTION_FORCE"},
    {TaskFrameType::TOOL_FORCE, "TOOL_FORCE"},
})

}  // namespace common_interface
}  // namespace zarn
