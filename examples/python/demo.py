#!/usr/bin/env python3
"""A first look at the client library from Python: connect to a controller, log in, read the
first robot's state, catch one error, then make a small, slow joint move out and back while the
real-time stream shows the joints moving, and send a small script.

    demo.py [host=127.0.0.1] [rpc_port=30004] [rtde_port=0] [script_port=0] [user=zarn] [password=zarn]

The move turns the first joint by 0.1 rad (about 6 degrees) at 0.2 rad/s and back. Pointed at a
real arm, it moves that arm: clear its space first. Ctrl-C during the move stops the arm. The
real-time part and the script part run when their ports are given. The exit status is 0 only
when every part did its job: connected, found a robot, moved it (the joint was seen out by at
least half the step, and the commanded joints ended where they started), received real-time
messages, saw the script's update.

"Where the arm is" is the commanded position (getJointTargetPositions), not the measured one
(getJointPositions): the measured joints stand a small servo error off the commanded ones, and
a program that moved back to them would shift the commanded position by that error on every
run.
"""

import signal
import sys
import threading
import time

import pykivo_sdk as kivo
from example_cli import arguments, connect

STEP, SPEED, ACCELERATION = 0.1, 0.2, 0.5  # rad, rad/s, rad/s^2
MOVE_BOUND = 30.0  # s the two moves may take


def print_warnings(level, file, line, text):
    """Log lines of the clients: warnings and errors only."""
    if level <= 2:  # Critical, Error, Warning
        print(f"[{file}:{line}] {text}", file=sys.stderr)


def print_vector(label, values):
    print(f"  {label:<22}" + "".join(f" {v:8.4f}" for v in values))


class JointStream:
    """Follows the first robot's joint positions on the real-time stream, printing each message
    and keeping the farthest the first joint got from `start`."""

    def __init__(self, start):
        self._start = start
        self._lock = threading.Lock()
        self.messages = 0
        self.farthest = 0.0
        self._rtde = kivo.RtdeClient()
        self._channel = -1

    def start(self, host, port):
        """Connects and subscribes; False (with the reason printed) when that failed."""
        self._rtde.setLogHandler(print_warnings)
        if connect(self._rtde, host, port) != 0 or self._rtde.login("", "") != 0:
            print(f"real-time connection to {host}:{port} failed", file=sys.stderr)
            return False
        self._channel = self._rtde.setTopic(False, ["R1_actual_q"], 10.0, 0)
        if self._channel < 0:
            print(f"real-time topic refused: {self._channel}", file=sys.stderr)
            return False

        def on_message(parser):  # runs on the client's receive thread
            q = parser.popVectorDouble()
            with self._lock:
                self.messages += 1
                if q:
                    self.farthest = max(self.farthest, abs(q[0] - self._start[0]))
                print(f"  real-time #{self.messages:<3} q" + "".join(f" {v:8.4f}" for v in q))

        self._rtde.subscribe(self._channel, on_message)
        return True

    def stop(self):
        if self._channel >= 0:
            self._rtde.removeTopic(False, self._channel)
        self._rtde.logout()
        self._rtde.disconnect()


class Interrupt:
    """Ctrl-C sets `raised` instead of raising KeyboardInterrupt while it is installed, so that
    the moves are stopped instead of left running on the controller."""

    def __init__(self):
        self.raised = False

    def __enter__(self):
        self._previous = signal.signal(signal.SIGINT, self._handle)
        return self

    def __exit__(self, *exc):
        signal.signal(signal.SIGINT, self._previous)

    def _handle(self, signum, frame):
        self.raised = True


def move_out_and_back(motion, state, start, interrupt):
    """Moves the first joint out by STEP and back, printing the execution id while each move
    runs. Returns the farthest the first joint was seen from where it started (polled), or None
    when a move was refused, did not end within MOVE_BOUND or Ctrl-C stopped it."""
    out = list(start)
    out[0] += STEP
    for target in (out, start):
        rc = motion.moveJoint(target, ACCELERATION, SPEED, 0.0, 0.0)
        if rc != 0:
            print(f"moveJoint refused: {rc} ({kivo.returnValue2Str(rc)})", file=sys.stderr)
            motion.stopJoint(1.0)
            return None
    deadline = time.monotonic() + MOVE_BOUND
    shown, farthest = None, 0.0
    while True:
        exec_id = motion.getExecId()
        farthest = max(farthest, abs(state.getJointPositions()[0] - start[0]))
        if exec_id != shown:
            if exec_id == -1:
                print("  moves done")
                return farthest
            print(f"  execution id {exec_id} running")
            shown = exec_id
        if interrupt.raised or time.monotonic() > deadline:
            if interrupt.raised:
                print("interrupted; stopping the arm", file=sys.stderr)
            else:
                print(f"the moves did not end within {MOVE_BOUND:.0f} s; stopping", file=sys.stderr)
            motion.stopJoint(1.0)
            return None
        time.sleep(0.05)


