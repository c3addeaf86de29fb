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
// code it maps to. Progress and limit messages go to standard output. A NaN or an infinity
// given to a method that sends it, computes with it or keeps it for later moves returns
// 10008 before anything is sent or kept (outputs untouched), unless the method states
// another answer for values outside its range.
//
// One thread uses a service at a time (or the caller's own lock serialises the calls);
// robotMoveStop and robotMoveFastStop may come from another thread to end a wait or a track,
// and rootServiceRobotMoveControl to pause or resume the moves a wait follows. The
// registered callbacks run on the real-time thread, one at a time.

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
  // Routes the RPC client's log lines to `callback`; a null callback returns 10002. The lines
  // the clients log while the service is destroyed are not routed.
  int robotServiceRegisterLogPrintCallback(RobotLogPrintCallback callback, void* arg);
  // Each switches the one shared switch of the three pushes (joint status, waypoint, speed).
  int robotServiceSetRealTimeJointStatusPush(bool enable);
  int robotServiceSetRealTimeRoadPointPush(bool enable);
  int robotServiceSetRealTimeEndSpeedPush(bool enable);

  // ---- Moves and waiting ----

  // Line and joint moves to a waypoint's joint angles (its pose fields are not read), with
  // the global move profile and, when enabled, the global relative offset. With `wait`,
  // returns as waitarrive does: once no move runs and none is queued.
  int robotServiceLineMove(wayPoint_S& target, bool wait);
  int robotServiceLineMove(double* jointAngles, bool wait);
  int robotServiceJointMove(wayPoint_S& target, bool wait);
  int robotServiceJointMove(double* jointAngles, bool wait);
  // Moves with a profile: its limits, blend radius and tool stay in the global profile;
  // its relative move and user frame apply to this move. The line move's `wait` waits as
  // waitarrive for the moves to end, then for the arm to stand at the target: 0 once the
  // controller's commanded tool pose is within 1e-4 m and 1e-4 rad of it (on whatever joint
  // solution the line ended) and the actual joints within 1e-4 rad of the commanded ones;
  // 10021 at once when the moves ended elsewhere (another client's stop or moves); 10007
  // when the actual joints are not there within 2000 polls 1 ms apart (2 s and more) after
  // the moves ended; 0 within about 50 ms of a stop from another thread (robotMoveStop,
  // robotMoveFastStop), wherever the arm stopped.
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
  // Waits for the move just queued, polling every 50 ms: 0 once no move runs and none is
  // queued (moves queued before it, by this program or another, end first), or the error an
  // event stored while its execution id was awaited, or the mapped code of a failed poll.
  // A 0 does not always mean the arm arrived at the move's target; it also comes
  // - within about 50 ms of a stop from another thread (robotMoveStop, robotMoveFastStop),
  //   wherever the arm stopped;
  // - once another client's stop ended the moves, wherever the arm stopped;
  // - at the end of moves another client queued during the wait, wherever they took the arm.
  // The `wait` of every move waits this way, but the profile line move's (above) and the
  // line track's (robotServiceTrackMove), which tell the arm's arrival from the last two.
  int waitarrive();
  // Waits until no move executes; `timeoutMs` 0 or negative: no time limit.
  int robotWaitMotionFinish(int timeoutMs);
  // The slow and the fast stop; each also ends a wait or a track running in another thread.
  int robotMoveStop();
  int robotMoveFastStop();
  // The runtime's stop, pause or resume (the controller's answer): a paused controller holds
  // the arm with its moves kept, and a wait goes on until the moves ended after the resume.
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
  // Offline track: joint waypoints collected here, loaded into the controller's path
  // buffer "rec" and run as one path.
  // Appends the waypoints (only their joint angles are sent); a non-finite joint angle
  // returns 10008 and appends none.
  int robotServiceOfflineTrackWaypointAppend(const std::vector<wayPoint_S>& waypoints);
  // A text file of one waypoint per line: exactly six joint angles in radians, separated by
  // white space or by one comma or semicolon; blank lines are skipped. The whole file is
  // checked first: any other line (fewer or more numbers, other separators, trailing text, a
  // non-finite value) returns 10002, prints its number and appends nothing. The file must
  // be a regular file (else 10002 at once, without waiting on a FIFO) of at most 16 MiB and
  // 100000 waypoints (else 10002, the size refused before reading). 10002 also when the file
  // cannot be opened, 10001 when it holds no waypoint.
  int robotServiceOfflineTrackWaypointAppend(const char* fileName);
  int robotServiceOfflineTrackWaypointClear();
  // Loads the track into "rec", waits until the controller reports it valid (bounded;
  // 10007 when it never does) and starts it. The first refused step returns 10001.
  int robotServiceOfflineTrackMoveStartup(bool unused);
  // Stops the running move; the stop's result.
  int robotServiceOfflineTrackMoveStop();

  // Teach jogs: a constant speed until robotServiceTeachStop. Cartesian jogs turn into
  // the teach frame (base, tool or user frame).
  int robotServiceSetTeachCoordinateSystem(const CoordCalibrateByJointAngleAndTool& frame);
  int robotServiceTeachStart(teach_mode mode, bool positive);
  int robotServiceTeachStop();

  // Servo stream of joint targets while the Tcp2Canbus mode is entered (the default).
  int robotServiceEnterTcp2CanbusMode();
  int robotServiceLeaveTcp2CanbusMode();
  // -1 for a null pointer; else the controller's result.
  int robotServiceSetRobotPosData2Canbus(double* jointAngles);
  // Sends the waypoints one by one; stops at the first failure, or with 0 once the mode
  // was left. A non-finite joint angle in any of them returns 10008 before the first is sent.
  int robotServiceSetRobotPosData2Canbus(const std::vector<wayPoint_S>& waypoints);

  // Move groups.
  int startMoveGroup(MoveModeType mode, bool flag, int value);  // 0, nothing else
  int setEndOfMoveGroup();
  // Polls the program pointers every 50 ms until the main pointer reaches the advance one
  // (at most 10 minutes; then 10007).
  int waitMoveGroupFinished();
  int robotSetReducePara(double value, const double* values, int count);  // 0, nothing else
  int getDynIdentifyResultsService(std::vector<int>& results);             // 30000
  int startupOfflineExcitTrajService(const char* file, Robot_Dyn_identify_traj type, int value,
                                     bool flag);  // 30000

  // ---- Kinematics, frames and tool calibration ----

  // Local forward kinematics from the tables read at login: `count` 6 the flange pose.
  int robotServiceRobotFk(const double* jointAngles, int count, wayPoint_S& waypoint);
  // `count` 0 to 6: 0 the pose with the controller's tool offset, 1 to 6 that joint's frame.
  int robotServiceRobotFk(const double* jointAngles, int count, bool unused, double unused2,
                          wayPoint_S& waypoint);
  // Controller inverse kinematics near `seed`; the controller's result.
  int robotServiceRobotIk(const double* seed, const Pos& position, const Ori& orientation, wayPoint_S& waypoint);
  // Every solution; `waypoints` is resized to their number.
  int robotServiceRobotIk(const Pos& position, const Ori& orientation, std::vector<wayPoint_S>& waypoints);
  // Pose of the user frame (frameKind 2) in the base frame.
  int calculate_Feature_Poses(const CoordCalibrateByJointAngleAndTool& frame, std::vector<double>& pose);
  int robotServiceCheckUserCoordinate(const CoordCalibrateByJointAngleAndTool& frame);
  // Base origin in the user frame (3 values), base orientation in the user frame (rotation
  // matrix, 9 values row by row) and user origin in the base frame (3 values).
  int robotServiceUserCoordinateCalibration(const CoordCalibrateByJointAngleAndTool& frame, double* baseOrigin,
                                            double* baseOrientation, double* userOrigin);
  // Tool pose of a flange pose, expressed in `frame`.
  int baseToUserCoordinate(const Pos& flangePosition, const Ori& flangeOrientation,
                           const CoordCalibrateByJointAngleAndTool& frame, const ToolInEndDesc& tool,
                           Pos& toolPosition, Ori& toolOrientation);
  // Flange pose in the base frame of a tool pose given in `frame`.
  int userToBaseCoordinate(const Pos& toolPosition, const Ori& toolOrientation,
                           const CoordCalibrateByJointAngleAndTool& frame, const ToolInEndDesc& tool,
                           Pos& flangePosition, Ori& flangeOrientation);
  // A point of the user frame (frameKind 2) or of the base frame (0) in the base frame;
  // other kinds 10002.
  int userCoordPointToBasePoint(const Pos& userPoint, const CoordCalibrateByJointAngleAndTool& frame,
                                Pos& basePoint);
  // Joint angles that bring the tool to `target` (given in `frame`), keeping the flange
  // orientation of `current`.
  int getTargetWaypointByPosition(const wayPoint_S& current, const CoordCalibrateByJointAngleAndTool& frame,
                                  const Pos& target, const ToolInEndDesc& tool, wayPoint_S& waypoint);
  // The same from the robot's actual pose.
  int getJointAngleByTargetPositionKeepCurrentOri(const CoordCalibrateByJointAngleAndTool& frame,
                                                  const Pos& target, const ToolInEndDesc& tool,
                                                  wayPoint_S& waypoint);
  int getJointAngleByTargetPositionKeepCurrentOri(const CoordCalibrateByJointAngleAndTool& frame,
                                                  const Pos& target, const ToolInEndDesc& tool,
                                                  double* jointAngles);
  // Tool calibration by the controller: one row per waypoint of both lists (positions first,
  // then orientations), each from that waypoint's own position and orientation; the lists may
  // differ in length. The controller's result; both lists empty returns 10014.
  int robotServiceToolCalibration(const std::vector<wayPoint_S>& positions,
                                  const std::vector<wayPoint_S>& orientations,
                                  ToolKinematicsOriCalibrateMathod method, ToolInEndDesc& tool);
  // The same with one list (empty: 10014).
  int robotServiceToolCalibration(const std::vector<wayPoint_S>& waypoints, char unused, ToolInEndDesc& tool);

  // ---- Robot state ----

  int robotServiceGetJointPositionLimit(JointRangeOfMotion& range);  // `enable` untouched
  int robotServerGetToolForceSensorData(ForceSensorData& data);
  // Six values.
  int robotServiceGetRealtimeForceData(double* values);
  int robotServiceGetJointAngleInfo(JointParam& joints);
  // The actual joint angles with their flange pose.
  int robotServiceGetCurrentWaypointInfo(wayPoint_S& waypoint);
  int robotServiceGetRobotDiagnosisInfo(RobotDiagnosis& diagnosis);
  // Fills at most `count` entries, and no more than the controller reports joints. -1 for a
  // null pointer.
  int robotServiceGetRobotJointStatus(JointStatus* status, int count);
  // As above; 30000 after filling.
  int robotServiceGetJointCommonData(JointCommonData* data, int count);
  int robotServiceGetIsRealRobotExist(bool& exists);
  int robotServiceGetRobotCurrentState(RobotState& state);
  int robotServiceGetRobotCollisionCurrentService(int& level);
  int robotServiceGetRobotWorkMode(RobotWorkMode& mode);
  int robotServiceGetBoardFirmwareUpdateResultService(bool& updated);
  // The controller's software version code as decimal digits.
  int robotServiceGetServerVersionInfo(std::string& version);
  int robotServiceGetRobotDevInfoService(RobotDevInfo& info);
  int robotServiceGetToolDynamicsParam(ToolDynamicsParam& dynamics);

  // ---- Robot control (each returns the first nonzero controller answer) ----

  // 1 stop, 2 start the program; other commands -1.
  int robotServiceSetRobotOrpeStop(uint8_t command);
  // 1 pause, 2 resume the program; other commands -1.
  int robotServiceSetRobotOrpePause(uint8_t command);
  int robotServiceCollisionRecover();
  int robotServiceReleaseBrake();
  int robotServicePowerControl(bool on);
  // Level 0 to 31 (else 10001).
  int robotServiceSetRobotCollisionClass(int level, CollisionMode mode);
  int robotServiceSetRobotCollisionClass(int level);
  int robotServiceSetRobotWorkMode(RobotWorkMode mode);
  int robotServiceScriptRunSetSpeedLimitPercent(double percent);
  // Scales the speed by joint 1's speed over the stored regulate-speed limit; 10002 when the
  // limit is not positive, below the speed or gives no finite fraction.
  int robotServiceEnableRegulateSpeedMode(bool enable);
  int robotServiceUpdateRobotBoardFirmware(update_board_firmware_cmd command, void* data, uint16_t length);
  int robotServiceSetRobotSafetyConfig(const RobotSafetyConfig& config);
  int rootServiceRobotControl(RobotControlCommand command);

  // ---- Tool parameters ----

  // Sets the TCP offset and waits (7 polls, 5 ms apart) for the controller to finish it; -1
  // when it does not.
  int robotServiceSetToolKinematicsParam(const ToolInEndDesc& tool);
  int robotServiceSetNoneToolKinematicsParam();
  int robotServiceSetToolDynamicsParam(const ToolDynamicsParam& dynamics);
  int robotServiceSetNoneToolDynamicsParam();

  // ---- Board and tool IO ----
  // Board IOs by kind (RobotIoType 0, 1, 4 to 7) and address, or by name ("U_DI_00",
  // "SI10", "CI00", "LO03", "F1", "VI0", "CO1", "VO0"). A name the kind does not accept,
  // a refused kind or an address out of range returns 10002.

  int robotServiceGetBoardIOStatus(RobotIoType kind, int address, double& value);
  int robotServiceGetBoardIOStatus(RobotIoType kind, const std::string& name, double& value);
  // Kinds 5 (digital output) and 7 (analog output).
  int robotServiceSetBoardIOStatus(RobotIoType kind, int address, double value);
  int robotServiceSetBoardIOStatus(RobotIoType kind, const std::string& name, double value);
  // Kind 5 only; `duration` in the controller's unit.
  int robotServiceSetBoardIOPulse(RobotIoType kind, int address, double value, int duration);
  int robotServiceSetBoardIOPulse(RobotIoType kind, const std::string& name, double value, int duration);
  // Every IO of each kind with its name and value (status) or -1.0 (configuration),
  // appended to `ios`; 10002 when a kind was refused (the other kinds are still listed).
  int robotServiceGetBoardIOStatus(const std::vector<RobotIoType>& kinds, std::vector<RobotIoDesc>& ios);
  int robotServiceGetBoardIOConfig(const std::vector<RobotIoType>& kinds, std::vector<RobotIoDesc>& ios);
  // IO polarity and standard IO counts; 10001 for an unknown polarity.
  int robotServiceGetRobotIoConfigService(PACKED& config);
  // Read the fixed inputs CI00 and CI01.
  int robotServiceIsOnlineMode(bool& online);
  int robotServiceIsOnlineMasterMode(bool& online);

  // Tool IOs by address 0 to 3 or by name "T_DI/O_00" to "T_DI/O_03" (any other name 10002).
  // IoStatusOn (0) drives the output on.
  int robotServiceSetToolDOStatus(ToolDigitalIOAddr address, IO_STATUS status);
  int robotServiceSetToolDOStatus(const std::string& name, IO_STATUS status);
  // `value` 0.0 drives the output on.
  int robotServiceSetToolDOPulse(int address, double value, int duration);
  int robotServiceSetToolDOPulse(const std::string& name, double value, int duration);
  int robotServiceGetToolIoStatus(const std::string& name, double& value);
  int robotServiceSetToolDigitalIOType(ToolDigitalIOAddr address, ToolIOType type);
  int robotServiceGetToolPowerVoltageStatus(double& voltage);
  int robotServiceGetToolPowerVoltageType(ToolPowerType& type);
  int robotServiceSetToolPowerVoltageType(ToolPowerType type);
  // Sets the supply and the four directions; 30000.
  int robotServiceSetToolPowerTypeAndDigitalIOType(ToolPowerType type, ToolIOType io0, ToolIOType io1,
                                                   ToolIOType io2, ToolIOType io3);
  int robotServiceGetAllToolAIStatus(std::vector<RobotIoDesc>& ios);
  int robotServiceGetAllToolDigitalIOStatus(std::vector<RobotIoDesc>& ios);

  // ---- Track moves and track points ----

  // Runs the global waypoint list: 3 one line per waypoint, 10 a joint spline, 11 an arc
  // through three waypoints, 12 `circularLoopTimes` full circles through three waypoints;
  // other kinds 30000. Kinds 10 to 12 start only at the first waypoint: while a move runs or
  // is queued (the track would start where it ends) they return 21007 and send nothing, as
  // they do when the arm stands 1e-4 rad (kind 10) or 2e-4 rad (11, 12) or more from the
  // first waypoint's joints. With `wait`, kind 3 waits for each line as waitarrive does
  // before it sends the next; a line the controller's commanded tool pose ends short of (by
  // 1e-4 m or 1e-4 rad: another client's stop or moves) ends the track with 10021, the lines
  // after it unsent. The other kinds wait for their last motion as waitarrive does. A stop
  // from another thread (robotMoveStop, robotMoveFastStop) ends a track: nothing more is sent
  // (a motion sent as the stop came is stopped again), and it returns 0 (within about 50 ms
  // while it waits).
  int robotServiceTrackMove(move_track kind, bool wait);
  // Waypoints every `resolution` along a line between two poses (kind 1) or a joint path
  // between two joint vectors (other kinds), appended to `waypoints`. A line that would take
  // more than zarn::robot_math::kMaxPathSamples waypoints gives 10002 and appends nothing.
  int robotServiceGetTrackAtResolutionLength(int kind, double resolution, const double* start, const double* end,
                                             std::vector<wayPoint_S>& waypoints);

  // ---- Startup ----

  // Sets the tool dynamics and collision class, powers on, waits for the arm (at most
  // 20 s), starts it up (at most 10 s more) and resets the move profile. 0 when the arm
  // runs, else 10001; `state` reports the robot mode. Tool dynamics that are not finite
  // are refused (10008) before anything is sent.
  int rootServiceRobotStartup(const ToolDynamicsParam& tool, uint8_t collisionClass, bool flagA, bool flagB,
                              int32_t value, ROBOT_SERVICE_STATE& state, bool unused);

  // ---- Pose and orientation conversions (local) ----

  static int RPYToQuaternion(const Rpy& rpy, Ori& ori);
  static int quaternionToRPY(const Ori& ori, Rpy& rpy);
  int poseInv(const PositionAndQuaternion& in, PositionAndQuaternion& out);
  // b first, then a.
  int poseTrans(const PositionAndQuaternion& a, const PositionAndQuaternion& b, PositionAndQuaternion& out);
  // Tool pose in the base frame of a flange pose.
  int baseToBaseAdditionalTool(const Pos& flangePosition, const Ori& flangeOrientation, const ToolInEndDesc& tool,
                               Pos& toolPosition, Ori& toolOrientation);
  static int toolOrientation2EndOrientation(const Ori& toolInFlange, const Ori& toolOrientation,
                                            Ori& flangeOrientation);
  static int endOrientation2ToolOrientation(const Ori& toolInFlange, const Ori& flangeOrientation,
                                            Ori& toolOrientation);
  // Nine values row by row; 10002 for a NaN entry.
  int robotServiceOriMatrixToQuaternion(const double* matrix, Ori& ori);
  // The axis (three values) turned by the user frame's orientation.
  int robotServiceGetRotateAxisUserToBase(const Ori& userFrame, const double* axis, double* baseAxis);
  // A copy of `waypoint` whose orientation fields carry the rotation: w the angle, x, y, z
  // the axis.
  int robotServiceGetRotateTargetWaypiont(const wayPoint_S& waypoint, const double* axis, double angle,
                                          wayPoint_S& target);
  // The point of the circle through the first three values of p1, p2, p3 opposite the arc
  // from p1 to p3, appended to `out`; false for points on one line, equal points or values
  // that are not finite.
  bool circleFourthPoint(const std::vector<double>& p1, const std::vector<double>& p2,
                         const std::vector<double>& p3, std::vector<double>& out);
  // ---- end ----

  struct Impl;  // internal

 private:
  friend struct ServiceAccess;
  // Shared with the real-time callbacks, which keep it alive while they run.
  std::shared_ptr<Impl> d_;
};

}  // namespace kivo_robot_namespace
