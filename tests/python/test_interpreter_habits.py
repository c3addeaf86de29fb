"""The module as Python programs expect it: Ctrl-C ends a blocking call at once, and so do
another thread's disconnect and the program's exit a script send; receive threads leave nothing
in `threading`'s table, and a refused environment value is reported. Cases that send signals or
end interpreters run in their own interpreter with a time-out (the watchdog)."""

import time

import pytest

from conftest import run_python

# A child that raises Ctrl-C `AFTER` seconds into `call()` and reports how long the call took
# from then on. RAISE chooses how: "signal" sends the process SIGINT; "interrupt_main" asks the
# interpreter for it without an OS signal, so no wait of the main thread is cut short by EINTR.
INTERRUPT = """
import _thread, os, signal, socket, sys, tempfile, threading, time
import pykivo_sdk as k
from peers import _RpcPeerServer, wait_until
HOST = "127.0.0.1"
AFTER = 0.3

def interrupted(call, ready=None):
    # Fires `AFTER` seconds in, or once `ready()` is true (evidence that the call waits).
    sent = []
    def fire():
        if ready is None:
            time.sleep(AFTER)
        else:
            assert wait_until(ready)
        sent.append(time.monotonic())
        if RAISE == "signal":
            os.kill(os.getpid(), signal.SIGINT)
        else:
            _thread.interrupt_main()
    threading.Thread(target=fire, daemon=True).start()
    try:
        call()
    except KeyboardInterrupt:
        return time.monotonic() - sent[0]
    raise AssertionError("no KeyboardInterrupt")

def frozen_listener():
    # Listens and never accepts, with its queue filled: a connect's SYN goes unanswered.
    server = socket.socket()
    server.bind((HOST, 0))
    server.listen(0)
    port = server.getsockname()[1]
    fillers = []
    for _ in range(4):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex((HOST, port))
        fillers.append(s)
    return server, fillers, port

def silent_server():
    # Accepts and never sends anything (a frozen controller).
    server = socket.create_server((HOST, 0))
    return server, server.getsockname()[1]

def stalled_server():
    # Takes connections (the kernel completes them) and never reads, with a small receive
    # buffer: a script send fills the buffers and then waits for room.
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    server.bind((HOST, 0))
    server.listen(4)
    return server, server.getsockname()[1]

def send_queue(port):
    # Bytes waiting in the send queues of the established sockets towards `port`.
    total = 0
    with open("/proc/net/tcp") as table:
        next(table)
        for row in table:
            f = row.split()
            if int(f[2].split(":")[1], 16) == port and f[3] == "01":
                total += int(f[4].split(":")[0], 16)
    return total

BIG = "x = 1\\n" * 2_800_000  # 16.8 MB, far beyond what the socket buffers take
"""

# Each case: the code after INTERRUPT; it prints the seconds from SIGINT to the
# KeyboardInterrupt, then "usable" once the client worked again.
CASES = {
    "remote call, time-out 10 s; the late reply is skipped": """
release = threading.Event()
class LatePeer(_RpcPeerServer):
    first = True
    def _answer(self, text):
        if '"robot1.RobotState.getTcpPose"' in text and LatePeer.first:
            LatePeer.first = False
            release.wait(30)   # the interrupted call's reply comes once the program goes on
            self.reply("robot1.RobotState.getTcpPose", [1.0] * 6)
            out = super()._answer(text)
            self.reply("robot1.RobotState.getTcpPose", [2.0] * 6)
            return out
        return super()._answer(text)
peer = LatePeer()
rpc = k.RpcClient()
rpc.setLogHandler(lambda *a: None)
assert rpc.connect(HOST, peer.port) == 0 and rpc.login("zarn", "zarn") == 0
rpc.setRequestTimeout(10000)
state = rpc.getRobotInterface("robot1").getRobotState()
print(interrupted(state.getTcpPose))
release.set()
assert state.getTcpPose() == [2.0] * 6
print("usable")
""",
    "RtdeClient.connect to a controller that sends no connect information (default 5 s)": """
server, port = silent_server()
rtde = k.RtdeClient()
rtde.setLogHandler(lambda *a: None)
print(interrupted(lambda: rtde.connect(HOST, port)))
assert not rtde.hasConnected()
server.close()
assert rtde.connect(HOST, SIM_RTDE) == 0 and rtde.login("", "") == 0
print("usable")
""",
}

