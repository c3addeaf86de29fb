"""Hostile timings and lifetimes, each in its own interpreter with a time-out: a crash, a hang or
a deadlock fails the case instead of the test run."""

import os
import signal
import subprocess
import sys

import pytest

from conftest import python_env, run_python

PRELUDE = """
import gc, sys, threading, time, weakref
import pykivo_sdk as k
from peers import RawScriptPeer, ScriptedRpcPeer, wait_until
HOST, RTDE, SCRIPT = "127.0.0.1", {rtde}, {script}

def rtde_client(names=("R1_actual_q",), frequency=1000.0):
    c = k.RtdeClient()
    c.setLogHandler(lambda *a: None)
    assert c.connect(HOST, RTDE) == 0 and c.login("", "") == 0
    ch = c.setTopic(False, list(names), frequency, 0)
    assert ch >= 0, ch
    return c, ch
"""

CASES = {
    "delete a client while its callback runs": """
c, ch = rtde_client()
inside = threading.Event()
client = weakref.ref(c)
def slow(p):
    if inside.is_set():
        return
    inside.set()
    assert wait_until(lambda: client() is None)  # the client is being destroyed
    p.popVectorDouble()
c.subscribe(ch, slow)
assert inside.wait(30)
del c
gc.collect()
print("done")
""",
    "drop the last reference inside its own callback": """
c, ch = rtde_client()
box = [c]
dropped = threading.Event()
def drop(p):
    if box:
        box.clear()
        dropped.set()
c.subscribe(ch, drop)
del c
assert dropped.wait(30)
s = k.ScriptClient()
sbox = [s]
assert s.connect(HOST, SCRIPT) == 0 and s.login("", "") == 0
sdropped = threading.Event()
def sdrop(name, value):
    sbox.clear()
    sdropped.set()
s.subscribeVariableUpdate(sdrop)
assert s.sendString("x = 1") == 0
del s
assert sdropped.wait(30)
print("done")
""",
    "resubscribe in a loop during a 1 kHz stream": """
c, ch = rtde_client()
count = [0]
for i in range(300):
    c.subscribe(ch, lambda p: count.__setitem__(0, count[0] + 1))
    if i % 50 == 0:  # let messages reach the latest callback
        seen = count[0]
        assert wait_until(lambda: count[0] > seen)
before = count[0]
assert wait_until(lambda: count[0] > before + 20), count
c.disconnect()
print("done")
""",
    "publish from a thread while a subscription callback runs": """
c, ch = rtde_client()
inp = c.setTopic(True, ["input_int_registers_0"], 100.0, 1)
assert inp >= 0
busy = [0]
def sub(p):
    busy[0] += 1
    sum(p.popVectorDouble())
c.subscribe(ch, sub)
assert wait_until(lambda: busy[0] > 5)
results = []
def publisher():
    for i in range(100):
        results.append(c.publish(inp, lambda b: b.push(i)))
t = threading.Thread(target=publisher)
t.start()
t.join(20)
assert not t.is_alive()
assert results.count(0) == 100, results
c.disconnect()
print("done")
""",
    "the peer drops the connection while Python threads publish": """
from peers import RtdePeer
peer = RtdePeer()
for round in range(20):
    c = k.RtdeClient()
    c.setLogHandler(lambda *a: None)
    assert c.connect(peer.host, peer.port) == 0 and c.login("", "") == 0
    inp = c.setTopic(True, ["input_int_registers_0"], 100.0, 1)
    out = c.setTopic(False, ["R1_actual_q"], 100.0, 2)
    c.subscribe(out, lambda p: None)
    stop = threading.Event()
    published = [0]
    def publisher():
        while not stop.is_set():
            c.publish(inp, lambda b: b.push(1))
            c.setTopic(True, ["input_int_registers_0"], 100.0, 1)
            published[0] += 1
    threads = [threading.Thread(target=publisher) for _ in range(2)]
    for t in threads:
        t.start()
    assert wait_until(lambda: published[0] >= 4)
    peer.drop()
    assert wait_until(lambda: not c.hasConnected())
    stop.set()
    for t in threads:
        t.join(10)
        assert not t.is_alive()
    del c
peer.close()
print("done")
""",
    "exit with live clients": """
c, ch = rtde_client()
received, updates = [0], [0]
c.subscribe(ch, lambda p: (p.popVectorDouble(), received.__setitem__(0, received[0] + 1)))
c.hasConnected1(lambda ok: None)
s = k.ScriptClient()
assert s.connect(HOST, SCRIPT) == 0 and s.login("", "") == 0
s.subscribeVariableUpdate(lambda n, v: updates.__setitem__(0, updates[0] + 1))
s.setLogHandler(lambda *a: None)
s.sendString("x = 1")
cycle = [c, s]
cycle.append(cycle)
assert wait_until(lambda: received[0] > 0 and updates[0] > 0)  # both streams are live at exit
print("done")
""",
    "a non-UTF-8 payload with a Python log handler": """
peer = RawScriptPeer()
s = k.ScriptClient()
texts = []
s.setLogHandler(lambda level, file, line, text: texts.append(text))
assert s.connect(peer.host, peer.port) == 0 and s.login("", "") == 0
assert wait_until(lambda: peer._conns)
peer.send_all(b"\\xc3\\x28 bad \\xff\\r\\n\\r\\n")
assert wait_until(lambda: any("|\\\\xC3( bad \\\\xFF|" in t for t in texts)), texts
s.disconnect()
del s
print("done")
""",
    "a log handler that raises": """
raised = []
sys.unraisablehook = lambda u: raised.append(u.exc_type)
def bad(level, file, line, text):
    raise ValueError(text)
c = k.RtdeClient()
c.setLogHandler(bad)
assert c.connect(HOST, RTDE) == 0 and c.login("", "") == 0
assert c.setTopic(False, ["no_such_name"], 10.0, 0) == -1
assert ValueError in raised
c.disconnect()
del c
rpc = k.RpcClient()
rpc.setLogHandler(bad)
n = len(raised)
assert rpc.connect(HOST, 1) != 0
assert len(raised) > n
print("done")
""",
    "threading.local kept from one callback to the next": """
c, ch = rtde_client()
local = threading.local()
kept, calls = [0], [0]
def callback(p):
    calls[0] += 1
    if getattr(local, "seen", False):
        kept[0] += 1
    local.seen = True
c.subscribe(ch, callback)
assert wait_until(lambda: calls[0] >= 100)
c.subscribe(ch, None)
assert kept[0] == calls[0] - 1, (kept, calls)
c.disconnect()
print("done")
""",
    "a KeyboardInterrupt in a log handler on a library thread goes to the unraisable hook only": """
raised = []
sys.unraisablehook = lambda u: raised.append(u.exc_type)
peer = RawScriptPeer()
s = k.ScriptClient()
def interrupt(level, file, line, text):
    if threading.current_thread() is not threading.main_thread():
        raise KeyboardInterrupt
s.setLogHandler(interrupt)
assert s.connect(peer.host, peer.port) == 0 and s.login("", "") == 0
assert wait_until(lambda: peer._conns)
peer.send_all(b"\\xff\\r\\n\\r\\n")
assert wait_until(lambda: KeyboardInterrupt in raised), raised  # and nothing raised here
s.disconnect()
print("done")
""",
    "an interface object outliving its client": """
peer = ScriptedRpcPeer()
objects = []
for free in (False, True):
    rpc = k.RpcClient()
    assert rpc.connect(peer.host, peer.port) == 0 and rpc.login("zarn", "zarn") == 0
    rpc.setExceptionFree(free)
    objects.append((rpc.getRobotInterface("robot1").getRobotState(), rpc.getRuntimeMachine()))
    del rpc
gc.collect()
try:
    objects[0][0].getTcpPose()
    raise SystemExit("no exception")
except k.KivoException:
    pass
assert objects[1][0].getTcpPose() == [0.0] * 6
assert objects[1][1].getStatus() == k.RuntimeState.Stopped
peer.close()
print("done")
""",
}


