"""Calls that mypy must report against the stub, each marked at its line's end with the error
code expected there ("# E: code"); unmarked lines must pass. Never run: only type-checked
(tests/python/test_stub.py)."""

import pykivo_sdk as k

rpc = k.RpcClient()
robot = rpc.getRobotInterface("robot1")
assert robot is not None
motion = robot.getMotionControl()
state = robot.getRobotState()
home = [0.0, -0.26, 1.74, 0.44, 1.57, 0.0]

# Right: positional arguments of the declared types, results used as what they are.
moved: int = motion.moveJoint(home, 1.0, 1.0, 0.0, 0.0)
pose: list[float] = state.getTcpPose()
mode_name: str = state.getRobotModeType().name
rpc.setLogHandler(lambda level, file, line, text: print(level, file or "-", line, text))
rpc.setLogHandler(None)

# Wrong arguments.
motion.moveJoint("0 0 0 0 0 0", 1.0, 1.0, 0.0, 0.0)  # E: arg-type
motion.moveJoint(home, 1.0, 1.0, 0.0)  # E: call-arg
rpc.login(["user"], "password")  # E: arg-type
motion.moveJoint(q=home, a=1.0, v=1.0, blend_radius=0.0, duration=0.0)  # E: call-arg
state.getJointPositionsHistory(2.5)  # E: arg-type
k.RobotSafetyParameterRange().safety_home = "0 0 0"  # E: assignment

# Wrong use of results.
state.getTcpPose().upper()  # E: attr-defined
text: str = state.getTcpPose()  # E: assignment
rpc.getRobotInterface("robot1").getRobotState()  # E: union-attr
rpc.getTrace("axis1").peek(1, 0)  # E: union-attr

# Callbacks of the wrong shape; objects only the library makes.


def two_arguments(level: int, text: str) -> None:
    pass


rpc.setLogHandler(two_arguments)  # E: arg-type
rpc.setLogHandler(lambda level, file, line, text: file.upper())  # E: union-attr
k.ScriptClient().send("prog", lambda writer: None)  # E: arg-type, return-value
k.ScriptWriter()  # E: call-arg

# Types the module never registers: no argument converts.
robot.getRobotConfig().calcSafetyParametersCheckSum(k.RobotSafetyParameterRange())  # E: arg-type
robot.getRobotConfig().setWorkObjectData(object())  # E: arg-type

# Names the module does not have.
motion.moveJiont(home, 1.0, 1.0, 0.0, 0.0)  # E: attr-defined
k.RuntimeState.Runing  # E: attr-defined
