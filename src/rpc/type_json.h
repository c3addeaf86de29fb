/*
 * Declares the JSON conversions for the shared types in namespace common_interface, where
 * nlohmann's get and json construction find them by argument-dependent lookup. Each enum gets a
 * two-way table of enumerator and name, built by ZARN_JSON_ENUM. Three records get functions
 * defined in type_json.cpp: RtdeRecipe and RobotSafetyParameterRange are written only, and
 * messages are read only, as a whole vector. The string in each pair is the exact text written for
 * that enumerator and the text matched when reading, so changing a spelling such as "Maintaince"
 * or "Stropping" changes what is sent and what is recognised. The message reader uses the
 * TraceLevel table for each element's "level".
 */
#pragma once
// JSON forms of the shared enums and records. Enums travel as names looked up in an ordered
// table: the first matching pair wins, and anything unmatched gives the first pair.

#include <nlohmann/json.hpp>

#include "rpc/json_enum.h"
#include "zarn/common_interface/safety_parameters.h"
#include "zarn/common_interface/type_def.h"

namespace zarn {
namespace common_interface {

// The order of pairs matters in every table: moving a pair changes which name wins when two pairs
// share a value, and which pair an unmatched input falls back to. Appending a new enumerator at
// the end leaves existing behaviour unchanged. Each table lists each enumerator with its own name,
// so a value read back from its own text gives the same enumerator.
ZARN_JSON_ENUM(RuntimeState, {
    {RuntimeState::Running, "Running"},
    {RuntimeState::Retracting, "Retracting"},
    {RuntimeState::Pausing, "Pausing"},
    {RuntimeState::Paused, "Paused"},
    {RuntimeState::Stopping, "Stopping"},
    {RuntimeState::Stopped, "Stopped"},
    {RuntimeState::Aborting, "Aborting"},
})

ZARN_JSON_ENUM(SafetyModeType, {
    {SafetyModeType::Undefined, "Undefined"},
    {SafetyModeType::Normal, "Normal"},
    {SafetyModeType::ReducedMode, "ReducedMode"},
    {SafetyModeType::Recovery, "Recovery"},
    {SafetyModeType::Violation, "Violation"},
    {SafetyModeType::ProtectiveStop, "ProtectiveStop"},
    {SafetyModeType::SafeguardStop, "SafeguardStop"},
    {SafetyModeType::SystemEmergencyStop, "SystemEmergencyStop"},
    {SafetyModeType::RobotEmergencyStop, "RobotEmergencyStop"},
    {SafetyModeType::Fault, "Fault"},
})

ZARN_JSON_ENUM(RobotModeType, {
    {RobotModeType::NoController, "NoController"},
    {RobotModeType::Disconnected, "Disconnected"},
    {RobotModeType::ConfirmSafety, "ConfirmSafety"},
    {RobotModeType::Booting, "Booting"},
    {RobotModeType::PowerOff, "PowerOff"},
    {RobotModeType::PowerOn, "PowerOn"},
    {RobotModeType::Idle, "Idle"},
    {RobotModeType::BrakeReleasing, "BrakeReleasing"},
    {RobotModeType::BackDrive, "BackDrive"},
    {RobotModeType::Running, "Running"},
    {RobotModeType::Maintaince, "Maintaince"},
    {RobotModeType::Error, "Error"},
    {RobotModeType::PowerOffing, "PowerOffing"},
})

ZARN_JSON_ENUM(JointStateType, {
    {JointStateType::Poweroff, "Poweroff"},
    {JointStateType::Idle, "Idle"},
    {JointStateType::Fault, "Fault"},
    {JointStateType::Running, "Running"},
    {JointStateType::Bootload, "Bootload"},
})

ZARN_JSON_ENUM(JointServoModeType, {
    {JointServoModeType::Unknown, "Unknown"},
    {JointServoModeType::Open, "Open"},
    {JointServoModeType::Current, "Current"},
    {JointServoModeType::Velocity, "Velocity"},
    {JointServoModeType::Position, "Position"},
    {JointServoModeType::Torque, "Torque"},
})

// The internal/external names come first, so 8 and 9 are written with them.
ZARN_JSON_ENUM(StandardOutputRunState, {
    {StandardOutputRunState::None, "None"},
    {StandardOutputRunState::Handguiding, "Handguiding"},
    {StandardOutputRunState::PowerOn, "PowerOn"},
    {StandardOutputRunState::StopLow, "StopLow"},
    {StandardOutputRunState::StopHigh, "StopHigh"},
    {StandardOutputRunState::RunningHigh, "RunningHigh"},
    {StandardOutputRunState::PausedHigh, "PausedHigh"},
    {StandardOutputRunState::AtHome, "AtHome"},
    {StandardOutputRunState::InternalEmergencyStop, "InternalEmergencyStop"},
    {StandardOutputRunState::ExternalEmergencyStop, "ExternalEmergencyStop"},
    {StandardOutputRunState::RobotEmergencyStop, "RobotEmergencyStop"},
    {StandardOutputRunState::SystemEmergencyStop, "SystemEmergencyStop"},
    {StandardOutputRunState::SystemError, "SystemError"},
    {StandardOutputRunState::NotSystemError, "NotSystemError"},
    {StandardOutputRunState::RobotOperable, "RobotOperable"},
    {StandardOutputRunState::OperationalMode, "OperationalMode"},
    {StandardOutputRunState::SafeguardStop, "SafeguardStop"},
    {StandardOutputRunState::ProtectiveStop, "ProtectiveStop"},
    {StandardOutputRunState::ProgramAborted, "ProgramAborted"},
})

ZARN_JSON_ENUM(StandardInputAction, {
    {StandardInputAction::Default, "Default"},
    {StandardInputAction::Handguide, "Handguide"},
    {StandardInputAction::PowerOn, "PowerOn"},
    {StandardInputAction::StartProgram, "StartProgram"},
    {StandardInputAction::StopProgram, "StopProgram"},
    {StandardInputAction::PauseProgram, "PauseProgram"},
    {StandardInputAction::ResumeProgram, "ResumeProgram"},
    {StandardInputAction::SlowDown1, "SlowDown1"},
    {StandardInputAction::SlowDown2, "SlowDown2"},
    {StandardInputAction::xSlowDown1, "xSlowDown1"},
    {StandardInputAction::xSlowDown2, "xSlowDown2"},
    {StandardInputAction::SafeStop, "SafeStop"},
    {StandardInputAction::RunningGuard, "RunningGuard"},
    {StandardInputAction::PowerOff, "PowerOff"},
    {StandardInputAction::MoveToFirstPoint, "MoveToFirstPoint"},
    {StandardInputAction::PopupDismiss, "PopupDismiss"},
    {StandardInputAction::GoHome, "GoHome"},
    {StandardInputAction::ConveyorTrack, "ConveyorTrack"},
    {StandardInputAction::xConveyorTrack, "xConveyorTrack"},
    {StandardInputAction::UnlockProtectiveStop, "UnlockProtectiveStop"},
})

ZARN_JSON_ENUM(SafetyInputAction, {
    {SafetyInputAction::Unassigned, "Unassigned"},
    {SafetyInputAction::EmergencyStop, "EmergencyStop"},
    {SafetyInputAction::SafeguardStop, "SafeguardStop"},
    {SafetyInputAction::SafeguardReset, "SafeguardReset"},
    {SafetyInputAction::ThreePositionSwitch, "ThreePositionSwitch"},
    {SafetyInputAction::OperationalMode, "OperationalMode"},
    {SafetyInputAction::HandGuide, "HandGuide"},
    {SafetyInputAction::ReducedMode, "ReducedMode"},
    {SafetyInputAction::AutomaticModeSafeguardStop, "AutomaticModeSafeguardStop"},
    {SafetyInputAction::AutomaticModeSafeguardReset, "AutomaticModeSafeguardReset"},
})

ZARN_JSON_ENUM(SafetyOutputRunState, {
    {SafetyOutputRunState::Unassigned, "Unassigned"},
    {SafetyOutputRunState::SystemEmergencyStop, "SystemEmergencyStop"},
    {SafetyOutputRunState::NotSystemEmergencyStop, "NotSystemEmergencyStop"},
    {SafetyOutputRunState::RobotMoving, "RobotMoving"},
    {SafetyOutputRunState::RobotNotMoving, "RobotNotMoving"},
    {SafetyOutputRunState::ReducedMode, "ReducedMode"},
    {SafetyOutputRunState::NotReducedMode, "NotReducedMode"},
    {SafetyOutputRunState::SafeHome, "SafeHome"},
    {SafetyOutputRunState::RobotNotStopping, "RobotNotStopping"},
})

ZARN_JSON_ENUM(ForceControlState, {
    {ForceControlState::Stopped, "Stopped"},
    {ForceControlState::Starting, "Starting"},
    {ForceControlState::Stropping, "Stropping"},
    {ForceControlState::Running, "Running"},
})

ZARN_JSON_ENUM(RefFrameType, {
    {RefFrameType::None, "None"},
    {RefFrameType::Tool, "Tool"},
    {RefFrameType::Path, "Path"},
    {RefFrameType::Base, "Base"},
})

ZARN_JSON_ENUM(TraceLevel, {
    {TraceLevel::FATAL, "FATAL"},
    {TraceLevel::ERROR, "ERROR"},
    {TraceLevel::WARNING, "WARNING"},
    {TraceLevel::INFO, "INFO"},
    {TraceLevel::DEBUG, "DEBUG"},
})

void to_json(nlohmann::json& j, const RtdeRecipe& recipe);

// Reads an array of messages; a malformed element is kept with code -1 and the fields
// read before the failure (the others value-initialised). A non-array is a type error.
void from_json(const nlohmann::json& j, std::vector<RobotMsg>& messages);

// Fixed-size float arrays become JSON arrays of doubles, two-dimensional ones become arrays of
// rows, and each params, trigger_planes and cubic element becomes an object. Values are not
// checked here; a NaN or an infinity is stopped when the value is written into a request.
void to_json(nlohmann::json& j, const RobotSafetyParameterRange& p);

}  // namespace common_interface
}  // namespace zarn