# A script send to a controller that stopped reading waits for room (default 10 s); Ctrl-C ends
# it, the connection cut short is dropped, and the client connects and sends again. Ctrl-C comes
# once the send has filled the buffers, seen in the system's table of connections, so a loaded
# machine's slow copies of the large text are not counted.
SCRIPT_STALLED = """
server, port = stalled_server()
client = k.ScriptClient()
client.setLogHandler(lambda *a: None)
assert client.connect(HOST, port) == 0 and client.login("", "") == 0
{prepare}
print(interrupted(lambda: {call}, ready=lambda: send_queue(port) > 0))
assert not client.hasConnected()
server.close()
assert client.connect(HOST, SIM_SCRIPT) == 0 and client.login("", "") == 0 and client.sendString("x = 1") == 0
print("usable")
"""
for name, prepare, call in [
        ("sendString", "", "client.sendString(BIG)"),
        ("send", "", 'client.send("main", lambda w: (w.append(BIG), 0)[1])'),
        ("sendFile", "import atexit\nfd, path = tempfile.mkstemp()\nos.write(fd, BIG[:16 << 20].encode())\n"
                     "os.close(fd)\natexit.register(os.unlink, path)",
         "client.sendFile(path)")]:
    CASES["ScriptClient." + name + " to a controller that stopped reading"] = SCRIPT_STALLED.format(
        prepare=prepare, call=call)

CASES["RpcClient.login whose answer does not come; not logged in after, a real login works"] = """
release = threading.Event()
class SlowLogin(_RpcPeerServer):
    def _answer(self, text):
        if text.startswith("__login__") and not release.is_set():
            release.wait(30)
            return None   # the interrupted login is never answered
        return super()._answer(text)
peer = SlowLogin()
rpc = k.RpcClient()
rpc.setLogHandler(lambda *a: None)
assert rpc.connect(HOST, peer.port) == 0
rpc.setRequestTimeout(10000)
print(interrupted(lambda: rpc.login("zarn", "zarn")))
assert not rpc.hasLogined()
release.set()
assert rpc.login("zarn", "zarn") == 0 and rpc.hasLogined()
assert rpc.getRobotInterface("robot1") is not None
print("usable")
"""

# A connect whose SYN goes unanswered waits for the SYN retries (seconds), for every client.
SYN_UNANSWERED = """
server, fillers, port = frozen_listener()
client = k.{cls}()
client.setLogHandler(lambda *a: None)
print(interrupted(lambda: client.connect(HOST, port)))
assert client.connect(HOST, {sim_port}) == 0 and client.login({login}) == 0
print("usable")
"""
for cls, sim_port, login in [("RpcClient", "SIM_RPC", '"zarn", "zarn"'), ("RtdeClient", "SIM_RTDE", '"", ""'),
                             ("ScriptClient", "SIM_SCRIPT", '"", ""')]:
    CASES[cls + ".connect, SYN unanswered"] = SYN_UNANSWERED.format(cls=cls, sim_port=sim_port, login=login)


@pytest.mark.parametrize("raise_by", ["signal", "interrupt_main"])
@pytest.mark.parametrize("case", list(CASES))
def test_ctrl_c_ends_a_blocking_call_at_once_and_the_client_stays_usable(sim, case, raise_by):
    code = INTERRUPT + "SIM_RPC, SIM_RTDE, SIM_SCRIPT = {}, {}, {}\nRAISE = {!r}\n".format(
        sim.rpc_port, sim.rtde_port, sim.script_port, raise_by) + CASES[case]
    result = run_python(code, timeout=60)
    lines = result.stdout.split()
    assert result.returncode == 0 and lines[-1:] == ["usable"], result.stdout + result.stderr
    # The waits run the signal handlers at least every 50 ms: 2 s leaves room for a loaded
    # machine, and is well below every wait interrupted here (5 s and more).
    assert float(lines[0]) < 2.0, result.stdout


# A script send to a controller that stopped reading waits for room (default 10 s); another
# thread's disconnect and the program's exit end it at once. The stop comes once the send has
# filled the buffers, seen in the system's table of connections.
SEND_STALLED = """
server, port = stalled_server()
client = k.ScriptClient()
client.setLogHandler(lambda *a: None)
assert client.connect(HOST, port) == 0 and client.login("", "") == 0
"""

