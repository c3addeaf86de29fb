"""The module's own surface, checked against the module's interface lists: the client,
robot-directory and streaming classes with their signatures and overload order, the
registration order of classes and enums, enum members and numbers, the names the enums export
and the final owner of each shared name, the exception and the two module functions."""

import pytest

import pykivo_sdk
import test_remote_surface as remote

# Class: signature groups in registration order (table notation of remote_surface_table).
CLASSES = {
    "RobotInterface": [
        ("() -> RobotConfig", "getRobotConfig"), ("() -> MotionControl", "getMotionControl"),
        ("() -> ForceControl", "getForceControl"), ("() -> IoControl", "getIoControl"),
        ("() -> SyncMove", "getSyncMove"), ("() -> RobotAlgorithm", "getRobotAlgorithm"),
        ("() -> RobotManage", "getRobotManage"), ("() -> RobotState", "getRobotState"),
        ("() -> Trace", "getTrace")],
    "KivoApi": [
        ("() -> Math", "getMath"), ("() -> SystemInfo", "getSystemInfo"),
        ("() -> RuntimeMachine", "getRuntimeMachine"), ("() -> RegisterControl", "getRegisterControl"),
        ("() -> list[str]", "getRobotNames getAxisNames"), ("(str) -> RobotInterface", "getRobotInterface"),
        ("(str) -> AxisInterface!", "getAxisInterface"), ("() -> Socket", "getSocket"),
        ("() -> Serial", "getSerial"), ("(str) -> SyncMove", "getSyncMove"), ("(str) -> Trace", "getTrace"),
        ("() -> GripperInterface!", "getGripperInterface")],
    "RpcClient": [
        ("(Callable[[int, str, int, str], None]) -> None", "setLogHandler"),
        ("(str, int) -> int", "connect"),
        ("() -> int", "disconnect logout errorCode shutdown"),
        ("() -> bool", "hasConnected hasLogined"),
        ("(str, str) -> int", "login"),
        ("(int) -> int", "setRequestTimeout"),
        ("(bool) -> int", "setExceptionFree")],
    "RtdeClient": [
        ("(Callable[[int, str, int, str], None]) -> None", "setLogHandler"),
        ("(str, int) -> int", "connect"),
        ("() -> int", "disconnect logout getProtocolVersion"),
        ("() -> bool", "hasConnected hasLogined"),
        ("(Callable[[bool], None]) -> bool", "hasConnected1"),
        ("(str, str) -> int", "login"),
        ("() -> dict[str, int]", "getInputMaps getOutputMaps"),
        ("(bool, list[str], float, int) -> int", "setTopic"),
        ("(bool, int) -> int", "removeTopic"),
        ("() -> dict[int, RtdeRecipe]", "getRegisteredInputRecipe getRegisteredOutputRecipe"),
        ("(int, Callable[[InputParser], None]) -> int", "subscribe"),
        ("(int, Callable[[OutputBuilder], None]) -> int", "publish")],
    "ScriptClient": [
        ("(Callable[[int, str, int, str], None]) -> None", "setLogHandler"),
        ("(str, int) -> int", "connect"),
        ("() -> int", "disconnect logout"),
        ("() -> bool", "hasConnected hasLogined"),
        ("(str, str) -> int", "login"),
        ("(str) -> int", "sendFile sendString"),
        ("(str, Callable[[ScriptWriter], int]) -> int", "send"),
        ("(Callable[[str, str], None]) -> int", "subscribeVariableUpdate subscribeScriptError2"),
        ("(Callable[[str], None]) -> int", "subscribeScriptError")],
    "ScriptWriter": [
        ("(str) -> ScriptWriter", "append"), ("(str, int) -> ScriptWriter", "append"),
        ("() -> ScriptWriter", "moveJoint moveLine ifCondition elseCondition elseIfCondition whileCondition end")],
    "InputParser": [
        ("() -> int", "popInt32 popInt64"), ("() -> float", "popDouble"), ("() -> str", "popChar"),
        ("() -> list[float]", "popVectorDouble"), ("() -> list[JointStateType]", "popVectorJointStateType"),
        ("() -> RobotModeType", "popRobotModeType"), ("() -> SafetyModeType", "popSafetyModeType"),
        ("() -> RuntimeState", "popRuntimeState"), ("() -> list[RobotMsg]", "popRobotMsgVector")],
    "OutputBuilder": [
        ("(int) -> OutputBuilder", "push"), ("(float) -> OutputBuilder", "push"),
        ("(list[float]) -> OutputBuilder", "push"), ("(str) -> OutputBuilder", "push push"),
        ("(RtdeRecipe) -> OutputBuilder", "push")],
    "RtdeRecorder": [
        ("(list[str], float, str) -> int", "start"), ("() -> int", "stop"), ("() -> bool", "isRecording"),
        ("() -> str", "getError"), ("() -> int", "getRowsWritten getMessagesMissed"),
        ("() -> float", "getSeconds getLargestGap"), ("() -> list[str]", "getColumns"),
        ("() -> dict[str, str]", "describeOutputs")],
}
MEMBER_COUNTS = {"RobotInterface": 9, "KivoApi": 13, "RpcClient": 11, "RtdeClient": 17, "ScriptClient": 13,
                 "ScriptWriter": 9, "InputParser": 10, "OutputBuilder": 6, "RtdeRecorder": 10}

