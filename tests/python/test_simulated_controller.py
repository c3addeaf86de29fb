"""The simulated controller as its user meets it: the command line, and settings that are either
applied or refused."""

import socket
import subprocess

import pytest

import pykivo_sdk
from peers import sim_executable


def run_controller(*args):
    """Runs the controller with options it must refuse before serving; returns the result."""
    return subprocess.run([sim_executable(), *args], capture_output=True, text=True, timeout=30)


@pytest.mark.parametrize("args,exit_code,text", [
    (["--bogus"], 2, "unknown option --bogus"),
    (["--bogus", "1"], 2, "unknown option --bogus"),
    (["--rpc-port"], 2, "missing value for --rpc-port"),
    (["--rtde-port", "http"], 2, "bad port http"),
    (["--script-port", "65536"], 2, "bad port 65536"),
])
def test_bad_options_are_named(args, exit_code, text):
    result = run_controller(*args)
    assert result.returncode == exit_code, result.stderr
    assert text in result.stderr and "usage:" in result.stderr, result.stderr


@pytest.mark.parametrize("option,channel", [("--rpc-port", "RPC"), ("--rtde-port", "real-time"),
                                            ("--script-port", "script")])
def test_a_port_in_use_names_the_channel_and_the_port(option, channel):
    with socket.create_server(("127.0.0.1", 0)) as taken:
        port = taken.getsockname()[1]
        result = run_controller(option, str(port))
    assert result.returncode == 1, result.stderr
    assert f"the {channel} channel on 127.0.0.1 port {port}: " in result.stderr, result.stderr
    assert "Address already in use" in result.stderr, result.stderr


@pytest.fixture
def robot(sim):
    rpc = pykivo_sdk.RpcClient()
    rpc.setLogHandler(lambda *args: None)
    rpc.setRequestTimeout(5000)
    assert rpc.connect(sim.host, sim.rpc_port) == 0 and rpc.login("zarn", "zarn") == 0
    yield rpc.getRobotInterface("robot1")
    rpc.disconnect()


def test_speed_fraction_out_of_range_is_refused_and_changes_nothing(robot):
    motion = robot.getMotionControl()
    for fraction in (-1.0, 5.0, 0.0):
        assert motion.setSpeedFraction(fraction) == -30, fraction
        assert motion.getSpeedFraction() == 1.0


def test_a_speed_fraction_slows_the_moves(robot):
    motion, state = robot.getMotionControl(), robot.getRobotState()
    start = state.getJointTargetPositions()  # the commanded joints: moves start from there
    out = list(start)
    out[0] += 0.3
    # 0.3 rad at 0.1 rad/s and constant speed: 3 s at full speed, queued out and back.
    assert motion.moveJoint(out, 0.0, 0.1, 0.0, 0.0) == 0
    first = motion.getExecId()
    assert first > 0
    assert motion.setSpeedFraction(0.25) == 0
    assert motion.getSpeedFraction() == 0.25
    assert motion.moveJoint(start, 0.0, 0.1, 0.0, 0.0) == 0
    assert motion.getDuration(first) == pytest.approx(3.0)
    assert motion.getDuration(first + 1) == pytest.approx(12.0)
    motion.stopJoint(1.0)


def test_a_bad_blend_radius_is_refused(robot):
    motion, state = robot.getMotionControl(), robot.getRobotState()
    start = state.getJointPositions()
    assert motion.moveJoint(start, 1.0, 1.0, -0.01, 0.0) == -5
    assert motion.moveLine(state.getTcpPose(), 1.0, 0.1, -1.0, 0.0) == -5
    assert motion.getExecId() == -1
