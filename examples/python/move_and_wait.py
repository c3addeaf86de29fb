#!/usr/bin/env python3
"""Move the arm: a joint move and a linear move, each followed until it is done. A queued move
gets an execution id; getExecId reports it while the move runs and -1 once the queue is empty.
A move relative to where the arm is starts from the commanded (target) readings: the measured
ones stand a small servo error off them, and moves based on them would drift by that error.

    move_and_wait.py [host=127.0.0.1] [rpc_port=30004] [user=zarn] [password=zarn]
"""

import math
import sys
import time

import pykivo_sdk as kivo
from example_cli import arguments, connect


def wait_until_done(motion, limit=30.0):
    """Polls until no move runs any more, at most `limit` seconds. False on time-out."""
    deadline = time.monotonic() + limit
    while motion.getExecId() != -1:
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def main(argv):
    args = arguments(__doc__, argv, host="127.0.0.1", rpc_port=30004, user="zarn", password="zarn")
    host, port, user, password = args.host, args.rpc_port, args.user, args.password

    rpc = kivo.RpcClient()
    if connect(rpc, host, port) != 0 or rpc.login(user, password) != 0:
        print("cannot reach or log in to the controller", file=sys.stderr)
        return 1
    robot = rpc.getRobotInterface(rpc.getRobotNames()[0])
    assert robot is not None  # None only for an unknown name in exception-free mode
    motion = robot.getMotionControl()

    target = [0.0, -math.pi / 12, math.pi / 2, 0.0, math.pi / 2, 0.0]
    result = motion.moveJoint(target, 1.0, 1.0, 0.0, 0.0)  # q, acceleration, speed, blend radius, duration
    print("moveJoint:", result)
    if result != 0 or not wait_until_done(motion):
        return 1
    pose = robot.getRobotState().getTargetTcpPose()  # where the tool is commanded to be
    pose[2] -= 0.05
    result = motion.moveLine(pose, 0.5, 0.1, 0.0, 0.0)
    print("moveLine:", result)
    if result != 0 or not wait_until_done(motion):
        return 1
    print("done")
    rpc.disconnect()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
