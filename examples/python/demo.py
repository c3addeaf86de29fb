#!/usr/bin/env python3
"""A first look at the client library from Python: connect to a controller, log in, check the
interface version, list the robots and read the first robot's state; then, given the ports,
follow a few real-time topics for a second and send a small script. Exits non-zero when a step
did not work: no connection, no robot, no real-time message, no script variable update.

    demo.py [host=127.0.0.1] [rpc_port=30004] [rtde_port=0] [script_port=0] [user=zarn] [password=zarn]
"""

import sys
import threading
import time

import pykivo_sdk as kivo


def quiet(level, file, line, text):
    if level <= 2:  # Critical, Error, Warning
        print(f"[{file}:{line}] {text}", file=sys.stderr)


def print_vector(label, values):
    print(f"  {label:<22}" + "".join(f" {v:9.4f}" for v in values))


def streaming_part(host, rtde_port, script_port):
    """Returns whether every streaming step given a port worked."""
    worked = True
    if rtde_port > 0:
        print(f"\nReal-time data from {host}:{rtde_port} for one second:")
        messages = []
        rtde = kivo.RtdeClient()
        rtde.setLogHandler(quiet)
        if rtde.connect(host, rtde_port) != 0 or rtde.login("", "") != 0:
            print("real-time connection failed", file=sys.stderr)
            worked = False
        else:
            channel = rtde.setTopic(False, ["R1_actual_q", "R1_actual_TCP_pose", "R1_robot_mode"], 10.0, 0)
            if channel < 0:
                print(f"setTopic failed: {channel}", file=sys.stderr)
                worked = False
            else:
                # Runs on the client's receive thread: read the values in recipe order.
                def on_message(parser):
                    q, pose, mode = parser.popVectorDouble(), parser.popVectorDouble(), parser.popRobotModeType()
                    messages.append(1)
                    print(f"  #{len(messages):<2} q" + "".join(f" {v:7.4f}" for v in q) + "  tcp" +
                          "".join(f" {v:7.4f}" for v in pose) + f"  mode {mode.name}")

                rtde.subscribe(channel, on_message)
                time.sleep(1.0)
                rtde.removeTopic(False, channel)
            rtde.logout()
            rtde.disconnect()
            print(f"  {len(messages)} messages received")
            worked &= len(messages) > 0

    if script_port > 0:
        print(f"\nScript to {host}:{script_port}:")
        updated = threading.Event()
        updates = []
        script = kivo.ScriptClient()
        script.setLogHandler(quiet)
        script.subscribeVariableUpdate(lambda name, value: (updates.append(f"{name} = {value}"), updated.set()))
        script.subscribeScriptError2(lambda data, traceback: print(f"  script error: {data} {traceback}"))
        if script.connect(host, script_port) != 0 or script.login("", "") != 0:
            print("script connection failed", file=sys.stderr)
            return False
        def body(writer):  # writes the script's body; the writer's calls chain
            writer.append('local greeting = "hello"').append("sleep(0.1)")
            return 0

        sent = script.send("demo", body)
        print(f'  send("demo") returned {sent}')
        if updated.wait(2.0):
            for u in updates:
                print(f"  update: {u}")
        else:
            print("  no variable update within 2 s", file=sys.stderr)
            worked = False
        script.logout()
        script.disconnect()
    return worked


def main(argv):
    host = argv[1] if len(argv) > 1 else "127.0.0.1"
    rpc_port = int(argv[2]) if len(argv) > 2 else 30004
    rtde_port = int(argv[3]) if len(argv) > 3 else 0
    script_port = int(argv[4]) if len(argv) > 4 else 0
    user = argv[5] if len(argv) > 5 else "zarn"
    password = argv[6] if len(argv) > 6 else "zarn"

    rpc = kivo.RpcClient()
    rpc.setLogHandler(quiet)
    rpc.setRequestTimeout(1000)
    print(f"Connecting to {host}:{rpc_port} ...")
    connected = rpc.connect(host, rpc_port)
    if connected != 0:
        print(f"connect failed: {connected} ({kivo.returnValue2Str(connected)})", file=sys.stderr)
        return 1
    logged_in = rpc.login(user, password)
    if logged_in != 0:
        print(f"login failed: {logged_in} ({kivo.returnValue2Str(logged_in)})", file=sys.stderr)
        return 1

    try:
        version = rpc.getSystemInfo().getInterfaceVersionCode()
        print(f"Controller interface version {version // 1000000}.{version % 1000000 // 1000}.{version % 1000}")
        robots = rpc.getRobotNames()
        print("Robots: " + " ".join(robots))
        if not robots:
            print("no robot", file=sys.stderr)
            return 1
        robot = rpc.getRobotInterface(robots[0])
        state = robot.getRobotState()
        print(f"\n{robots[0]}")
        print(f"  {'model':<22} {robot.getRobotConfig().getRobotType()}")
        print(f"  {'mode':<22} {state.getRobotModeType().name}")
        print_vector("TCP pose [m, rad]", state.getTcpPose())
        print_vector("joint positions [rad]", state.getJointPositions())
        print_vector("joint temperatures", state.getJointTemperatures())
    except kivo.KivoException as e:
        print(f"remote call failed ({rpc.errorCode()}): {e}", file=sys.stderr)
        return 1

    streamed = streaming_part(host, rtde_port, script_port)
    rpc.logout()
    rpc.disconnect()
    if not streamed:
        return 1
    print("\nDone.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