# Classes registered after the methods that name them appear there under their qualified library
# name, which the table notation marks like an unregistered type ("!"); these are registered.
LATER_CLASSES = ("InputParser", "OutputBuilder", "ScriptWriter", "RobotConfig", "MotionControl", "ForceControl",
                 "IoControl", "SyncMove", "RobotAlgorithm", "RobotManage", "RobotState", "Trace")


def expected_overloads(cls):
    """name -> signatures in overload order."""
    out: dict[str, list[str]] = {}
    for signature, names in CLASSES[cls]:
        for name in names.split():
            out.setdefault(name, []).append(signature)
    return out


def normalised(cls, name):
    sigs = remote.signatures(cls, name)
    for later in LATER_CLASSES:
        sigs = [s.replace(later + "!", later) for s in sigs]
    return sigs


CASES = [(cls, name) for cls in CLASSES for name in expected_overloads(cls)]


@pytest.mark.parametrize("cls,name", CASES, ids=[f"{c}.{n}" for c, n in CASES])
def test_signatures(cls, name):
    assert normalised(cls, name) == expected_overloads(cls)[name]


@pytest.mark.parametrize("cls", list(CLASSES))
def test_members_in_order(cls):
    names = [n for sig, names in CLASSES[cls] for n in names.split()]
    remote.assert_bound_as_listed(cls, list(dict.fromkeys(names)), "CLASSES")
    assert len(names) == MEMBER_COUNTS[cls]


def test_module_contents_in_registration_order():
    classes = ["RuntimeMachine", "SystemInfo", "Math", "Serial", "Socket", "RegisterControl", "RobotInterface",
               "RobotConfig", "MotionControl", "ForceControl", "IoControl", "SyncMove", "RobotAlgorithm",
               "RobotManage", "RobotState", "Trace", "KivoApi", "RpcClient", "RtdeClient", "ScriptClient",
               "ScriptWriter", "InputParser", "OutputBuilder", "KivoErrorCodes", "RuntimeState", "RobotModeType",
               "SafetyModeType", "OperationalModeType", "RobotControlModeType", "JointServoModeType",
               "JointStateType", "StandardOutputRunState", "StandardInputAction", "SafetyInputAction",
               "SafetyOutputRunState", "TaskFrameType", "TraceLevel", "Vector3f", "Vector4f", "Vector6f",
               "SpiralParameters", "SafetyParams", "TriggerPlane", "SafetyCubic", "RobotSafetyParameterRange",
               "ForceControlState", "RefFrameType", "RobotMsg", "RtdeRecipe", "KivoException", "RtdeRecorder"]
    types = [k for k, v in vars(pykivo_sdk).items() if isinstance(v, type)]
    assert types == classes
    assert len([c for c in types if c != "KivoException"]) == 33 + 16 + 1  # the recorder after the rest
    assert issubclass(pykivo_sdk.RpcClient, pykivo_sdk.KivoApi)
    assert pykivo_sdk.RpcClient.__base__ is pykivo_sdk.KivoApi
    exc = pykivo_sdk.KivoException
    assert exc.__module__ + "." + exc.__name__ == "pykivo_sdk.KivoException" and exc.__bases__ == (Exception,)
    assert pykivo_sdk.__doc__ is None
    assert pykivo_sdk.errorCode2Str.__doc__.endswith("Convert error code to string\n")
    assert pykivo_sdk.returnValue2Str.__doc__.endswith("Convert return value to string\n")
    assert isinstance(pykivo_sdk.returnValue2Str(-8), str) and isinstance(pykivo_sdk.errorCode2Str(0), str)


