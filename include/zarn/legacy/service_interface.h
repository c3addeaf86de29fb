#pragma once
// The legacy service interface: one object drives one robot through the controller's RPC
// channel and real-time data stream, with the older motion vocabulary, client-side move
// profile and C callbacks.
//
//   kivo_robot_namespace::ServiceInterface robot;
//   robot.robotServiceLogin("192.168.0.1", 30000, "user", "password");  // RPC on port + 4,
//                                                                       // real-time on + 10
//   robot.robotServiceInitGlobalMoveProfile();
//   robot.robotServiceJointMove(target, true);
//
// Every method returns a legacy result code (RobotErrorCode: 0 success, 10000 to 10024 and
// 11025 to 11028 with texts, 30000 not supported, -1 refused command or missing record)
// unless stated. A failed remote call writes its text to standard error and returns the
// code it maps to. Progress and limit messages go to standard output.
//
// One thread uses a service at a time (or the caller's own lock serialises the calls);
// robotMoveFastStop may come from another thread to end a wait. The registered callbacks
// run on the real-time thread, one at a time.

#include <memory>
#include <string>
#include <vector>

#include "zarn/export.h"
#include "zarn/kivo_sdk/rpc_client.h"
#include "zarn/kivo_sdk/rtde_client.h"
#include "zarn/legacy/legacy_types.h"

namespace kivo_robot_namespace {

class ZARN_API ServiceInterface {
 public:
  // Builds an RPC client and a real-time client; connects nothing.
  ServiceInterface();
  // Releases both clients; neither logs out nor disconnects explicitly. No callback of this
  // service runs after the destructor returned.
  ~ServiceInterface();
  ServiceInterface(const ServiceInterface&) = delete;
  ServiceInterface& operator=(const ServiceInterface&) = delete;

  // ---- Records and codes ----

  // Text of a legacy result code; the empty text for codes without one.
  static std::string getErrDescByCode(RobotErrorCode code);

  static void initPosDataType(Pos& pos);                      // zero
  static void initOriDataType(Ori& ori);                      // (1, 0, 0, 0)
  static void initToolInEndDescDataType(ToolInEndDesc& tool);  // zero position, unit orientation
  static void initToolInertiaDataType(ToolInertia& inertia);  // zero
  static void initToolDynamicsParamDataType(ToolDynamicsParam& dynamics);  // zero
  // Zeroes the joint angles only.
  static void initWayPointDataType(wayPoint_S& waypoint);
  // Off, zero offset, unit orientation.
  static void initMoveRelativeDataType(MoveRelative& relative);
  // Kind, method and calibration joints zero; the tool as initToolInEndDescDataType.
  static void initCoordCalibrateByJointAngleAndToolDataType(CoordCalibrateByJointAngleAndTool& frame);

  // ---- Service, login and logout ----

  // Connects the RPC channel on port + 4 and the real-time stream on port + 10, logs in to
  // both and subscribes the state, message, IO and safety topics. 0; 10003 when a
  // connection or login fails; -1 when a topic cannot be set; 10024 when the controller
  // reports no robot.
  int robotServiceLogin(const std::string& host, int port, const std::string& userName,
                        const std::string& password);
  // The login, then the legacy robot type and the Denavit-Hartenberg parameters (written
  // only when the login returns 0).
  int robotServiceLogin(const std::string& host, int port, const std::string& userName,
                        const std::string& password, RobotType& robotType, RobotDhPara& dhPara);
  // Logs both clients out (disconnects neither). 0.
  int robotServiceLogout();
  // Writes whether the RPC client is logged in and returns it as 1 or 0.
  int robotServiceGetConnectStatus(bool& connected);
  // Powers the robot on and starts it; with `wait` retries up to ten times, one second apart.
  int robotServiceRobotHandShake(bool wait);
  // Stops the program and powers off; with `wait` polls the robot mode until PowerOff (at
  // most 100 polls, 100 ms apart). 0.
  int robotServiceRobotShutdown(bool wait);
  // "0.26.0".
  std::string getVersion();
  std::shared_ptr<zarn::kivo_sdk::RpcClient> getRpcClient();
  // The real-time client stays usable after this service is destroyed.
  std::shared_ptr<zarn::kivo_sdk::RtdeClient> getRtdeClient();
  // The legacy robot type number found by the last login (-1 before one found it).
  int getRobotType();

  // ---- Events and real-time push ----

