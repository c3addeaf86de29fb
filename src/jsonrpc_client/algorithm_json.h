#pragma once
// JSON forms of the robot management and algorithm types. Enums travel as names looked up
// in an ordered table: the first matching pair wins, and anything unmatched gives the first
// pair. Records are only sent, so they convert to JSON only.

#include <nlohmann/json.hpp>

#include "rpc/json_enum.h"
#include "zarn/common_interface/algorithm_types.h"
#include "zarn/common_interface/manage_types.h"

namespace zarn {
namespace common_interface {

ZARN_JSON_ENUM(OperationalModeType, {
    {OperationalModeType::Disabled, "Disabled"},
    {OperationalModeType::Automatic, "Automatic"},
    {OperationalModeType::Manual, "Manual"},
})

ZARN_JSON_ENUM(RobotControlModeType, {
    {RobotControlModeType::Unknown, "Unknown"},
    {RobotControlModeType::Position, "Position"},
    {RobotControlModeType::Speed, "Speed"},
    {RobotControlModeType::Servo, "Servo"},
    {RobotControlModeType::Freedrive, "Freedrive"},
    {RobotControlModeType::Force, "Force"},
    {RobotControlModeType::Torque, "Torque"},
    {RobotControlModeType::Collision, "Collision"},
})

// No value 0: a shape of 0 goes out as "Cube".
ZARN_JSON_ENUM(EnvelopingShape, {
    {EnvelopingShape::Cube, "Cube"},
    {EnvelopingShape::Column, "Column"},
    {EnvelopingShape::Stl, "Stl"},
})

ZARN_JSON_ENUM(MoveAxisType, {
    {MoveAxisType::Joint_2_6, "Joint_2_6"},
    {MoveAxisType::Joint_3_6, "Joint_3_6"},
    {MoveAxisType::Joint_4_6, "Joint_4_6"},
    {MoveAxisType::Joint_4_5_6, "Joint_4_5_6"},
})

// {"ep_args", "shape", "stl_path"}
void to_json(nlohmann::json& j, const Enveloping& e);
// The seven fields under their own names; envelopings as an array (empty when none).
void to_json(nlohmann::json& j, const TrajConfig& c);
// The six fields under their own names.
void to_json(nlohmann::json& j, const VibrationRecalibrationParameter& p);

}  // namespace common_interface
}  // namespace zarn
