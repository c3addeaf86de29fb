"""The Python examples, run as programs against the simulated controller (the motion and
reconnect examples against the scripted peer, which can be told to answer moves and to drop its
connections)."""

import os
import re
import subprocess
import sys
import time

import pytest

from conftest import run_python  # noqa: F401  (puts the module on the path of child processes)
from peers import ScriptedRpcPeer

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "python")


def run_example(name, *args, timeout=60):
    import pykivo_sdk
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.abspath(pykivo_sdk.__file__)))
    return subprocess.run([sys.executable, os.path.join(EXAMPLES, name), *map(str, args)], capture_output=True,
                          text=True, timeout=timeout, env=env)


@pytest.mark.parametrize("name,ports,expected", [
    ("demo.py", ("rpc", "rtde", "script"), ["execution id 1 running", "execution id 2 running", "moves done",
                                            re.compile(r"joint 1 went 0\.(0[5-9]\d\d|1000) rad out; the commanded "
                                                       r"joints ended 0 rad from where they started"),
                                            "real-time #", "update: ", "Done."]),
    ("connect_and_read_state.py", ("rpc",), "robot mode: Running"),
    ("realtime_data.py", ("rtde",), "published: [0, 0, 0, 0, 0]"),
    ("script_events.py", ("script",), "update: scripts_run"),
    ("errors.py", ("rpc",), ["login with a wrong password: -7", "unknown robot: KivoException: ",
                             "exception-free: getTcpPose() = [0.0, 0.0, 0.0, 0.0, 0.0, 0.0]"]),
])
def test_example_against_simulated_controller(sim, name, ports, expected):
    port = {"rpc": sim.rpc_port, "rtde": sim.rtde_port, "script": sim.script_port}
    result = run_example(name, sim.host, *[port[p] for p in ports])
    assert result.returncode == 0, result.stdout + result.stderr
    for text in [expected] if isinstance(expected, str) else expected:
        if isinstance(text, re.Pattern):
            assert text.search(result.stdout), result.stdout
        else:
            assert text in result.stdout, result.stdout


@pytest.mark.parametrize("demo", ["demo.py", "demo"])
def test_demo_leaves_the_commanded_joints_where_they_were(sim, demo):
    """Two runs of the demo (Python or C++) against one controller: the commanded joints end
    where they were before, exactly. A demo that took its start from the measured joints would
    move them by the servo's steady error on every run."""
    import pykivo_sdk
    from peers import build_dir
    rpc = pykivo_sdk.RpcClient()
    rpc.setRequestTimeout(5000)
    assert rpc.connect(sim.host, sim.rpc_port) == 0 and rpc.login("zarn", "zarn") == 0
    robot = rpc.getRobotInterface("robot1")
    assert robot
    state = robot.getRobotState()
    before = state.getJointTargetPositions()
    for run in range(2):
        if demo == "demo.py":
            result = run_example(demo, sim.host, sim.rpc_port)
        else:
            result = subprocess.run([os.path.join(build_dir(), "examples", demo), sim.host, str(sim.rpc_port)],
                                    capture_output=True, text=True, timeout=60)
        assert result.returncode == 0, f"run {run + 1}: " + result.stdout + result.stderr
    after = state.getJointTargetPositions()
    rpc.disconnect()
    assert after == before, f"the commanded joints moved by {[a - b for a, b in zip(after, before)]}"


@pytest.mark.parametrize("dead", ["rpc", "rtde", "script"])
def test_demo_fails_when_a_step_fails(sim, dead):
    port = {"rpc": sim.rpc_port, "rtde": sim.rtde_port, "script": sim.script_port, dead: 1}  # nothing listens
    result = run_example("demo.py", sim.host, port["rpc"], port["rtde"], port["script"])
    assert result.returncode != 0 and "Done." not in result.stdout, result.stdout + result.stderr


def test_demo_fails_when_the_arm_does_not_move(peer):
    """A controller that accepts the moves and reports them done without moving the arm."""
    still = [0.0, -0.26, 1.74, 0.43, 1.57, 0.0]
    for method, value in (("RobotConfig.getRobotType", "sim6"), ("RobotState.getRobotModeType", "Running"),
                          ("RobotState.getTcpPose", [0.4, 0.0, 0.5, 3.14, 0.0, 0.0]),
                          ("RobotState.getJointPositions", still), ("RobotState.getJointTargetPositions", still),
                          ("RobotState.getJointTemperatures", [30.0] * 6),
                          ("MotionControl.moveJoint", 0), ("MotionControl.getExecId", -1),
                          ("MotionControl.stopJoint", 0)):
        peer.reply("robot1." + method, value)
    result = run_example("demo.py", peer.host, peer.port)
    assert result.returncode != 0 and "Done." not in result.stdout, result.stdout + result.stderr
    assert "the arm did not move as commanded" in result.stderr, result.stdout + result.stderr
    assert "moves done" in result.stdout, result.stdout + result.stderr  # it got as far as the move