ENUMS = {
    "RuntimeState": "Running 0 Retracting 1 Pausing 2 Paused 3 Stepping 4 Stopping 5 Stopped 6 Aborting 7",
    "RobotModeType": "NoController -1 Disconnected 0 ConfirmSafety 1 Booting 2 PowerOff 3 PowerOn 4 Idle 5 "
                     "BrakeReleasing 6 BackDrive 7 Running 8 Maintaince 9 Error 10 PowerOffing 11",
    "SafetyModeType": "Undefined 0 Normal 1 ReducedMode 2 Recovery 3 Violation 4 ProtectiveStop 5 SafeguardStop 6 "
                      "SystemEmergencyStop 7 RobotEmergencyStop 8 Fault 9",
    "OperationalModeType": "Disabled 0 Automatic 1 Manual 2",
    "RobotControlModeType": "Unknown 0 Position 1 Speed 2 Servo 3 Freedrive 4 Force 5 Torque 6 Collision 7",
    "JointServoModeType": "Unknown -1 Open 0 Current 1 Velocity 2 Position 3 Torque 4",
    "JointStateType": "Poweroff 0 Idle 2 Fault 3 Running 4 Bootload 5",
    "StandardOutputRunState": "None 0 StopLow 1 StopHigh 2 RunningHigh 3 PausedHigh 4 AtHome 5 Handguiding 6 "
                              "PowerOn 7 RobotEmergencyStop 8 SystemEmergencyStop 9 InternalEmergencyStop 8 "
                              "ExternalEmergencyStop 9 SystemError 10 NotSystemError 11 RobotOperable 12 "
                              "OperationalMode 13 SafeguardStop 14 ProtectiveStop 15 ProgramAborted 16",
    "StandardInputAction": "Default 0 Handguide 1 GoHome 2 StartProgram 3 StopProgram 4 PauseProgram 5 PopupDismiss 6 "
                           "PowerOn 7 PowerOff 8 ResumeProgram 9 SlowDown1 10 SlowDown2 11 SafeStop 12 RunningGuard 13 "
                           "MoveToFirstPoint 14 xSlowDown1 15 xSlowDown2 16 ConveyorTrack 17 xConveyorTrack 18 "
                           "UnlockProtectiveStop 19 ArbitraryResumeProgram 20",
    "SafetyInputAction": "Unassigned 0 EmergencyStop 1 SafeguardStop 2 SafeguardReset 3 ThreePositionSwitch 4 "
                         "OperationalMode 5 HandGuide 6 ReducedMode 7 AutomaticModeSafeguardStop 8 "
                         "AutomaticModeSafeguardReset 9",
    "SafetyOutputRunState": "Unassigned 0 SystemEmergencyStop 1 NotSystemEmergencyStop 2 RobotMoving 3 "
                            "RobotNotMoving 4 ReducedMode 5 NotReducedMode 6 SafeHome 7 RobotNotStopping 8",
    "TaskFrameType": "NONE 0 POINT_FORCE 1 FRAME_FORCE 2 MOTION_FORCE 3 TOOL_FORCE 4",
    "TraceLevel": "FATAL 0 ERROR 1 WARNING 2 INFO 3 DEBUG 4",
    "ForceControlState": "Stopped 0 Starting 1 Stropping 2 Running 3",
    "RefFrameType": "None 0 Tool 1 Path 2 Base 3",
    "KivoErrorCodes": " ".join(f"KIVO_{n} {i}" for i, n in enumerate(
        "OK BAD_STATE QUEUE_FULL BUSY TIMEOUT INVL_ARGUMENT NOT_IMPLETEMENT NO_ACCESS CONN_REFUSED CONN_RESET "
        "INPROGRESS EIO NOBUFFS REQUEST_IGNORE ALGORITHM_PLAN_FAILED VERSION_INCOMPAT DIMENSION_ERR SINGULAR_ERR "
        "POS_BOUND_ERR INIT_POS_ERR ELP_SETTING_ERR TRAJ_GEN_FAIL TRAJ_SELF_COLLISION IK_NO_CONVERGE "
        "IK_OUT_OF_RANGE IK_CONFIG_DISMATCH IK_JACOBIAN_FAILED IK_NO_SOLU IK_UNKOWN_ERROR "
        "MOVE_IGNORED_SERVOMODE MOVE_INVALID_SPEED_VALUE MOVE_INVALID_ACCELERATION_VALUE".split()))
    + " KIVO_INST_QUEUED 100 KIVO_INTERNAL_ERR 101 " + " ".join(f"KIVO_BADSTATE_{n} {200 + i}" for i, n in enumerate(
        "THREAD_DETACHED THREAD_KILLED TASK_NOT_FOUND RTM_NOT_STARTED RTM_NOT_STOPPED RTM_NOT_PAUSED RTM_ABORTING "
        "PSTOP ROBOT_ESTOP SYSTEM_ESTOP INVALID_ROBOT_MODE INVALID_SAFETY_MODE ROBOT_NOT_RUNNING "
        "ROBOT_NOT_POWERED_OFF SERIAL_OPEN_FAILED SERIAL_NOT_A_TERMINAL SERIAL_CONFIG_FAILED "
        "KINEMATICS_COMPENSATE_FAILED ROBOT_NOT_STEADY FREE_DRIVE_ACTIVE FORCE_CTRL_ACTIVE "
        "SIMULATION_MODE_ACTIVE MB_ERROR MB_TIMEOUT".split())) + " KIVO_ERR_UNKOWN 99999",
}