# Cases whose fault shows only at some timings run more than once.
REPEATS = {"exit with live clients": 4}


@pytest.mark.parametrize("name", list(CASES))
def test_case(sim, name):
    code = PRELUDE.format(rtde=sim.rtde_port, script=sim.script_port) + CASES[name]
    for _ in range(REPEATS.get(name, 1)):
        result = run_python(code, timeout=180)  # a bound against hangs; a loaded machine is slow
        assert result.returncode == 0 and result.stdout.strip().endswith("done"), result.stdout + result.stderr


# Two daemon threads loop on one releasing binding while the main thread ends.
DAEMON_LOOP = """
c, inp = rtde_client()[0], None
inp = c.setTopic(True, ["input_int_registers_0"], 100.0, 1)
s = k.ScriptClient()
s.setLogHandler(lambda *a: None)
assert s.connect(HOST, SCRIPT) == 0 and s.login("", "") == 0
call = {{"publish": lambda: c.publish(inp, lambda b: b.push(1)), "RtdeClient.hasConnected": c.hasConnected,
        "getInputMaps": c.getInputMaps, "ScriptClient.hasConnected": s.hasConnected,
        "sendString": lambda: s.sendString("x = 1")}}["{binding}"]
calls = [0]
def loop():
    while True:
        call()
        calls[0] += 1
for _ in range(2):
    threading.Thread(target=loop, daemon=True).start()
assert wait_until(lambda: calls[0] >= 20)
print("ready", flush=True)
"""