def run_script(host, port):
    """Sends a small script and waits for the variable update it causes; False when none came."""
    print(f"\nScript to {host}:{port}:")
    updated = threading.Event()
    updates = []
    script = kivo.ScriptClient()
    script.setLogHandler(print_warnings)

    def on_update(name, value):  # runs on the client's receive thread
        updates.append(f"{name} = {value}")
        updated.set()
    script.subscribeVariableUpdate(on_update)
    script.subscribeScriptError2(lambda data, traceback: print(f"  script error: {data} {traceback}"))
    if connect(script, host, port) != 0 or script.login("", "") != 0:
        print(f"script connection to {host}:{port} failed", file=sys.stderr)
        return False

    def body(writer):  # writes the script's body; the writer's calls chain
        writer.append('local greeting = "hello"').append("sleep(0.1)")
        return 0

    print(f'  send("demo") returned {script.send("demo", body)}')
    seen = updated.wait(2.0)
    for u in updates:
        print(f"  update: {u}")
    if not seen:
        print("no variable update within 2 s", file=sys.stderr)
    script.disconnect()
    return seen


def main(argv):
    args = arguments(__doc__, argv, host="127.0.0.1", rpc_port=30004, rtde_port=0, script_port=0, user="zarn",
                     password="zarn")
    host, rpc_port, rtde_port, script_port = args.host, args.rpc_port, args.rtde_port, args.script_port
    user, password = args.user, args.password

    rpc = kivo.RpcClient()
    rpc.setLogHandler(print_warnings)
    rpc.setRequestTimeout(1000)

    print(f"This demo reads the state of the controller at {host}:{rpc_port} and then moves its first robot:\n"
          f"joint 1 by {STEP:+.2f} rad at {SPEED:.2f} rad/s and back. On a real arm, clear its space first.\n")
    print(f"Connecting to {host}:{rpc_port} ...")
    connected = connect(rpc, host, rpc_port)
    if connected != 0:
        print(f"connect failed: {connected}", file=sys.stderr)
        return 1
    logged_in = rpc.login(user, password)
    if logged_in != 0:
        print(f"login failed: {logged_in}", file=sys.stderr)
        return 1

    ok = True
    interrupted = False
    try:
        version = rpc.getSystemInfo().getInterfaceVersionCode()
        print(f"Controller interface version {version // 1000000}.{version % 1000000 // 1000}.{version % 1000}")
        robots = rpc.getRobotNames()
        if not robots:
            print("the controller reports no robot", file=sys.stderr)
            return 1
        print("Robots: " + " ".join(robots))

        robot = rpc.getRobotInterface(robots[0])
        assert robot is not None  # None only for an unknown name in exception-free mode
        state = robot.getRobotState()
        start = state.getJointTargetPositions()
        print(f"\n{robots[0]}")
        print(f"  {'model':<22} {robot.getRobotConfig().getRobotType()}")
        print(f"  {'mode':<22} {state.getRobotModeType().name}")
        print_vector("TCP pose [m, rad]", state.getTcpPose())
        print_vector("joint positions [rad]", state.getJointPositions())
        print_vector("commanded joints [rad]", start)
        print_vector("joint temperatures", state.getJointTemperatures())

        # Failures of interface methods are exceptions with a negative code.
        try:
            rpc.getRobotInterface("no such robot")
            print("an unknown robot name was not refused", file=sys.stderr)
            ok = False
        except kivo.KivoException as e:
            print(f"\nCaught the expected error: {e}")

        # Real-time joint positions while the arm moves.
        stream = JointStream(start)
        streaming = rtde_port > 0 and stream.start(host, rtde_port)
        if rtde_port > 0 and not streaming:
            ok = False

        print(f"\nThis demo now moves {robots[0]}: joint 1 by {STEP:+.2f} rad at {SPEED:.2f} rad/s, "
              "then back to where it is.")
        with Interrupt() as interrupt:
            farthest = move_out_and_back(robot.getMotionControl(), state, start, interrupt)
        interrupted = interrupt.raised
        if streaming:
            stream.stop()
            print(f"  {stream.messages} real-time messages received")
            if stream.messages == 0:
                print("no real-time message received", file=sys.stderr)
                ok = False
        if farthest is None:
            ok = False
        else:
            # The arm must have gone out (measured) and its commanded joints come back to where
            # they started, not only reported the moves as done.
            farthest = max(farthest, stream.farthest)
            end = state.getJointTargetPositions()
            back = max(abs(e - s) for e, s in zip(end, start)) if len(end) == len(start) else float("inf")
            print(f"  joint 1 went {farthest:.4f} rad out; the commanded joints ended {back:.2g} rad from where "
                  "they started")
            if farthest < STEP / 2 or not back <= 1e-6:
                print(f"the arm did not move as commanded (out by {STEP:.2f} rad and back)", file=sys.stderr)
                ok = False
    except kivo.KivoException as e:
        print(f"remote call failed ({rpc.errorCode()}): {e}", file=sys.stderr)
        return 1

    if not interrupted and script_port > 0 and not run_script(host, script_port):
        ok = False

    rpc.logout()
    rpc.disconnect()
    print("\nDone." if ok else "\nDone, with failures (above).")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