def members_of(enum):
    words = ENUMS[enum].split()
    return list(zip(words[0::2], map(int, words[1::2])))


@pytest.mark.parametrize("enum", list(ENUMS))
def test_enum_members(enum):
    cls = getattr(pykivo_sdk, enum)
    expected = members_of(enum)
    assert [(n, int(m)) for n, m in cls.__members__.items()] == expected
    for name, number in expected:
        member = getattr(cls, name)
        assert member.value == number and cls(number) == member
        assert cls(value=number).name == next(n for n, v in expected if v == number)  # first name
    assert not hasattr(cls, "__add__")
    unknown = cls(12345)
    assert int(unknown) == 12345 and "???" in unknown.name


EXPORTING = ["KivoErrorCodes", "RuntimeState", "RobotModeType", "SafetyModeType", "OperationalModeType",
             "RobotControlModeType", "JointServoModeType", "JointStateType", "StandardOutputRunState",
             "StandardInputAction", "SafetyInputAction", "SafetyOutputRunState", "TaskFrameType", "TraceLevel"]
SHARED_OWNERS = {
    "Running": "JointStateType", "PowerOff": "StandardInputAction", "PowerOn": "StandardInputAction",
    "Idle": "JointStateType", "ReducedMode": "SafetyOutputRunState", "ProtectiveStop": "StandardOutputRunState",
    "SafeguardStop": "SafetyInputAction", "SystemEmergencyStop": "SafetyOutputRunState",
    "RobotEmergencyStop": "StandardOutputRunState", "Fault": "JointStateType", "Unknown": "JointServoModeType",
    "Position": "JointServoModeType", "Torque": "JointServoModeType", "OperationalMode": "SafetyInputAction",
    "Unassigned": "SafetyOutputRunState",
}


def test_exported_names_and_owners():
    exported: dict[str, list[str]] = {}
    for enum in EXPORTING:
        for name, _ in members_of(enum):
            exported.setdefault(name, []).append(enum)
    shared = {name for name, owners in exported.items() if len(set(owners)) > 1}
    assert shared == set(SHARED_OWNERS)
    for name, owners in exported.items():
        owner = SHARED_OWNERS.get(name, owners[-1])
        value = getattr(pykivo_sdk, name)
        assert type(value) is getattr(pykivo_sdk, owner), name
    assert int(pykivo_sdk.Running) == 4 and int(pykivo_sdk.RuntimeState.Running) == 0
    assert getattr(pykivo_sdk, "None") == getattr(pykivo_sdk.StandardOutputRunState, "None")
    for name in ("Stropping", "Starting", "Tool", "Path", "Base"):
        assert not hasattr(pykivo_sdk, name)
    assert pykivo_sdk.StandardOutputRunState(8).name == "RobotEmergencyStop"
    assert pykivo_sdk.StandardOutputRunState.InternalEmergencyStop == pykivo_sdk.StandardOutputRunState(8)
    assert pykivo_sdk.KIVO_ERR_UNKOWN.value == 99999