@pytest.mark.parametrize("binding", ["publish", "RtdeClient.hasConnected", "getInputMaps",
                                     "ScriptClient.hasConnected", "sendString"])
def test_exit_with_a_daemon_thread_inside_a_releasing_binding(sim, binding):
    code = PRELUDE.format(rtde=sim.rtde_port, script=sim.script_port) + DAEMON_LOOP.format(binding=binding)
    for _ in range(5):  # the exit meets the thread inside the binding in most runs, not all
        result = run_python(code + 'print("done")', timeout=180)
        assert result.returncode == 0 and result.stdout.strip().endswith("done"), result.stdout + result.stderr


# A main thread that loops until interrupted; "ready" once the interruptible part is under way.
INTERRUPTED = {
    "a daemon thread inside publish": DAEMON_LOOP.format(binding="publish") + """
while True:
    time.sleep(0.001)
""",
    "a Python log handler on RpcClient": """
def handler(level, file, line, text):
    print("ready", flush=True)
    time.sleep(0.05)  # the interrupt lands in here
rpc = k.RpcClient()
rpc.setLogHandler(handler)
while True:
    rpc.connect(HOST, 1)
""",
    "a Python log handler on RtdeClient": """
def handler(level, file, line, text):
    print("ready", flush=True)
    time.sleep(0.05)
c = k.RtdeClient()
assert c.connect(HOST, RTDE) == 0 and c.login("", "") == 0
c.setLogHandler(handler)
while True:
    c.setTopic(False, ["no_such_name"], 10.0, 0)
""",
    "a Python log handler on ScriptClient": """
def handler(level, file, line, text):
    print("ready", flush=True)
    time.sleep(0.05)
s = k.ScriptClient()
s.setLogHandler(handler)
while True:
    s.connect(HOST, 1)
""",
}


@pytest.mark.parametrize("name", list(INTERRUPTED))
def test_ctrl_c_with(sim, name):
    code = PRELUDE.format(rtde=sim.rtde_port, script=sim.script_port) + INTERRUPTED[name]
    for _ in range(3):
        proc = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, env=python_env())
        try:
            # A handler on the receive thread may print at the same time ("readyready").
            assert proc.stdout
            line = proc.stdout.readline()
            if "ready" not in line:
                proc.kill()
                pytest.fail(line + proc.communicate()[1])
            proc.send_signal(signal.SIGINT)
            out, err = proc.communicate(timeout=30)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        assert proc.returncode == -signal.SIGINT and err.rstrip().endswith("KeyboardInterrupt"), err


def test_system_exit_in_a_log_handler_on_the_main_thread(sim):
    code = PRELUDE.format(rtde=sim.rtde_port, script=sim.script_port) + """
rpc = k.RpcClient()
def handler(level, file, line, text):
    raise SystemExit(7)
rpc.setLogHandler(handler)
rpc.connect(HOST, 1)
print("after connect")
"""
    result = run_python(code)
    assert result.returncode == 7 and "after connect" not in result.stdout, result.stdout + result.stderr
    assert "Exception ignored" in result.stderr  # reported where it was raised, too


