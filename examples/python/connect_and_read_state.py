#!/usr/bin/env python3
"""Connect, log in and read the state of the first robot.

    connect_and_read_state.py [host=127.0.0.1] [rpc_port=30004] [user=zarn] [password=zarn]
"""

import sys

import pykivo_sdk as kivo
from example_cli import arguments, connect


def main(argv):
    args = arguments(__doc__, argv, host="127.0.0.1", rpc_port=30004, user="zarn", password="zarn")
    host, port, user, password = args.host, args.rpc_port, args.user, args.password

    rpc = kivo.RpcClient()
    if connect(rpc, host, port) != 0 or rpc.login(user, password) != 0:
        print("cannot reach or log in to the controller", file=sys.stderr)
        return 1
    robot = rpc.getRobotInterface(rpc.getRobotNames()[0])
    assert robot is not None  # None only for an unknown name in exception-free mode
    state = robot.getRobotState()
    print("robot mode:", state.getRobotModeType().name)
    print("safety mode:", state.getSafetyModeType().name)
    print("powered on:", state.isPowerOn())
    print("joints [rad]:", " ".join(f"{q:.4f}" for q in state.getJointPositions()))
    print("TCP pose:", " ".join(f"{v:.4f}" for v in state.getTcpPose()))
    rpc.logout()
    rpc.disconnect()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