  // A null push callback keeps the stored one and switches all three pushes off.
  int robotServiceRegisterRealTimeJointStatusCallback(RealTimeJointStatusCallback callback, void* arg);
  int robotServiceRegisterRealTimeRoadPointCallback(RealTimeRoadPointCallback callback, void* arg);
  int robotServiceRegisterRealTimeEndSpeedCallback(RealTimeEndSpeedCallback callback, void* arg);
  // A null callback clears the stored one.
  int robotServiceRegisterRobotEventInfoCallback(RobotEventCallback callback, void* arg);
  // A null callback is ignored.
  int robotServiceRegisterMovepStepNumNotifyCallback(MovepStepNumNotifyCallback callback, void* arg);
  // Routes the RPC client's log lines to `callback`; a null callback returns 10002.
  int robotServiceRegisterLogPrintCallback(RobotLogPrintCallback callback, void* arg);
  // Each switches the one shared switch of the three pushes (joint status, waypoint, speed).
  int robotServiceSetRealTimeJointStatusPush(bool enable);
  int robotServiceSetRealTimeRoadPointPush(bool enable);
  int robotServiceSetRealTimeEndSpeedPush(bool enable);

  // ---- Moves and waiting ----

  // Line and joint moves to a waypoint's joint angles (its pose fields are not read), with
  // the global move profile and, when enabled, the global relative offset. With `wait`,
  // returns once the move ended (waitarrive).
  int robotServiceLineMove(wayPoint_S& target, bool wait);
  int robotServiceLineMove(double* jointAngles, bool wait);
  int robotServiceJointMove(wayPoint_S& target, bool wait);
  int robotServiceJointMove(double* jointAngles, bool wait);
  // Moves with a profile: its limits, blend radius and tool stay in the global profile;
  // its relative move and user frame apply to this move.
  int robotServiceLineMove(MoveProfile_t& profile, double* jointAngles, bool wait);
  int robotServiceJointMove(MoveProfile_t& profile, double* jointAngles, bool wait);
  // To a position in `frame`, keeping the current orientation.
  int robotMoveLineToTargetPosition(const CoordCalibrateByJointAngleAndTool& frame, const Pos& position,
                                    const ToolInEndDesc& tool, bool wait);
  int robotMoveJointToTargetPosition(const CoordCalibrateByJointAngleAndTool& frame, const Pos& position,
                                     const ToolInEndDesc& tool, bool wait);
  // By an offset in `frame`, through the controller's path offset.
  int robotMoveLineToTargetPositionByRelative(const CoordCalibrateByJointAngleAndTool& frame,
                                              const MoveRelative& relative, bool wait);
  int robotMoveJointToTargetPositionByRelative(const CoordCalibrateByJointAngleAndTool& frame,
                                               const MoveRelative& relative, bool wait);
  // Turns the tool about `axis` (three values, normalised here; a zero or non-finite axis
  // returns 10002) by `angle` radians, keeping its position.
  int robotServiceRotateMove(const CoordCalibrateByJointAngleAndTool& frame, const double* axis, double angle,
                             bool wait);
  int robotServiceRotateMoveToWaypoint(const wayPoint_S& target, bool wait);
  int robotServiceFollowModeJointMove(double* jointAngles);
  // Waits for the move just queued: 0, or the error an event stored meanwhile, or the
  // mapped code of a failed poll.
  int waitarrive();
  // Waits until no move executes; `timeoutMs` 0 or negative: no time limit.
  int robotWaitMotionFinish(int timeoutMs);
  int robotMoveStop();
  // Also ends a waitarrive running in another thread.
  int robotMoveFastStop();
  int rootServiceRobotMoveControl(RobotMoveControlCommand command);

  // ---- Move profile ----

