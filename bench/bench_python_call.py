#!/usr/bin/env python3
"""A remote call from Python against the same call from C++: RobotState.getTcpPose on the
simulated controller, in alternating rounds so that drift of the machine cancels out. The
target is a Python call within 1.5 times the C++ call.

    bench_python_call.py [build_dir=build] [rounds=5] [iterations=5000]
Run with the build's module on the path: PYTHONPATH=build/python python3 bench/bench_python_call.py build
"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))

import pykivo_sdk  # noqa: E402
from peers import SimulatedController  # noqa: E402


def python_call_us(port, iterations):
    rpc = pykivo_sdk.RpcClient()
    rpc.setLogHandler(lambda *a: None)
    assert rpc.connect("127.0.0.1", port) == 0 and rpc.login("zarn", "zarn") == 0
    state = rpc.getRobotInterface("robot1").getRobotState()
    for _ in range(200):
        state.getTcpPose()
    call = state.getTcpPose
    start = time.perf_counter()
    for _ in range(iterations):
        call()
    elapsed = time.perf_counter() - start
    rpc.disconnect()
    return elapsed / iterations * 1e6


def main(argv):
    build = argv[1] if len(argv) > 1 else "build"
    rounds = int(argv[2]) if len(argv) > 2 else 5
    iterations = int(argv[3]) if len(argv) > 3 else 5000
    os.environ["ZARN_BUILD_DIR"] = build
    cpp = os.path.join(build, "bench", "bench_cpp_call")
    sim = SimulatedController()
    try:
        py_times, cpp_times = [], []
        for _ in range(rounds):
            cpp_times.append(float(subprocess.check_output([cpp, "127.0.0.1", str(sim.rpc_port), str(iterations)])))
            py_times.append(python_call_us(sim.rpc_port, iterations))
    finally:
        sim.stop()
    py, cc = statistics.median(py_times), statistics.median(cpp_times)
    print(f"getTcpPose: C++ {cc:.1f} us, Python {py:.1f} us per call (median of {rounds} rounds of {iterations})")
    print(f"Python / C++ = {py / cc:.2f} (target <= 1.5)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
