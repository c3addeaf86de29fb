#!/usr/bin/env python3
"""Errors and exception-free mode. Client calls (connect, login) return codes; a failed remote
call raises pykivo_sdk.KivoException, whose text names the method, and errorCode() then gives the
calling thread's code of that failure. In exception-free mode the same call returns its sample
value instead, and errorCode() still tells the failure. Exits non-zero if a failure it shows did
not happen as shown.

    errors.py [host=127.0.0.1] [rpc_port=30004] [user=zarn] [password=zarn]
"""

import socket
import sys

import pykivo_sdk as kivo
from example_cli import arguments, connect


def main(argv):
    args = arguments(__doc__, argv, host="127.0.0.1", rpc_port=30004, user="zarn", password="zarn")
    host, port, user, password = args.host, args.rpc_port, args.user, args.password
    shown = True

    # The client's own negative codes (a refused connection, a wrong password) are not the
    # controller's result codes: returnValue2Str() names only the latter, so it is not used here.
    rpc = kivo.RpcClient()
    # A port of this machine bound by this program and not listening: connections to it are
    # refused, whatever else runs here.
    with socket.socket() as bound:
        bound.bind(("127.0.0.1", 0))
        refused = rpc.connect("127.0.0.1", bound.getsockname()[1])
    print(f"connect to a port where nothing listens: {refused}")
    if connect(rpc, host, port) != 0:
        print("cannot reach the controller", file=sys.stderr)
        return 1
    refused = rpc.login(user, password + " but wrong")
    print(f"login with a wrong password: {refused}")
    shown &= refused == -7
    if rpc.login(user, password) != 0:
        print("cannot log in to the controller", file=sys.stderr)
        return 1

    # Looking up a robot is no remote call: its exception has a text, and errorCode() is not
    # about it.
    try:
        rpc.getRobotInterface("no_such_robot")
        print("an unknown robot was found", file=sys.stderr)
        shown = False
    except kivo.KivoException as e:
        print(f"unknown robot: KivoException: {e}")

    robot = rpc.getRobotInterface(rpc.getRobotNames()[0])
    assert robot is not None  # None only for an unknown name in exception-free mode
    state = robot.getRobotState()
    rpc.logout()  # later remote calls fail: not logged in
    try:
        state.getTcpPose()
        print("a call after logout succeeded", file=sys.stderr)
        shown = False
    except kivo.KivoException as e:
        print(f"after logout: KivoException: {e} (errorCode() = {rpc.errorCode()})")

    rpc.setExceptionFree(True)
    pose = state.getTcpPose()
    print(f"exception-free: getTcpPose() = {pose}, errorCode() = {rpc.errorCode()}")
    shown &= pose == [0.0] * 6 and rpc.errorCode() != 0
    rpc.disconnect()
    return 0 if shown else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
