#!/usr/bin/env python3
"""Errors and exception-free mode. A failed remote call raises pykivo_sdk.KivoException, whose
text names the method; errorCode() gives the calling thread's code of it. In exception-free
mode the same call returns its sample value instead, and errorCode() still tells the failure.

    errors.py [host=127.0.0.1] [rpc_port=30004] [user=zarn] [password=zarn]
"""

import sys

import pykivo_sdk as kivo


def main(argv):
    host = argv[1] if len(argv) > 1 else "127.0.0.1"
    port = int(argv[2]) if len(argv) > 2 else 30004
    user = argv[3] if len(argv) > 3 else "zarn"
    password = argv[4] if len(argv) > 4 else "zarn"

    rpc = kivo.RpcClient()
    code = rpc.connect(host, 1)  # nothing listens there
    print(f"connect to port 1: {code} ({kivo.returnValue2Str(code)})")
    if rpc.connect(host, port) != 0 or rpc.login(user, password) != 0:
        print("cannot reach or log in to the controller", file=sys.stderr)
        return 1

    try:
        rpc.getRobotInterface("no_such_robot")
    except kivo.KivoException as e:
        print(f"KivoException: {e} (code {rpc.errorCode()})")

    state = rpc.getRobotInterface(rpc.getRobotNames()[0]).getRobotState()
    rpc.logout()  # later calls fail: not logged in
    try:
        state.getTcpPose()
    except kivo.KivoException as e:
        print(f"KivoException: {e} (code {rpc.errorCode()}: {kivo.returnValue2Str(rpc.errorCode())})")

    rpc.setExceptionFree(True)
    pose = state.getTcpPose()
    print(f"exception-free: getTcpPose() = {pose}, errorCode() = {rpc.errorCode()}")
    rpc.disconnect()
    return 0 if pose == [0.0] * 6 and rpc.errorCode() != 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
