#!/usr/bin/env python3
"""A no-op Python subscription callback against a no-op C++ subscriber on the same 1 kHz
real-time topic of the simulated controller: the CPU time the client's receive thread spends per
message, in alternating rounds so that drift of the machine cancels out, with the Python main
thread idle in time.sleep. The target is a Python callback within 2 times the C++ subscriber.

    bench_python_callback.py [build_dir=build] [rounds=5] [seconds=2]
Run with the build's module on the path:
    PYTHONPATH=build/python python3 bench/bench_python_callback.py build
"""

import os
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))

import pykivo_sdk  # noqa: E402
from peers import SimulatedController, wait_until  # noqa: E402

FREQUENCY = 1000.0


def thread_cpu_ns(tid):
    """CPU time in nanoseconds that thread `tid` of this process has run so far."""
    with open(f"/proc/self/task/{tid}/schedstat") as f:
        return int(f.read().split()[0])


def python_round(port, seconds):
    rtde = pykivo_sdk.RtdeClient()
    rtde.setLogHandler(lambda *a: None)
    assert rtde.connect("127.0.0.1", port) == 0 and rtde.login("", "") == 0
    channel = rtde.setTopic(False, ["R1_actual_q"], FREQUENCY, 0)
    assert channel >= 0
    tid, counted = [], []

    def callback(parser):  # as the C++ subscriber: learns its thread once, counts the message
        if not tid:
            tid.append(threading.get_native_id())
        counted.append(None)

    rtde.subscribe(channel, callback)
    assert wait_until(lambda: len(counted) >= 100, 5)  # warm-up
    cpu0, count0 = thread_cpu_ns(tid[0]), len(counted)
    time.sleep(seconds)
    cpu1, count = thread_cpu_ns(tid[0]), len(counted) - count0
    rtde.subscribe(channel, None)
    rtde.disconnect()
    return (cpu1 - cpu0) / 1e3 / max(count, 1), count


def main(argv):
    build = argv[1] if len(argv) > 1 else "build"
    rounds = int(argv[2]) if len(argv) > 2 else 5
    seconds = float(argv[3]) if len(argv) > 3 else 2.0
    os.environ["ZARN_BUILD_DIR"] = build
    cpp = os.path.join(build, "bench", "bench_cpp_subscriber")
    sim = SimulatedController()
    try:
        py, cc = [], []
        for _ in range(rounds):
            us, count = subprocess.check_output([cpp, "127.0.0.1", str(sim.rtde_port), str(seconds)]).split()
            cc.append((float(us), int(count)))
            py.append(python_round(sim.rtde_port, seconds))
    finally:
        sim.stop()
    expected = int(seconds * FREQUENCY)
    py_us, cc_us = statistics.median(u for u, _ in py), statistics.median(u for u, _ in cc)
    print(f"receive-thread CPU per message at {FREQUENCY:.0f} Hz (median of {rounds} rounds of {seconds:g} s):")
    print(f"  C++ no-op subscriber     {cc_us:7.1f} us   messages per round {[n for _, n in cc]} (expected ~{expected})")
    print(f"  Python no-op callback    {py_us:7.1f} us   messages per round {[n for _, n in py]}")
    print(f"Python / C++ = {py_us / cc_us:.2f} (target <= 2)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