# Each prints the monotonic time of the stop, then "usable" once the client worked again.
STOPS = {
    "disconnect from another thread": """
def stop():
    assert wait_until(lambda: send_queue(port) > 0)
    print(time.monotonic(), flush=True)
    assert client.disconnect() == 0
stopper = threading.Thread(target=stop)
stopper.start()
assert client.sendString(BIG) == -1
ended = time.monotonic()
stopper.join()
assert not client.hasConnected()
assert client.connect(HOST, SIM_SCRIPT) == 0 and client.login("", "") == 0 and client.sendString("x = 1") == 0
print(ended)
print("usable")
""",
    # The exit hook disconnects; the daemon thread stays in the binding, parked.
    "sys.exit with a daemon thread in the send": """
threading.Thread(target=lambda: client.sendString(BIG), daemon=True).start()
assert wait_until(lambda: send_queue(port) > 0)
print(time.monotonic(), flush=True)
sys.exit(9)
""",
}


@pytest.mark.parametrize("case", list(STOPS))
def test_disconnect_and_exit_end_a_script_send_at_once(sim, case):
    code = INTERRUPT + "SIM_SCRIPT = {}\n".format(sim.script_port) + SEND_STALLED + STOPS[case]
    result = run_python(code, timeout=60)
    ended = time.monotonic()  # the same clock as the child's
    lines = result.stdout.split()
    if case.startswith("sys.exit"):
        assert result.returncode == 9 and len(lines) == 1, result.stdout + result.stderr
    else:
        assert result.returncode == 0 and lines[-1:] == ["usable"], result.stdout + result.stderr
        ended = float(lines[1])
    # At once, where the send's own bound is 10 s (and the exit hook's wait 5 s); the slack is
    # for a loaded machine and, at exit, the interpreter's own end.
    assert ended - float(lines[0]) < 3.0, result.stdout


def test_a_signal_handler_that_returns_lets_the_call_go_on(sim):
    # Python's rule for its own blocking calls: a handler that raises nothing resumes the wait.
    code = INTERRUPT + """
peer = _RpcPeerServer()
peer.silence("robot1.RobotState.getTcpPose")
rpc = k.RpcClient()
rpc.setLogHandler(lambda *a: None)
assert rpc.connect(HOST, peer.port) == 0 and rpc.login("zarn", "zarn") == 0
rpc.setRequestTimeout(1500)
seen = []
signal.signal(signal.SIGINT, lambda *a: seen.append(1))
threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
start = time.monotonic()
try:
    rpc.getRobotInterface("robot1").getRobotState().getTcpPose()
except k.KivoException as e:
    assert "timeout" in str(e), e
assert seen == [1] and time.monotonic() - start >= 1.4
print("done")
"""
    result = run_python(code, timeout=60)
    assert result.returncode == 0 and result.stdout.split()[-1:] == ["done"], result.stdout + result.stderr


def test_receive_threads_leave_no_entries_in_threading(sim):
    # A callback that asks threading for its thread (as logging does) makes a dummy entry for
    # the receive thread; clients that come and go must leave the count as it was.
    code = """
import threading
import pykivo_sdk as k
from peers import wait_until
before = threading.active_count()
for _ in range(10):
    c = k.RtdeClient()
    c.setLogHandler(lambda *a: threading.current_thread())
    assert c.connect("127.0.0.1", {rtde}) == 0 and c.login("", "") == 0
    ch = c.setTopic(False, ["R1_actual_q"], 200.0, 0)
    got = []
    c.subscribe(ch, lambda p: got.append(threading.current_thread().name))
    assert wait_until(lambda: got)
    c.disconnect()
    del c
assert wait_until(lambda: threading.active_count() == before, 10), (before, threading.enumerate())
print("done")
""".format(rtde=sim.rtde_port)
    result = run_python(code, timeout=120)
    assert result.returncode == 0 and result.stdout.split()[-1:] == ["done"], result.stdout + result.stderr


@pytest.mark.parametrize("value,refused", [
    ("abc", True), ("-1", True), ("99999999999", True), ("2000 ", True), (" 2000", True), ("600001", True),
    ("0", False), ("600000", False), ("250", False),
])
def test_exit_wait_variable(value, refused):
    code = "import pykivo_sdk as k\nc = k.RtdeClient()\nprint('done')\n"
    result = run_python(code, timeout=60, env={"PYKIVO_SDK_EXIT_WAIT_MS": value})
    assert result.returncode == 0 and result.stdout.split() == ["done"], result.stdout + result.stderr
    notes = [line for line in result.stderr.splitlines() if "PYKIVO_SDK_EXIT_WAIT_MS" in line]
    if refused:
        assert len(notes) == 1 and '"{}"'.format(value) in notes[0] and "5000 ms" in notes[0], result.stderr
    else:
        assert notes == [], result.stderr