  // Resets joint limits (25.0), line limits (3.0), blend radius (0), the waypoint list, the
  // loop count, the relative move and the profile tool.
  int robotServiceInitGlobalMoveProfile();
  // Limits are in (0, max]; a refused value prints a message and returns 10002.
  int robotServiceSetGlobalMoveJointMaxAcc(const JointVelcAccParam& values);   // max 167.5517...
  int robotServiceSetGlobalMoveJointMaxVelc(const JointVelcAccParam& values);  // max 8.7268...
  void robotServiceGetGlobalMoveJointMaxAcc(JointVelcAccParam& values);
  void robotServiceGetGlobalMoveJointMaxVelc(JointVelcAccParam& values);
  int robotServiceSetGlobalMoveEndMaxLineAcc(double value);   // max 80.01
  int robotServiceSetGlobalMoveEndMaxLineVelc(double value);  // max 5.01
  int robotServiceSetGlobalMoveEndMaxAngleAcc(double value);   // max 2000.01 degrees
  int robotServiceSetGlobalMoveEndMaxAngleVelc(double value);  // max 180.01 degrees
  void robotServiceGetGlobalMoveEndMaxLineAcc(double& value);
  void robotServiceGetGlobalMoveEndMaxLineVelc(double& value);
  void robotServiceGetGlobalMoveEndMaxAngleAcc(double& value);
  void robotServiceGetGlobalMoveEndMaxAngleVelc(double& value);
  // Ratios outside (0, 1) become 1.0.
  int robotServiceSetJerkAccRatio(double ratio);
  void robotServiceGetJerkAccRatio(double& ratio);
  int robotServiceSetAngleJerkAccRatio(double ratio);
  void robotServiceGetAngleJerkAccRatio(double& ratio);
  // Radius in [0.001, 1]; otherwise 10018.
  int robotServiceSetGlobalBlendRadius(float radius);
  float robotServiceGetGlobalBlendRadius();
  // Arrival-ahead settings are stored only.
  int robotServiceSetArrivalAheadBlendDistanceMode(double distance);
  int robotServiceSetArrivalAheadDistanceMode(double distance);
  int robotServiceSetArrivalAheadTimeMode(double seconds);
  int robotServiceSetNoArrivalAhead();
  int robotServiceSetTrackPlaybackCycle(double seconds);
  double robotServiceGetTrackPlaybackCycle();
  void robotServiceSetGlobalCircularLoopTimes(int times);
  int robotServiceGetGlobalCircularLoopTimes();
  // The relative offset of the waypoint moves, in `frame`; without a frame, in the base frame.
  int robotServiceSetMoveRelativeParam(const MoveRelative& relative, const CoordCalibrateByJointAngleAndTool& frame);
  int robotServiceSetMoveRelativeParam(const MoveRelative& relative);

  // Global waypoint list of the track moves.
  int robotServiceAddGlobalWayPoint(const wayPoint_S& waypoint);
  // Asks the controller for the pose of the joint angles; 10001 when it cannot.
  int robotServiceAddGlobalWayPoint(const double* jointAngles);
  void robotServiceGetGlobalWayPointVector(std::vector<wayPoint_S>& waypoints);
  void robotServiceClearGlobalWayPointVector();

  // ---- Parameters kept in this object ----

  int robotServiceGetRobotJointsParameter(RobotJointsParameter& parameter);
  int robotServiceSetRobotJointsParameter(const RobotJointsParameter& parameter);
  int robotServiceGetRegulateSpeedModeParam(RegulateSpeedModeParamConfig_t& parameter);
  int robotServiceSetRegulateSpeedModeParam(const RegulateSpeedModeParamConfig_t& parameter);
  int robotServiceGetRobotBaseParameters(RobotBaseParameters& parameter);
  // Stores the record, then returns 30000.
  int robotServiceSetRobotBaseParameters(const RobotBaseParameters& parameter);
  int robotServiceGetSeamTrackingParameters(SeamTracking& parameter);
  int robotServiceSetSeamTrackingParameters(const SeamTracking& parameter);
  int robotServiceGetRobotRecognitionParam(int type, RobotRecongnitionParam& parameter);
  int robotServiceSetRobotRecognitionParam(const RobotRecongnitionParam& parameter);
  // `enable` is neither written nor read.
  int robotServiceGetJointRangeOfMotion(JointRangeOfMotion& range);
  // Stores the ranges, then returns 10001.
  int robotServiceSetJointRangeOfMotion(const JointRangeOfMotion& range);
  // True when joint 6 ranges over exactly [-180, 180].
  int robotServiceGetJoint6Rotate360EnableFlag(bool& enabled);
  int robotServiceGetToolKinematicsParam(ToolInEndDesc& tool);
  int robotServiceGetMacCommunicationStatus(bool& connected);

  // ---- Calls the controller does not offer: 30000, arguments untouched ----

