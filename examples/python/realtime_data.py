#!/usr/bin/env python3
"""Subscribe to real-time data and publish: follow the joint positions for half a second, and
send a value to an input register on each message.

    realtime_data.py [host=127.0.0.1] [rtde_port=30010]
"""

import sys
import threading

import pykivo_sdk as kivo
from example_cli import arguments, connect


def main(argv):
    args = arguments(__doc__, argv, host="127.0.0.1", rtde_port=30010)
    host, port = args.host, args.rtde_port

    rtde = kivo.RtdeClient()
    if connect(rtde, host, port) != 0 or rtde.login("", "") != 0:
        print("real-time connection failed", file=sys.stderr)
        return 1
    # An output topic (controller to us) and an input topic (us to controller).
    output = rtde.setTopic(False, ["R1_actual_q", "R1_robot_mode"], 50.0, 0)
    inputs = rtde.setTopic(True, ["input_int_registers_0"], 50.0, 1)
    if output < 0 or inputs < 0:
        print("setTopic failed", output, inputs, file=sys.stderr)
        return 1

    received = []
    enough = threading.Event()

    def on_state(parser):  # runs on the client's receive thread
        received.append((parser.popVectorDouble(), parser.popRobotModeType()))
        if len(received) >= 10:
            enough.set()

    rtde.subscribe(output, on_state)
    ok = enough.wait(5.0)
    rtde.subscribe(output, None)
    published = [rtde.publish(inputs, lambda builder: builder.push(i)) for i in range(5)]
    q, mode = received[-1] if received else ([], None)
    print(f"{len(received)} messages; last q:", " ".join(f"{v:.4f}" for v in q), "mode:", mode.name if mode else "-")
    print("published:", published)
    rtde.removeTopic(False, output)
    rtde.removeTopic(True, inputs)
    rtde.logout()
    rtde.disconnect()
    return 0 if ok and published == [0] * 5 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
