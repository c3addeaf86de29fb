"""Several threads around one client, a fork, and callbacks still running at exit. Cases that
may freeze or crash run in their own interpreter with a time-out, so that fails the case, not
the run."""

import concurrent.futures
import threading
import time

import pytest

import pykivo_sdk as k
from conftest import run_python

PRELUDE = """
import gc, math, os, socket, sys, threading, time
import pykivo_sdk as k
from peers import wait_until
HOST, RPC, RTDE, SCRIPT = "127.0.0.1", {rpc}, {rtde}, {script}

def rtde_client(frequency=1000.0):
    c = k.RtdeClient()
    c.setLogHandler(lambda *a: None)
    assert c.connect(HOST, RTDE) == 0 and c.login("", "") == 0
    ch = c.setTopic(False, ["R1_actual_q"], frequency, 0)
    assert ch >= 0, ch
    return c, ch

def script_client():
    s = k.ScriptClient()
    s.setLogHandler(lambda *a: None)
    assert s.connect(HOST, SCRIPT) == 0 and s.login("", "") == 0
    return s

def closed_port():
    probe = socket.socket()
    probe.bind((HOST, 0))
    port = probe.getsockname()[1]
    probe.close()
    return port
"""


def prelude(sim):
    return PRELUDE.format(rpc=sim.rpc_port, rtde=sim.rtde_port, script=sim.script_port)


def run_ok(code, timeout=60, env=None):
    result = run_python(code, timeout=timeout, env=env)
    assert result.returncode == 0 and result.stdout.strip().endswith("done"), result.stdout + result.stderr


def test_threads_connecting_one_rpc_client_under_a_log_handler(sim):
    # One thread holds the connection and logs while another waits for the connection: the
    # waiting one must not hold the interpreter lock, or the logging one never gets it.
    run_ok(prelude(sim) + """
rpc = k.RpcClient()
lines = [0]
def handler(level, file, line, text):
    lines[0] += 1
    time.sleep(0.0005)  # gives the lock away in the middle of the handler
rpc.setLogHandler(handler)
def connect_loop(port, rounds, pause):
    for _ in range(rounds):
        rpc.connect(HOST, port)
        rpc.getRobotNames()
        rpc.disconnect()
        time.sleep(pause)
def run(port, threads, rounds, pause):
    workers = [threading.Thread(target=connect_loop, args=(port, rounds, pause), daemon=True) for _ in range(threads)]
    for w in workers:
        w.start()
    for w in workers:
        w.join(40)
        assert not w.is_alive(), "frozen"
run(RPC, 2, 40, 0)                   # a controller that answers
run(closed_port(), 4, 40, 0.005)     # a controller that is down
assert lines[0] > 0
print("done")
""", timeout=90)


# A callback of each kind still running Python when the interpreter finalises. The exit hook's
# wait is shortened so that the callback outlasts it; the program's own exit status must stand.
EXIT_DURING_CALLBACK = {
    "subscription": """
c, ch = rtde_client()
c.subscribe(ch, lambda p: busy())
""",
    "publish": """
c, ch = rtde_client()
inp = c.setTopic(True, ["input_int_registers_0"], 100.0, 1)
threading.Thread(target=lambda: c.publish(inp, lambda b: busy()), daemon=True).start()
""",
    "script body": """
s = script_client()
threading.Thread(target=lambda: s.send("p", lambda w: busy() or 0), daemon=True).start()
""",
    "script event": """
s = script_client()
s.subscribeVariableUpdate(lambda name, value: busy())
s.sendString("x = 1")
""",
    "log handler on a receive thread": """
c = k.RtdeClient()
main = threading.get_ident()
c.setLogHandler(lambda *a: threading.get_ident() != main and busy())
assert c.connect(HOST, RTDE) == 0 and c.login("", "") == 0
""",
}

BUSY = {
    "sleeping": "        time.sleep(0.002)\n",  # takes the lock back again and again
    "spinning": "        pass\n",  # gives it up only when asked to
}