@pytest.mark.parametrize("peer_options", [{"password": None},  # a wrong password is accepted
                                          {"robots": ("robot1", "no_such_robot")}])  # the unknown robot is found
def test_errors_fails_when_a_failure_does_not_show(peer_options):
    peer = ScriptedRpcPeer(**peer_options)
    try:
        result = run_example("errors.py", peer.host, peer.port)
    finally:
        peer.close()
    assert result.returncode != 0, result.stdout + result.stderr


def test_move_and_wait(peer):
    for method, value in (("moveJoint", 0), ("moveLine", 0), ("getExecId", -1)):
        peer.reply("robot1.MotionControl." + method, value)
    peer.reply("robot1.RobotState.getTargetTcpPose", [0.4, 0.0, 0.5, 3.14, 0.0, 0.0])
    result = run_example("move_and_wait.py", peer.host, peer.port)
    assert result.returncode == 0 and "done" in result.stdout, result.stdout + result.stderr
    moves = [r for r in peer.requests if r[0] == "robot1.MotionControl.moveLine"]
    assert moves and abs(moves[0][1]["pose"][2] - 0.45) < 1e-9


def test_reconnect(peer):
    import pykivo_sdk
    peer.reply("robot1.RobotState.getRobotModeType", "Running")
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.abspath(pykivo_sdk.__file__)))
    proc = subprocess.Popen([sys.executable, os.path.join(EXAMPLES, "reconnect.py"), peer.host, str(peer.port),
                             "zarn", "zarn", "20"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    try:
        assert proc.stdout and proc.stdout.readline().strip() == "connected"
        peer.drop()
        out, err = proc.communicate(timeout=30)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert proc.returncode == 0, out + err
    assert "connection lost" in out and "reconnected after" in out


def test_ctrl_c_in_the_terminal_stops_the_demo_arm_through_a_live_controller():
    """The C++ demo as scripts/demo.sh runs it, on a terminal of its own: Ctrl-C during the move
    reaches the demo only, which stops the arm through the controller and ends as it intends."""
    import select
    from peers import build_dir, sim_executable
    master, slave = os.openpty()
    # A new session whose controlling terminal is the pty: the typed ^C goes to its foreground
    # group, the script and the demo.
    proc = subprocess.Popen(["setsid", "-c", "bash", os.path.join(EXAMPLES, "..", "run_example.sh"), sim_executable(),
                             "--", os.path.join(build_dir(), "examples", "demo"), "127.0.0.1", "RPC_PORT",
                             "RTDE_PORT", "SCRIPT_PORT"], stdin=slave, stdout=slave, stderr=slave)
    os.close(slave)
    screen = b""

    def read_until(done, timeout):
        nonlocal screen
        deadline = time.monotonic() + timeout
        while not done() and time.monotonic() < deadline:
            if select.select([master], [], [], 0.1)[0]:
                try:
                    chunk = os.read(master, 65536)
                except OSError:  # every writer is gone
                    return
                if not chunk:
                    return
                screen += chunk

    try:
        read_until(lambda: b"execution id 1 running" in screen, 30)
        assert b"execution id 1 running" in screen, screen.decode(errors="replace")
        os.write(master, b"\x03")
        read_until(lambda: proc.poll() is not None, 30)
        proc.wait(30)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        os.close(master)
    text = screen.decode(errors="replace")
    assert "interrupted; stopping the arm" in text, text
    assert "moves done" not in text and "remote call failed" not in text and "timeout" not in text, text
    assert "Done, with failures" in text and proc.returncode == 1, text


PYTHON_EXAMPLES = ["connect_and_read_state.py", "demo.py", "errors.py", "move_and_wait.py", "realtime_data.py",
                   "reconnect.py", "script_events.py"]


@pytest.mark.parametrize("name", PYTHON_EXAMPLES)
def test_example_help_and_bad_address(name):
    """What a newcomer types first: --help prints the usage, a host name (which the library
    refuses as an address), an address out of range or a port out of range ends with a message
    and status 1, not a traceback."""
    result = run_example(name, "--help")
    assert result.returncode == 0 and result.stdout.startswith("usage: " + name), result.stdout + result.stderr
    for args in (["localhost"], ["999.0.0.1"], ["127.0.0.1", "70000"]):
        result = run_example(name, *args)
        assert result.returncode == 1, result.stdout + result.stderr
        assert "Traceback" not in result.stderr and "cannot connect to" in result.stderr, result.stderr