# The usual bridge from a receive thread to the main thread: a callback that puts into a bounded
# queue. The main thread stops reading while a put waits, then disconnects or drops the client:
# neither waits for that callback, which returns once the queue is read again; the receive
# thread then calls nothing more and frees the callback. A program that exits instead is held
# up by the exit hook's wait only.
QUEUE_BRIDGE = """
import queue
KIND, ACTION = {kind!r}, {action!r}
q = queue.Queue(maxsize=100)
calls = [0]
class Bridge:
    def __call__(self, *args):
        calls[0] += 1
        q.put(args[0].popVectorDouble() if KIND == "subscription" else args)
bridge = Bridge()
freed = weakref.ref(bridge)
if KIND == "subscription":
    c, ch = rtde_client()
    c.subscribe(ch, bridge)
else:
    peer = RawScriptPeer()  # sends the events in one write: they arrive in one read
    c = k.ScriptClient()
    c.setLogHandler(lambda *a: None)
    assert c.connect(peer.host, peer.port) == 0 and c.login("", "") == 0
    c.subscribeVariableUpdate(bridge)
    assert wait_until(lambda: peer._conns)
    peer.send_all(b"".join(b'{{"event":"updateVariable","name":"x","value":%d}}\\r\\n\\r\\n' % i for i in range(150)))
del bridge
assert wait_until(lambda: calls[0] > q.maxsize), calls  # a put waits for this thread
waiting = calls[0]
if ACTION == "disconnect":
    assert c.disconnect() == 0 and not c.hasConnected()
del c
gc.collect()
if ACTION == "drop and exit":
    print("done")
    sys.exit(0)
q.get(timeout=30)  # the waiting put goes through: its callback returns, and no other one runs
assert wait_until(lambda: freed() is None), calls
assert calls[0] == waiting, (waiting, calls)
print("done")
"""


@pytest.mark.parametrize("action", ["drop", "disconnect", "drop and exit"])
@pytest.mark.parametrize("kind", ["subscription", "variable update"])
def test_a_full_queue_bridge_does_not_hold_up(sim, kind, action):
    code = PRELUDE.format(rtde=sim.rtde_port, script=sim.script_port) + QUEUE_BRIDGE.format(kind=kind, action=action)
    result = run_python(code, timeout=120, env={"PYKIVO_SDK_EXIT_WAIT_MS": "100"})  # a hang fails the case
    assert result.returncode == 0 and result.stdout.strip().endswith("done"), result.stdout + result.stderr


# A log handler whose __del__ calls its client, which logs: replacing it must not wait for the
# client's handler lock, and the line reaches the new handler.
HANDLER_DESTRUCTOR = """
KIND = {kind!r}
make, port, line = {{
    "RpcClient": (k.RpcClient, {rpc}, "RPC client disconnected."),
    "RtdeClient": (k.RtdeClient, RTDE, "RTDE client disconnected."),
    "ScriptClient": (k.ScriptClient, SCRIPT, "SCRIPT Tcp client disconnected."),
}}[KIND]
c = make()
c.setLogHandler(lambda *a: None)
if KIND == "RpcClient":
    c.setRequestTimeout(5000)  # the version query on a loaded machine
assert c.connect(HOST, port) == 0
class Farewell:
    def __call__(self, *args):
        pass
    def __del__(self):
        c.disconnect()
c.setLogHandler(Farewell())
seen = []
c.setLogHandler(lambda level, file, number, text: seen.append(text))
assert line in seen, seen
print("done")
"""


@pytest.mark.parametrize("kind", ["RpcClient", "RtdeClient", "ScriptClient"])
def test_replacing_a_log_handler_whose_destructor_logs_through_its_client(sim, kind):
    code = PRELUDE.format(rtde=sim.rtde_port, script=sim.script_port) + HANDLER_DESTRUCTOR.format(
        kind=kind, rpc=sim.rpc_port)
    result = run_python(code, timeout=120)  # a hang fails the case
    assert result.returncode == 0 and result.stdout.strip().endswith("done"), result.stdout + result.stderr