@pytest.mark.parametrize("kind", list(EXIT_DURING_CALLBACK))
def test_exit_while_a_callback_runs(sim, kind):
    def once(run):
        busy, wait = run
        code = prelude(sim) + """
inside = threading.Event()
def busy():
    inside.set()
    end = time.monotonic() + 30
    while time.monotonic() < end:
""" + BUSY[busy] + EXIT_DURING_CALLBACK[kind] + """
assert inside.wait(10)
print("exiting", flush=True)
sys.exit(3)
"""
        return run_python(code, timeout=60, env={"PYKIVO_SDK_EXIT_WAIT_MS": wait} if wait else {})

    # Two runs of each busy kind with a short wait, in parallel; for one kind a run with the
    # default wait too.
    runs = [(busy, "100") for busy in BUSY for _ in range(2)] + ([("sleeping", None)] if kind == "subscription" else [])
    with concurrent.futures.ThreadPoolExecutor(len(runs)) as pool:
        for (busy, wait), result in zip(runs, pool.map(once, runs)):
            where = "%s, wait %s: %s" % (busy, wait, result.stderr)
            assert result.returncode == 3 and "exiting" in result.stdout, where
            assert "Fatal" not in result.stderr and "FATAL" not in result.stderr, where


@pytest.mark.parametrize("drop", [True, False], ids=["drops-its-copies", "exits-holding-them"])
def test_forked_child_exit_leaves_the_parents_streams(sim, drop):
    run_ok(prelude(sim) + f"DROP = {drop}\n" + """
c, ch = rtde_client()
received = [0]
c.subscribe(ch, lambda p: received.__setitem__(0, received[0] + 1))
s = script_client()
updates = []
s.subscribeVariableUpdate(lambda name, value: updates.append((name, value)))
rpc = k.RpcClient()
assert rpc.connect(HOST, RPC) == 0 and rpc.login("zarn", "zarn") == 0
idle = k.RtdeClient()
assert wait_until(lambda: received[0] > 10)
pid = os.fork()
if pid == 0:
    # Inherited clients are inert here; a client of the child's own works.
    ok = not (c.hasConnected() or s.hasConnected() or rpc.hasConnected())
    own, own_ch = rtde_client()
    ok = ok and own_ch >= 0
    if DROP:
        del c, s, rpc, idle  # the child drops what it inherited, then exits normally
        gc.collect()
    sys.exit(0 if ok else 7)  # otherwise it exits still holding them
_, status = os.waitpid(pid, 0)
assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status
before = received[0]
assert wait_until(lambda: received[0] > before + 100), (before, received[0])
assert s.sendString("x = 2") == 0
assert wait_until(lambda: updates), "no script event after the fork"
assert c.hasConnected() and s.hasConnected() and rpc.hasConnected()
assert rpc.getSystemInfo().getInterfaceVersionCode() >= 0
print("done")
""")


def test_thread_states_of_ended_receive_threads_are_freed(sim):
    # Receive threads end one after another while the main thread sits in join(): each one's
    # thread state (and its threading.local values) must be freed as it ends.
    run_ok(prelude(sim) + """
local = threading.local()
freed = [0]
class Marker:
    def __del__(self):
        freed[0] += 1
CYCLES = 40
main = threading.get_ident()
def cycles():
    python_threads = (main, threading.get_ident())
    for i in range(CYCLES):
        s = k.ScriptClient()
        seen = threading.Event()
        def handler(level, file, line, text):
            if threading.get_ident() not in python_threads and not hasattr(local, "marker"):
                local.marker = Marker()
                seen.set()
        s.setLogHandler(handler)
        assert s.connect(HOST, SCRIPT) == 0 and s.login("", "") == 0
        assert seen.wait(10)
        s.disconnect()
        del s, handler
    assert wait_until(lambda: freed[0] == CYCLES, 10), freed
    result.append(True)
result = []
worker = threading.Thread(target=cycles)
worker.start()
worker.join()
assert result == [True], freed
print("done")
""", timeout=120)


def test_a_remote_call_waiting_for_its_reply_lets_other_threads_run(rpc, peer):
    peer.silence("robot1.RobotState.getTcpPose")
    rpc.setRequestTimeout(1000)
    state = rpc.getRobotInterface("robot1").getRobotState()
    ticks, stop = [0], threading.Event()

    def tick():
        while not stop.is_set():
            ticks[0] += 1
            time.sleep(0.001)

    thread = threading.Thread(target=tick)
    thread.start()
    try:
        with pytest.raises(k.KivoException):
            state.getTcpPose()
    finally:
        stop.set()
        thread.join()
    assert ticks[0] > 20, ticks
