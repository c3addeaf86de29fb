#!/usr/bin/env python3
"""Notice a lost connection and connect again. The program watches its connection; when the
controller goes away (restart, cable, network), it retries every half second until the
controller answers again, logs in and carries on.

    reconnect.py [host=127.0.0.1] [rpc_port=30004] [user=zarn] [password=zarn] [seconds=30]
"""

import sys
import time

import pykivo_sdk as kivo
from example_cli import arguments, connect


def main(argv):
    args = arguments(__doc__, argv, host="127.0.0.1", rpc_port=30004, user="zarn", password="zarn", seconds=30.0)
    host, port, user, password = args.host, args.rpc_port, args.user, args.password
    deadline = time.monotonic() + args.seconds

    rpc = kivo.RpcClient()

    def connect_and_login():
        return connect(rpc, host, port) == 0 and rpc.login(user, password) == 0

    if not connect_and_login():
        print(f"cannot connect to or log in at {host}:{port}", file=sys.stderr)
        return 1
    print("connected", flush=True)
    # hasConnected() notices a connection the controller has closed.
    while rpc.hasConnected():
        if time.monotonic() > deadline:
            print(f"the connection was not lost within {args.seconds:g} s, so there was nothing to reconnect",
                  file=sys.stderr)
            return 1
        time.sleep(0.1)
    print("connection lost", flush=True)
    attempts = 1
    while not connect_and_login():
        if time.monotonic() > deadline:
            print(f"the controller did not answer again within {args.seconds:g} s ({attempts} attempts)",
                  file=sys.stderr)
            return 1
        rpc.disconnect()
        time.sleep(0.5)
        attempts += 1
    robot = rpc.getRobotInterface(rpc.getRobotNames()[0])
    assert robot is not None  # None only for an unknown name in exception-free mode
    print(f"reconnected after {attempts} attempt(s); robot mode {robot.getRobotState().getRobotModeType().name}")
    rpc.disconnect()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