  int moveMorvelTrack();
  int morvelRoadPointHandle(const char* file, const double* jointAngles, ToolInEndDesc& tool, wayPoint_S& waypoint);
  int HandlePosesFromFile(const char* file, const double* jointAngles, ToolInEndDesc& tool,
                          std::vector<wayPoint_S>& waypoints);
  int robotServiceForceControlCalibrationZero();
  int moveCacheTrack();
  int robotServiceSetForceControlMass(double* values);
  int parseRoadPointFileAndCacheResult(const char* file, const double* jointAngles, ToolInEndDesc& tool,
                                       wayPoint_S& waypoint);
  int robotServiceSetForceControlDamp(double* values);
  int robotServiceSetForceControlStiffness(double* values);
  int parsePoseListeAsRoadpointCollection(const double* jointAngles, const ToolInEndDesc& tool,
                                          const std::vector<PositionAndQuaternion>& poses,
                                          std::vector<wayPoint_S>& waypoints);
  int robotServiceSetForceMaxValue(double* values);
  int parseFileAsRoadpointCollection(const char* file, POSITION_ORIENTATION_TYPE type, const double* jointAngles,
                                     const ToolInEndDesc& tool, std::vector<wayPoint_S>& waypoints);
  int robotServiceSetForceDeviation(double* values);
  int robotServiceEnableForceControlPlan(bool enable);
  int robotServicEnableForceControlModeService(bool enable);
  int robotServiceSetForceControlModeExploreForceParam(double force, double distance);
  int robotServiceGetForceControlModeExploreForceParam(double& force, double& distance);
  int robotServiceSetForceControlModeAdmittancePatam(const AdmittancePatam_t& parameter);
  int robotServiceRefreshRobotArmParamter();
  int robotServiceGetForceControlModeAdmittancePatam(AdmittancePatam_t& parameter);
  int robotServiceJointSaveDataFlash(int joint);
  int robotServiceSetJointParam_PosDS(int joint, uint16_t value);
  int robotServiceSetJointParam_PosD(int joint, uint16_t value);
  int robotServiceSetJointParam_PosI(int joint, uint16_t value);
  int robotServiceSetJointParam_PosP(int joint, uint16_t value);
  int robotServiceSetJointParam_SpeedDS(int joint, uint16_t value);
  int robotServiceSetJointParam_SpeedD(int joint, uint16_t value);
  int robotServiceSetJointParam_SpeedI(int joint, uint16_t value);
  int robotServiceSetJointParam_SpeedP(int joint, uint16_t value);
  int robotServiceSetJointParam_CurrentID(int joint, uint16_t value);
  int robotServiceSetJointParam_CurrentII(int joint, uint16_t value);
  int robotServiceSetJointParam_CurrentIP(int joint, uint16_t value);
  int robotServiceSetWeaveMoveParameters(const WeaveMove& parameter);
  int robotServiceSetRobotTool(const ToolInEndDesc& tool);
  int robotServiceSetRobotConveyorSystemDelay(double value);
  int robotServiceSetRobotConveyorTrackMaxAcc(double value);
  int robotServiceSetRobotConveyorTrackMaxVelc(double value);
  int robotServiceGetConveyorEncoderVal(int& value);
  int robotServiceEnableConveyorTrack();
  int robotServiceAppendObject2ConveyorTrackQueue(const Pos& position, const Ori& orientation, uint32_t timestamp);
  int robotServiceSetConveyorTrackDownstream(double value);
  int robotServiceSetStartWindowDownstream(double value);
  int robotServiceSetStartWindowUpstream(double value);
  int robotServiceSetEncoderValPerMeter(const uint32_t& value);
  int robotServiceSetConveyorVelc(double value);
  int robotServiceSetRobotCameraCalib(const ToolInEndDesc& calibration);
  int robotServiceSetConveyorDir(int direction);
  int robotServiceSetConveyorStop();
  int robotServiceSetConveyorStartup();
  int robotServiceSetConveyorEncoderReset();
  int robotServiceSetRobotJointOffset(RobotJointOffset& offset);
  int robotServiceGetOrpeSafetyStatus(OrpeSafetyStatus& status);
  int robotServiceGetRobotSafetyConfig(RobotSafetyConfig& config);
  int robotServiceSetRobotAtOriginPose();
  int robotServiceJointPosRecover(bool enable);
  int robotServiceGetRobotGravityComponent(RobotGravityComponent& component);
  int robotServiceSetEnableForceTeachWhenProjectIsRunning(bool enable);

  // ---- Calls accepted without effect: 0, outputs untouched ----

  int robotServiceGetRobotEthernetDeviceName(std::string& name);
  int robotServiceExitRobotReduceMode();
  int robotServiceEnterRobotReduceMode();
  int robotServiceRobotSafetyguardResetSucc(uint8_t value);
  int robotServiceClearReducedModeError(uint8_t value);
  int robotServiceClearSystemEmergencyStop(uint8_t value);
  int robotServiceSetRobotOrpeError(uint8_t* data, int length);
  int robotServiceSetRobotProjectStop();
  int robotServiceSetRobotProjectStartup();
  int robotServiceSetRobotMaxACC(int value);

  // ---- offline track, kinematics, state, control, I/O, track moves, startup, conversions ----
  // ---- end ----

  struct Impl;  // internal

 private:
  friend struct ServiceAccess;
  // Shared with the real-time callbacks, which keep it alive while they run.
  std::shared_ptr<Impl> d_;
};

}  // namespace kivo_robot_namespace
