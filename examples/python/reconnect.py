#!/usr/bin/env python3
"""Notice a lost connection and connect again. The program watches its connection; when the
controller goes away (restart, cable, network), it retries every half second until the
controller answers again, logs in and carries on.

    reconnect.py [host=127.0.0.1] [rpc_port=30004] [user=zarn] [password=zarn] [seconds=30]
"""

import sys
import time

import pykivo_sdk as kivo


def main(argv):
    host = argv[1] if len(argv) > 1 else "127.0.0.1"
    port = int(argv[2]) if len(argv) > 2 else 30004
    user = argv[3] if len(argv) > 3 else "zarn"
    password = argv[4] if len(argv) > 4 else "zarn"
    deadline = time.monotonic() + (float(argv[5]) if len(argv) > 5 else 30.0)

    rpc = kivo.RpcClient()

    def connect_and_login():
        return rpc.connect(host, port) == 0 and rpc.login(user, password) == 0

    if not connect_and_login():
        return 1
    print("connected", flush=True)
    # hasConnected() notices a connection the controller has closed.
    while rpc.hasConnected():
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.1)
    print("connection lost", flush=True)
    attempts = 1
    while not connect_and_login():
        if time.monotonic() > deadline:
            return 1
        rpc.disconnect()
        time.sleep(0.5)
        attempts += 1
    robot = rpc.getRobotInterface(rpc.getRobotNames()[0])
    print(f"reconnected after {attempts} attempt(s); robot mode {robot.getRobotState().getRobotModeType().name}")
    rpc.disconnect()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
