"""Bound members of the fifteen remote interface classes of pykivo_sdk, as the module's
interface lists give them: per class, its scope and its signature groups in registration
order, each group a signature and the names bound under it.

Signature texts: the argument types without the object, an arrow, the result type, in the
module's type texts (int, float, bool, str, list[T], tuple[...], dict[K, V], set[str] or a
registered class or enum name). "list[float]*3" is a list of exactly three floats; a name
ending in "!" is a library type the module never registers.
"""

# "controller": reached from the RpcClient, remote name "<Class>.<method>";
# "robot": reached from the RobotInterface, remote name "robot1.<Class>.<method>".
REMOTE_CLASSES = {
    "RuntimeMachine": ("controller", [
        ("(bool) -> int", "newTask setResumeWait"),
        ("(int) -> int",
         "deleteTask detachTask getTaskQueueSize switchTask gotoLine getAdvancePtr "
         "getMainPtr getInterpPtr setBreakPoint removeBreakPoint"),
        ("(int) -> bool", "isTaskAlive"),
        ("() -> int",
         "nop clearPreloadPrograms runProgram start stop abort pause step resume "
         "exitCritical arbitraryResume clearBreakPoints triggEnd"),
        ("(int, str) -> int", "setLabel preloadProgram"),
        ("(int, int, str) -> int", "setPlanContext"),
        ("(int) -> tuple[int, int, str]", "getAdvancePlanContext getPlanContext"),
        ("() -> tuple[str, str]", "getExecutionStatus"),
        ("() -> tuple[str, str, int]", "getExecutionStatus1"),
        ("(str) -> int", "loadProgram timerStart timerStop timerReset timerDelete"),
        ("(int) -> str", "getPreloadProgram"),
        ("(float) -> int", "enterCritical"),
        ("() -> RuntimeState", "getStatus getRuntimeState"),
        ("(str) -> float", "getTimer"),
        ("(float, float) -> int", "triggBegin triggInterrupt"),
        ("() -> list[int]", "getTriggInterrupts"),
    ]),
    "SystemInfo": ("controller", [
        ("() -> int", "getControlSoftwareVersionCode getInterfaceVersionCode getControlSystemTime"),
        ("() -> str",
         "getControlSoftwareFullVersion getControlSoftwareBuildDate getControlSoftwareVersionHash"),
    ]),
    "Math": ("controller", [
        ("(list[float], list[float]) -> list[float]",
         "poseAdd poseSub poseTrans poseTransInv poseRotation forceTrans deltaPoseTrans "
         "deltaPoseAdd"),
        ("(list[float], list[float], float) -> list[float]", "interpolatePose"),
        ("(list[float]) -> list[float]", "poseInverse rpyToQuaternion quaternionToRpy"),
        ("(list[float], list[float]) -> float", "poseDistance poseAngleDistance"),
        ("(list[float], list[float], float) -> bool", "poseEqual"),
        ("(list[float], list[float]*3, int) -> list[float]", "transferRefFrame"),
        ("(list[list[float]]) -> tuple[list[float], int]", "tcpOffsetIdentify"),
        ("(list[list[float]], int) -> tuple[list[float], int]", "calibrateCoordinate"),
        ("(list[float], list[float], list[float], int) -> tuple[list[float], int]",
         "calculateCircleFourthPoint"),
        ("(list[float], float, float, float) -> list[float]", "getDeltaPoseBySensorDistance"),
    ]),
    "Serial": ("controller", [
        ("(str, int, float, int, str) -> int", "serialOpen"),
        ("(str) -> int", "serialClose"),
        ("(str, str) -> int", "serialReadByte serialSendByte serialSendLine serialSendString"),
        ("(int, str, str) -> int", "serialReadByteList"),
        ("(str, str, str, str, bool) -> int", "serialReadString"),
        ("(int, str) -> int", "serialSendInt"),
        ("(bool, list[str], str) -> int", "serialSendAllString"),
    ]),
    "Socket": ("controller", [
        ("(str, int, str) -> int", "socketOpen"),
        ("(str) -> int", "socketClose"),
        ("(int, str, str) -> int",
         "socketReadAsciiFloat socketReadBinaryInteger socketReadByteList"),
        ("(str, str, str, str, bool) -> int", "socketReadString"),
        ("(str, str) -> int", "socketReadAllString socketSendByte socketSendLine socketSendString"),
        ("(int, str) -> int", "socketSendInt"),
        ("(bool, list[str], str) -> int", "socketSendAllString"),
        ("(str) -> bool", "socketHasConnected"),
    ]),
    "RegisterControl": ("controller", [
        ("(int) -> bool", "getBoolInput getBoolOutput"),
        ("(int, bool) -> int", "setBoolInput setBoolOutput"),
        ("(int) -> int", "getInt32Input getInt32Output getInt16Register deleteVirtualEncoder"),
        ("(int, int) -> int", "setInt32Input setInt32Output setInt16Register"),
        ("(int) -> float", "getFloatInput getDoubleInput getFloatOutput getDoubleOutput"),
        ("(int, float) -> int", "setFloatInput setDoubleInput setFloatOutput setDoubleOutput"),
        ("(int, int) -> bool", "getInt16RegisterBit"),
        ("(int, int, bool) -> int", "setInt16RegisterBit"),
        ("(str, int) -> bool", "variableUpdated"),
        ("(str) -> bool", "hasNamedVariable"),
        ("(str) -> str", "getNamedVariableType"),
        ("(str, bool) -> bool", "getBool"),
        ("(str, bool) -> int", "setBool"),
        ("(str, list[str]) -> list[str]", "getVecChar"),
        ("(str, list[str]) -> int", "setVecChar"),
        ("(str, int) -> int",
         "getInt32 setInt32 modbusSetOutputSignal modbusSetSignalUpdateFrequency"),
        ("(str, list[int]) -> list[int]", "getVecInt32"),
        ("(str, list[int]) -> int", "setVecInt32 modbusSetOutputSignal1"),
        ("(str, float) -> float", "getFloat getDouble"),
        ("(str, float) -> int", "setFloat setDouble"),
        ("(str, list[float]) -> list[float]", "getVecFloat getVecDouble"),
        ("(str, list[float]) -> int", "setVecFloat setVecDouble"),
        ("(str, str) -> str", "getString"),
        ("(str, str) -> int", "setString"),
        ("(str) -> int",
         "clearNamedVariable getWatchDogAction getWatchDogTimeout modbusDeleteSignal "
         "modbusGetSignalStatus modbusGetSignalIndex modbusGetSignalError "
         "getModbusDeviceStatus"),
        ("(str, float, int) -> int", "setWatchDog"),
        ("(str, int, int, int, str, bool) -> int", "modbusAddSignal"),
        ("() -> int", "modbusDeleteAllSignals"),
        ("() -> list[str]", "modbusGetSignalNames"),
        ("() -> list[int]", "modbusGetSignalTypes modbusGetSignalValues modbusGetSignalErrors"),
        ("(str, int, int, list[int]) -> int", "modbusSendCustomCommand"),
        ("(str, str, StandardInputAction) -> int", "modbusSetDigitalInputAction"),
        ("(str, str, StandardOutputRunState) -> int", "modbusSetOutputRunstate"),
        ("(str, int, float) -> int", "modbusSetOutputSignalWithTimeout modbusSetOutputSignalPulse"),
        ("(int, int, str) -> int", "addModbusEncoder addInt32RegEncoder"),
    ]),
    "RobotConfig": ("robot", [
        ("() -> int",
         "getDof getCollisionLevel getCollisionStopType setRobotZero "
         "getSafetyParametersCheckSum getSafeguardStopSource getRobotEmergencyStopSource "
         "disableAxisGroup"),
        ("() -> str",
         "getName getRobotType getRobotSubType getControlBoxType getRobotBaseParent "
         "getSelectedTcpForceSensorName"),
        ("() -> float",
         "getCycletime getDefaultToolAcc getDefaultToolSpeed getDefaultJointAcc "
         "getDefaultJointSpeed getLimitTcpMaxSpeed"),
        ("(int, float) -> int", "setSlowDownFraction"),
        ("(int) -> float", "getSlowDownFraction"),
        ("(list[float]) -> int",
         "setMountingPose setHomePosition setFreedriveDamp setHandguidDamp "
         "setTcpForceOffset setBaseForceOffset setGravity setTcpOffset "
         "setTcpForceSensorPose setCollisionThreshold"),
        ("() -> list[float]",
         "getMountingPose getHomePosition getFreedriveDamp getHandguidDamp "
         "getTcpForceOffset getBaseForceOffset getJointMaxPositions getJointMinPositions "
         "getJointMaxSpeeds getJointMaxAccelerations getTcpMaxSpeeds "
         "getTcpMaxAccelerations getTcpOffset getGravity getTcpForceSensorPose "
         "getLimitJointMaxPositions getLimitJointMinPositions getLimitJointMaxSpeeds "
         "getLimitJointMaxAccelerations getCollisionThreshold"),
        ("(int) -> int", "setCollisionLevel setCollisionStopType"),
        ("() -> list[str]", "getTcpForceSensorNames getBaseForceSensorNames"),
        ("(str) -> int",
         "selectTcpForceSensor selectBaseForceSensor setPersistentParameters "
         "setHardwareCustomParameters firmwareUpdate attachRobotBaseTo enableAxisGroup"),
        ("() -> bool", "hasTcpForceSensor hasBaseForceSensor isEndCollisionCheckEnabled"),
        ("(dict[str, list[float]]) -> int", "setKinematicsCompensate"),
        ("(str) -> str", "getHardwareCustomParameters"),
        ("(bool) -> dict[str, list[float]]", "getKinematicsParam"),
        ("(float) -> dict[str, list[float]]", "getKinematicsCompensate"),
        ("(RobotSafetyParameterRange!) -> int",
         "confirmSafetyParameters calcSafetyParametersCheckSum"),
        ("(list[float]) -> bool", "toolSpaceInRange"),
        ("(float, list[float], list[float], list[float]) -> int", "setPayload"),
        ("() -> tuple[float, list[float], list[float], list[float]]", "getPayload"),
        ("(float, list[float], list[float]) -> int", "setToolInertial attachWeldingGun"),
        ("() -> tuple[str, float]", "getFirmwareUpdateProcess"),
        ("() -> SafeguedStopType!", "getSafeguardStopType"),
        ("(WObjectData!) -> int", "setWorkObjectData"),
        ("(bool) -> int", "enableEndCollisionCheck"),
    ]),
    "MotionControl": ("robot", [
        ("() -> float", "getEqradius getSpeedFraction getProgress getTcpMaxLinearVelocity"),
        ("(float) -> int",
         "setEqradius setSpeedFraction stopJoint resumeStopJoint "
         "setFuturePointSamplePeriod setTcpMaxLinearVelocity"),
        ("(bool) -> int", "speedFractionCritical setServoMode storePath setTimeOptimalEnable"),
        ("() -> bool",
         "isSpeedFractionCritical isBlending isServoModeEnabled isJointSoftServoEnabled "
         "isTimeOptimalEnabled isSupportedTimeOptimal"),
        ("() -> int",
         "pathOffsetEnable pathOffsetDisable jointOffsetEnable jointOffsetDisable "
         "getTrajectoryQueueSize getQueueSize getExecId getResumeMode getServoModeSelect "
         "weaveEnd startMove clearPath restoPath getLookAheadSize disableJointSoftServo "
         "disbaleVibrationSuppress resetTcpMaxLinearVelocity setEndPath"),
        ("(list[float], int) -> int", "pathOffsetSet jointOffsetSet"),
        ("(int) -> float", "getDuration getMotionLeftTime"),
        ("(str, list[float]) -> int", "setWorkObjectHold"),
        ("() -> tuple[str, list[float]]", "getWorkObjectHold"),
        ("() -> list[float]", "getPauseJointPositions"),
        ("(list[float], int, float, list[float], list[float], list[float], list[float]) -> int",
         "setResumeStartPoint"),
        ("(int) -> int",
         "setServoModeSelect setCirclePathMode conveyorTrackClearItems "
         "getConveyorTrackNextItem pathOffsetCoordinate setLookAheadSize"),
        ("(list[float], float, float, float, float, float) -> int", "servoJoint servoCartesian"),
        ("(list[float], list[float], float, float, float, float, float) -> int",
         "servoJointWithAxes servoCartesianWithAxes"),
        ("(list[float], float, float, float, float, float, str, list[float]) -> int",
         "servoJointWithAxisGroup servoCartesianWithAxisGroup"),
        ("(list[float], float, float, float) -> int",
         "trackJoint trackCartesian moveSpline resumeMoveJoint moveProcess resumeMoveLine"),
        ("(list[float]) -> int", "followJoint followLine enableJointSoftServo"),
        ("(list[float], float, float) -> int",
         "speedJoint resumeSpeedJoint speedLine resumeSpeedLine"),
        ("(list[float], float, float, float, float) -> int", "moveJoint moveLine"),
        ("(list[float], float, float, float, float, str, list[float]) -> int",
         "moveJointWithAxisGroup moveLineWithAxisGroup"),
        ("(list[float], list[float], float, float, float, float) -> int", "moveCircle"),
        ("(list[float], list[float], float, float, float, float, str, list[float]) -> int",
         "moveCircleWithAxisGroup"),
        ("(CircleParameters!) -> int", "moveCircle2"),
        ("(str, int, int) -> int", "pathBufferAlloc"),
        ("(str, list[list[float]]) -> int", "pathBufferAppend"),
        ("(str, list[float], list[float], float) -> int", "pathBufferEval"),
        ("(str) -> bool", "pathBufferValid"),
        ("(str) -> int", "pathBufferFree movePathBuffer weaveStart weaveUpdateParameters"),
        ("() -> list[str]", "pathBufferList"),
        ("(list[list[float]], float, float, float, float, float, float) -> int",
         "moveIntersection"),
        ("(float, float) -> int", "stopLine resumeStopLine pathOffsetLimits"),
        ("(bool, bool) -> int", "stopMove"),
        ("() -> list[list[float]]", "getFuturePathPointsJoint"),
        ("(int, list[float], bool) -> int", "conveyorTrackCircle"),
        ("(int, list[float]) -> int", "conveyorTrackLine"),
        ("(int, float) -> int",
         "conveyorTrackStop setConveyorTrackCompensate setConveyorTrackLimit "
         "setConveyorTrackSensorOffset"),
        ("(int) -> bool",
         "conveyorTrackSwitch hasItemOnConveyorToTrack isConveyorTrackExceed isConveyorTrackSync"),
        ("(int, int, list[float]) -> int", "conveyorTrackCreatItem"),
        ("(int, int) -> int", "setConveyorTrackEncoder"),
        ("(int, float, float) -> int",
         "setConveyorTrackStartWindow setConveyorTrackSyncSeparation"),
        ("(int) -> list[int]", "getConveyorTrackQueue"),
        ("(SpiralParameters, float, float, float, float) -> int", "moveSpiral"),
        ("(list[float], list[float], int) -> int", "pathOffsetSupv enableVibrationSuppress"),
        ("(str, int, float, float) -> int", "pathBufferFilter"),
    ]),
    "ForceControl": ("robot", [
        ("() -> int",
         "fcEnable fcDisable setCondActive resetLpFilter speedChangeDisable resetDamping "
         "softFloatEnable softFloatDisable"),
        ("() -> bool", "isFcEnabled isCondFullfiled isSoftFloatEnabled"),
        ("(list[float], list[bool], list[float], list[float], TaskFrameType) -> int",
         "setTargetForce"),
        ("(list[float]) -> int", "fcSetSensorThresholds fcSetSensorLimits setLpFilter"),
        ("() -> list[float]", "getFcSensorThresholds getFcSensorLimits"),
        ("(list[float], list[float], list[float]) -> int",
         "setDynamicModel1 setDynamicModelContact setDynamicModel"),
        ("(list[float], list[float], list[float]) -> tuple[list[float], list[float], list[float]]",
         "fcCalDynamicModel"),
        ("(list[float], list[float]) -> int",
         "setDynamicModelSearch setDynamicModelInsert setSupvForce setSupvPosBox "
         "setSupvPosCylinder setSupvPosSphere"),
        ("() -> tuple[list[float], list[float], list[float]]", "getDynamicModel"),
        ("(list[float], list[float], bool, float) -> int", "setCondForce setCondTcpSpeed"),
        ("(list[float], float, float, bool, float) -> int", "setCondOrient"),
        ("(list[float], float) -> int", "setCondPlane setDamping"),
        ("(list[float], float, bool, float) -> int", "setCondCylinder setCondSphere"),
        ("(float, float) -> int", "setCondDistance"),
        ("(str, list[float], float) -> int", "setCondAdvanced"),
        ("(list[float], float, float, bool) -> int", "setSupvOrient"),
        ("(list[float], bool, float) -> int", "setSupvReoriSpeed setSupvTcpSpeed"),
        ("(int, float) -> int", "speedChangeTune"),
        ("(float) -> int", "speedChangeEnable"),
        ("(bool, list[bool], list[float], list[float], list[float], list[float]) -> int",
         "setSoftFloatParams"),
        ("(list[bool]) -> int", "toolContact"),
        ("(int) -> list[float]", "getActualJointPositionsHistory"),
    ]),
    "IoControl": ("robot", [
        ("() -> int",
         "getStandardDigitalInputNum getToolDigitalInputNum getConfigurableDigitalInputNum "
         "getStandardDigitalOutputNum getToolDigitalOutputNum "
         "getConfigurableDigitalOutputNum getStandardAnalogInputNum getToolAnalogInputNum "
         "getStandardAnalogOutputNum getToolAnalogOutputNum setDigitalInputActionDefault "
         "setDigitalOutputRunstateDefault setDigitalOutputAfterEStopDefault "
         "setAnalogOutputAfterEStopDefault getToolVoltageOutputDomain "
         "getStandardDigitalInputs getToolDigitalInputs getConfigurableDigitalInputs "
         "getStandardDigitalOutputs getToolDigitalOutputs getConfigurableDigitalOutputs "
         "getStaticLinkInputNum getStaticLinkOutputNum getStaticLinkInputs "
         "getStaticLinkOutputs getEncDecoderType getEncTickCount getHandleIoStatus "
         "getHandleType"),
        ("(int, bool) -> int",
         "setToolIoInput setStandardDigitalOutputAfterEStop "
         "setConfigurableDigitalOutputAfterEStop setStandardDigitalOutput "
         "setToolDigitalOutput setConfigurableDigitalOutput"),
        ("(int) -> bool",
         "isToolIoInput getStandardDigitalInput getToolDigitalInput "
         "getConfigurableDigitalInput getStandardDigitalOutput getToolDigitalOutput "
         "getConfigurableDigitalOutput"),
        ("(int, StandardInputAction) -> int",
         "setStandardDigitalInputAction setToolDigitalInputAction "
         "setConfigurableDigitalInputAction"),
        ("(int) -> StandardInputAction",
         "getStandardDigitalInputAction getToolDigitalInputAction "
         "getConfigurableDigitalInputAction"),
        ("(int, StandardOutputRunState) -> int",
         "setStandardDigitalOutputRunstate setToolDigitalOutputRunstate "
         "setConfigurableDigitalOutputRunstate setStandardAnalogOutputRunstate "
         "setToolAnalogOutputRunstate"),
        ("(int) -> StandardOutputRunState",
         "getStandardDigitalOutputRunstate getToolDigitalOutputRunstate "
         "getConfigurableDigitalOutputRunstate getStandardAnalogOutputRunstate "
         "getToolAnalogOutputRunstate"),
        ("(int, float) -> int",
         "setStandardAnalogOutputAfterEStop setStandardAnalogOutput setToolAnalogOutput"),
        ("(int, int) -> int",
         "setStandardAnalogInputDomain setToolAnalogInputDomain "
         "setStandardAnalogOutputDomain setToolAnalogOutputDomain setEncDecoderType"),
        ("(int) -> int",
         "getStandardAnalogInputDomain getToolAnalogInputDomain setToolVoltageOutputDomain "
         "getStandardAnalogOutputDomain getToolAnalogOutputDomain setEncTickCount "
         "unwindEncDeltaTickCount"),
        ("(int, bool, float) -> int",
         "setStandardDigitalOutputPulse setToolDigitalOutputPulse "
         "setConfigurableDigitalOutputPulse"),
        ("(int) -> float",
         "getStandardAnalogInput getToolAnalogInput getStandardAnalogOutput getToolAnalogOutput"),
        ("() -> bool", "hasEncoderSensor getToolButtonStatus"),
    ]),
    "SyncMove": ("robot", [
        ("(str, set[str]) -> int", "syncMoveOn waitSyncTasks"),
        ("(int) -> bool", "syncMoveSegment"),
        ("(str) -> int", "syncMoveOff frameDelete axisGroupDelete axisGroupGetAxisIndex"),
        ("() -> int", "syncMoveUndo syncMoveSuspend syncMoveResume frameDeleteAll"),
        ("() -> bool", "isSyncMoveOn"),
        ("(str, list[float], str) -> int", "frameAdd frameMove axisGroupAdd"),
        ("(str, str) -> int", "frameAttach"),
        ("(str, str, str) -> list[float]", "frameGetPose"),
        ("(list[float], str, str) -> list[float]", "frameConvertPose"),
        ("(str) -> bool", "frameExist"),
        ("(str) -> str", "frameGetParent"),
        ("(str) -> list[str]", "frameGetChildren"),
        ("(str, str, str, list[float]) -> int", "axisGroupAddAxis"),
        ("(str, list[float]) -> int", "axisGroupUpdateAxis axisGroupOffsetPositions"),
        ("(int) -> str", "axisGroupGetAxisName"),
        ("(str) -> list[float]", "axisGroupGetTargetPositions axisGroupGetActualPositions"),
        ("(str, list[float], float, float) -> int", "axisGroupMoveJoint axisGroupSpeedJoint"),
    ]),
    "RobotAlgorithm": ("robot", [
        ("(list[list[float]], list[list[float]]) -> "
         "tuple[list[float], list[float], float, list[float]]",
         "calibrateTcpForceSensor"),
        ("(list[list[float]], list[list[float]]) -> "
         "tuple[list[float], list[float], float, list[float], float]",
         "calibrateTcpForceSensor2"),
        ("(list[list[float]], list[list[float]], float, list[float]) -> tuple[list[float], int]",
         "calibrateTcpForceSensor3"),
        ("(str, str) -> int", "payloadIdentify"),
        ("(str) -> int", "payloadIdentify1"),
        ("() -> int", "payloadCalculateFinished payloadIdentifyTrajGenFinished"),
        ("() -> tuple[float, list[float], list[float], list[float]]", "getPayloadIdentifyResult"),
        ("(str, TrajConfig!) -> int", "generatePayloadIdentifyTraj"),
        ("(list[list[float]], list[list[float]], list[list[float]], list[list[float]]) -> bool",
         "frictionModelIdentify"),
        ("(list[list[float]], int) -> tuple[list[float], int]", "calibWorkpieceCoordinatePara"),
        ("(list[float], list[float]) -> tuple[list[float], int]",
         "forwardDynamics forwardKinematics1 inverseKinematics inverseToolKinematics"),
        ("(list[float]) -> tuple[list[float], int]", "forwardKinematics forwardToolKinematics"),
        ("(list[float]) -> tuple[list[list[float]], int]",
         "forwardKinematicsAll inverseKinematicsAll inverseToolKinematicsAll"),
        ("(list[float], list[float], list[float]) -> tuple[list[float], int]",
         "forwardDynamics1 inverseKinematics1"),
        ("(list[float], list[float]) -> tuple[list[list[float]], int]", "inverseKinematicsAll1"),
        ("(list[float]) -> tuple[int, int]", "getRobotConfiguration"),
        ("(list[float], float, list[float], float, float) -> list[list[float]]", "pathMovej"),
        ("(int, list[float], list[float], list[float], float, float) -> list[list[float]]",
         "pathBlend3Points"),
        ("(list[float], bool) -> tuple[list[float], int]", "calcJacobian"),
        ("(list[list[float]], float) -> list[list[float]]", "pathMoveS"),
        ("(list[list[float]], list[list[float]], list[list[float]], list[list[float]], "
         "list[list[float]], list[float]) -> tuple[list[list[float]], int]",
         "calibVibrationParams"),
        ("(str, list[float]) -> tuple[list[list[float]], int]", "calibVibrationParams1"),
        ("(VibrationRecalibrationParameter!, VibrationRecalibrationParameter!, float) -> int",
         "needVibrationRecalib"),
        ("(int, list[float], float, list[float], float, float) -> int", "validatePath"),
    ]),
    "RobotManage": ("robot", [
        ("() -> int",
         "poweron startup releaseRobotBrake lockRobotBrake poweroff exitHandguideMode "
         "getHandguideStatus getHandguideTrigger setUnlockProtectiveStop stopRecordCache "
         "stopRecord restartInterfaceBoard"),
        ("(bool) -> int",
         "backdrive freedrive setSim pauseRecordCache pauseRecord setLinkModeEnable"),
        ("(list[int], list[float]) -> int", "setHandguideParams handguideMode"),
        ("() -> list[int]", "getHandguideFreeAxes"),
        ("() -> list[float]", "getHandguideFeature"),
        ("() -> bool",
         "isHandguideEnabled isSimulationEnabled isFreedriveEnabled isBackdriveEnabled "
         "isLinkModeEnabled"),
        ("(OperationalModeType) -> int", "setOperationalMode"),
        ("() -> OperationalModeType", "getOperationalMode"),
        ("() -> RobotControlModeType", "getRobotControlMode"),
        ("(str) -> int", "recordCacheFree startRecordCache startRecord generateDiagnoseFile"),
    ]),
    "RobotState": ("robot", [
        ("() -> RobotModeType", "getRobotModeType"),
        ("() -> SafetyModeType", "getSafetyModeType"),
        ("() -> bool",
         "isPowerOn isSteady isCollisionOccurred isWithinSafetyLimits "
         "isTeachPendantEnabled isToolFlangeEnabled"),
        ("() -> list[float]",
         "getTcpPose getActualTcpOffset getTargetTcpPose getToolPose getTcpSpeed "
         "getTcpForce getElbowPosistion getElbowVelocity getBaseForce getTcpTargetPose "
         "getTcpTargetSpeed getTcpTargetForce getJointPositions getJointSpeeds "
         "getJointAccelerations getJointTorqueSensors getJointContactTorques "
         "getJointGravityTorques getBaseForceSensor getTcpForceSensors getJointCurrents "
         "getJointVoltages getJointTemperatures getJointTargetPositions "
         "getJointTargetSpeeds getJointTargetAccelerations getJointTargetTorques "
         "getJointTargetCurrents"),
        ("() -> list[JointStateType]", "getJointState"),
        ("() -> list[JointServoModeType]", "getJointServoMode"),
        ("(int) -> list[float]", "getJointPositionsHistory"),
        ("() -> list[str]", "getJointUniqueIds"),
        ("() -> list[int]", "getJointFirmwareVersions getJointHardwareVersions"),
        ("() -> str",
         "getMasterBoardUniqueId getSlaveBoardUniqueId getToolUniqueId getPedestalUniqueId"),
        ("() -> int",
         "getMasterBoardFirmwareVersion getMasterBoardHardwareVersion "
         "getSlaveBoardFirmwareVersion getSlaveBoardHardwareVersion getToolFirmwareVersion "
         "getToolHardwareVersion getToolCommMode getPedestalFirmwareVersion "
         "getPedestalHardwareVersion getSlowDownLevel"),
        ("() -> float",
         "getControlBoxTemperature getControlBoxHumidity getMainVoltage getMainCurrent "
         "getRobotVoltage getRobotCurrent"),
        ("(str) -> bool", "getTcpForceSensorStatus"),
    ]),
    "Trace": ("robot", [
        ("(TraceLevel, int, list[str]) -> int", "alarm"),
        ("(TraceLevel, str, str, int) -> int", "popup"),
        ("(str) -> int", "textmsg notify"),
        ("(int, int) -> list[RobotMsg]", "peek"),
    ]),
}

# Names bound more than once on a class, with their argument types in overload order: the
# library record's overload never matches, the Python record reaches the second one.
OVERLOADS = {
    ("RobotConfig", "confirmSafetyParameters"): ["(RobotSafetyParameterRange!) -> int",
                                                "(RobotSafetyParameterRange) -> int"],
}

# Library types behind the module's registered enums and value classes (a signature shows
# these, when registered after the method, under their qualified library name).
REGISTERED_LIBRARY_TYPES = {
    "KivoErrorCodes", "RuntimeState", "RobotModeType", "SafetyModeType", "OperationalModeType",
    "RobotControlModeType", "JointServoModeType", "JointStateType", "StandardOutputRunState",
    "StandardInputAction", "SafetyInputAction", "SafetyOutputRunState", "TaskFrameType",
    "TraceLevel", "ForceControlState", "RefFrameType", "SpiralParameters", "RobotMsg",
    "RtdeRecipe",
}

def members():
    """(class, method, signature) of every bound member, in registration order."""
    return [(cls, name, signature)
            for cls, (_, groups) in REMOTE_CLASSES.items()
            for signature, names in groups
            for name in names.split()]
