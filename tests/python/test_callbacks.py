"""Callbacks of the real-time and script clients: where they run, what they receive, what the
parser, builder and writer do inside and after them, and what a raising callback does."""

import math
import struct
import threading

import pytest

import pykivo_sdk as k
from conftest import run_python
from peers import RawScriptPeer, RtdePeer, wait_until


@pytest.fixture
def rtde_peer():
    p = RtdePeer()
    yield p
    p.close()


def connected_rtde(peer, logs=None):
    client = k.RtdeClient()
    if logs is not None:
        client.setLogHandler(lambda level, file, line, text: logs.append((level, file, line, text)))
    assert client.connect(peer.host, peer.port) == 0 and client.login("", "") == 0
    return client


def test_subscription_callbacks(rtde_peer):
    logs: list[tuple] = []
    seen: list = []
    kept: list = []
    client = connected_rtde(rtde_peer, logs)
    assert client.getInputMaps() == RtdePeer.INPUT and client.getOutputMaps() == RtdePeer.OUTPUT
    channel = client.setTopic(False, ["R1_actual_q", "R1_robot_mode", "R1_message"], 50.0, 5)
    assert channel == 5
    recipes = client.getRegisteredOutputRecipe()
    assert recipes[5].segments == ["R1_actual_q", "R1_robot_mode", "R1_message"]
    recipes[5].segments = []
    assert client.getRegisteredOutputRecipe()[5].segments != []

    def on_message(parser):
        kept.append(parser)
        first = parser.popInt32()
        if first == 1:
            seen.append((threading.get_ident(), parser.popVectorDouble(), parser.popChar(),
                         parser.popRobotModeType(), [m.code for m in parser.popRobotMsgVector()]))
        elif first == 2:
            parser.popInt32()  # a text: the JSON library's type error
        else:
            raise ValueError("callback failed")

    assert client.subscribe(5, on_message) == 0
    rtde_peer.push([5, 3])
    rtde_peer.push([5, 2, "text"])
    msg = {"timestamp": 1, "level": "INFO", "code": 7, "source": "s", "args": ["a"]}
    rtde_peer.push([5, 1, [1, 2.5], 233, "Running", [msg]])
    assert wait_until(lambda: seen)
    thread, q, char, mode, codes = seen[0]
    assert thread != threading.get_ident()
    assert (q, char, mode, codes) == ([1.0, 2.5], "\u00e9", k.RobotModeType.Running, [7])
    texts = " ".join(t for _, _, _, t in logs)
    assert "callback failed" in texts and "type must be number" in texts
    with pytest.raises(RuntimeError, match="after its callback"):
        kept[0].popInt32()
    assert client.subscribe(5, None) == 0
    client.disconnect()


def test_publish_chain_bytes(rtde_peer):
    client = connected_rtde(rtde_peer)
    channel = client.setTopic(True, ["input_int_registers_0", "input_double_registers_0"], 10.0, 1)
    assert channel == 1
    recipe = k.RtdeRecipe()
    recipe.chanel = 9
    handles = []

    def build(builder):
        handles.append(builder)
        same = builder.push(2).push(2.5).push([1, 2]).push("a").push(True)
        assert same is builder

    assert client.publish(channel, build) == 0
    assert wait_until(lambda: any(m[0] == 1 for m in rtde_peer.messages))
    assert [m for m in rtde_peer.messages if m[0] == 1][0] == [1, 2, 2.5, [1.0, 2.0], "a", 1]
    with pytest.raises(RuntimeError):
        handles[0].push(1)

    def failing(builder):
        builder.push(1)
        raise KeyError("no value")

    with pytest.raises(KeyError, match="no value"):
        client.publish(channel, failing)
    client.disconnect()


class Index:
    """An integer-like object, as numpy's integers are: it converts through __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


# (name, value pushed, what arrives: an int, or None when push raises OverflowError and pushes
# nothing). Passed on to the float overload, such an int would arrive as another number.
PUSHED_INTEGERS: list[tuple] = [
    ("largest int32", 2**31 - 1, 2**31 - 1),
    ("smallest int32", -2**31, -2**31),
    ("one above", 2**31, None),
    ("one below", -2**31 - 1, None),
    ("2**53 + 1", 2**53 + 1, None),
    ("beyond 64 bits", 2**64, None),
    ("far below", -2**70, None),
    ("bool", True, 1),
    ("index object", Index(7), 7),
    ("index object above", Index(2**31), None),
]


def test_push_integers_at_and_beyond_32_bits(rtde_peer):
    client = connected_rtde(rtde_peer)
    channel = client.setTopic(True, ["input_int_registers_0"], 10.0, 1)
    outcomes = []

    def build(builder):
        for _, value, _ in PUSHED_INTEGERS:
            try:
                builder.push(value)
                outcomes.append("pushed")
            except OverflowError as e:
                outcomes.append(str(e))
        builder.push(float(2**31))  # a float is still sent as a float

    assert client.publish(channel, build) == 0
    assert wait_until(lambda: any(m[0] == channel for m in rtde_peer.messages))
    sent = [m for m in rtde_peer.messages if m[0] == channel][0][1:]
    expected = [arrives for _, _, arrives in PUSHED_INTEGERS if arrives is not None] + [2147483648.0]
    assert [(type(v), v) for v in sent] == [(type(v), v) for v in expected]
    for (name, value, arrives), outcome in zip(PUSHED_INTEGERS, outcomes):
        if arrives is None:
            assert outcome == (f"push: {int(value)} is outside the 32-bit int range -2147483648 to 2147483647"), name
        else:
            assert outcome == "pushed", name
    client.disconnect()


def test_conversion_errors_say_what_was_expected(rtde_peer, script_peer):
    client = connected_rtde(rtde_peer)
    channel = client.setTopic(True, ["input_int_registers_0"], 10.0, 1)
    errors = []

    def build(builder):
        for value in (None, object()):
            with pytest.raises(TypeError) as e:
                builder.push(value)
            errors.append(str(e.value))
        builder.push(1)

    assert client.publish(channel, build) == 0
    for text in errors:
        assert "incompatible function arguments" in text
        assert all(kind in text for kind in ("arg0: int", "arg0: float", "arg0: List[float]", "arg0: str",
                                             "RtdeRecipe)")), text
    client.disconnect()

    script = k.ScriptClient()
    assert script.connect(script_peer.host, script_peer.port) == 0 and script.login("", "") == 0
    for result, error, text in ((None, RuntimeError, "send: the script body must return an int, not NoneType"),
                                (1.5, RuntimeError, "send: the script body must return an int, not float"),
                                (2**31, OverflowError, "send: the script body's result: 2147483648 is outside the "
                                                       "32-bit int range -2147483648 to 2147483647")):
        with pytest.raises(error) as e:
            script.send("prog", lambda w: result)  # type: ignore[arg-type, return-value]
        assert str(e.value) == text
    assert script_peer.received == b""
    assert script.send("prog", lambda w: True) == 0
    assert wait_until(lambda: script_peer.received.endswith(b"\r\n\r\n"))
    script.disconnect()


def test_connection_callback_is_kept(rtde_peer):
    client = connected_rtde(rtde_peer)
    calls: list[bool] = []
    assert client.hasConnected1(calls.append) is True
    assert client.hasConnected1(None) is True
    client.disconnect()
    assert client.hasConnected() is False


@pytest.fixture
def script_peer():
    p = RawScriptPeer()
    yield p
    p.close()


def test_script_body_and_writer(script_peer):
    client = k.ScriptClient()
    assert client.connect(script_peer.host, script_peer.port) == 0 and client.login("", "") == 0
    writers = []

    def body(writer):
        writers.append(writer)
        assert writer.append("x = 1") is writer
        writer.append("abcdef", 3).moveJoint().end()
        with pytest.raises(ValueError):
            writer.append("ab", 5)
        with pytest.raises(ValueError):
            writer.append(None, 0)
        with pytest.raises(TypeError):
            writer.append("ab", -1)
        return 0

    assert client.send("prog", body) == 0
    assert wait_until(lambda: script_peer.received.endswith(b"\r\n\r\n"))
    assert script_peer.received == b"def prog() \nx = 1\nabcend\nend\n\r\n\r\n"
    with pytest.raises(RuntimeError):
        writers[0].end()
    with pytest.raises(RuntimeError):
        client.send("prog", lambda w: "not an int")  # type: ignore[arg-type, return-value]
    with pytest.raises(RuntimeError):
        client.send("prog", None)
    with pytest.raises(ZeroDivisionError):
        client.send("prog", lambda w: 1 / 0)  # type: ignore[arg-type, return-value]
    client.disconnect()


def test_script_events_on_receive_thread(sim):
    client = k.ScriptClient()
    updates: list[tuple[int, str, str]] = []
    errors: list[str] = []
    client.subscribeVariableUpdate(lambda name, value: updates.append((threading.get_ident(), name, value)))
    client.subscribeScriptError(errors.append)
    assert client.connect(sim.host, sim.script_port) == 0 and client.login("", "") == 0
    assert client.sendString("x = 1") == 0
    assert wait_until(lambda: updates)
    thread, name, value = updates[0]
    assert thread != threading.get_ident() and (name, value) == ("scripts_run", "1")
    client.subscribeVariableUpdate(lambda name, value: 1 / 0)  # logged; later events still arrive
    assert client.sendString("x = 2") == 0
    client.subscribeVariableUpdate(lambda name, value: updates.append((0, name, value)))
    assert client.sendString("x = 3") == 0
    assert wait_until(lambda: any(u[0] == 0 for u in updates))
    client.disconnect()


def test_log_handler_file_and_text(script_peer):
    client = k.ScriptClient()
    logs = []
    client.setLogHandler(lambda level, file, line, text: logs.append((level, file, line, text)))
    assert client.connect(script_peer.host, script_peer.port) == 0 and client.login("", "") == 0
    assert wait_until(lambda: script_peer._conns)
    script_peer.send_all(b"not json \xff\xfe\r\n\r\n")
    assert wait_until(lambda: any("Parse json string" in t for *_, t in logs))
    level, file, line, text = next(e for e in logs if "Parse json string" in e[3])
    # The library escapes the peer's bytes: the text is ASCII.
    assert isinstance(file, str) and line > 0 and "|not json \\xFF\\xFE|" in text
    client.disconnect()


def test_a_script_log_handler_may_ask_its_clients_state(sim):
    # Each call logs while the client holds its lock. The handler asks the client's state; the
    # calls run in a child interpreter with a time-out, so a deadlock fails the case, not the run.
    result = run_python(f"""
import socket
import pykivo_sdk as k
HOST, PORT = "127.0.0.1", {sim.script_port}
probe = socket.socket()
probe.bind((HOST, 0))
closed = probe.getsockname()[1]
probe.close()

TRIGGERS = [  # (name, connect first, login first, call, result, line the call writes)
    ("sendString before connect", False, False, lambda c: c.sendString("x"), -1,
     "SCRIPT Tcp client send FAILED: not connected"),
    ("failed connect", False, False, lambda c: c.connect(HOST, closed), -1, "SCRIPT client connected FAILED: "),
    ("second connect", True, False, lambda c: c.connect(HOST, PORT), 1, "SCRIPT client already connected"),
    ("sendString before login", True, False, lambda c: c.sendString("x"), -1,
     "SCRIPT Tcp client send FAILED: not logined"),
    ("disconnect", True, False, lambda c: c.disconnect(), 0, "SCRIPT Tcp client disconnected."),
    ("script holding the terminator", True, True, lambda c: c.sendString("a\\r\\n\\r\\nb"), -1,
     "The script contains"),
]
for name, connect, login, call, expected, line in TRIGGERS:
    client = k.ScriptClient()
    seen = []
    client.setLogHandler(lambda level, file, number, text: seen.append((text, client.hasConnected())))
    assert not connect or client.connect(HOST, PORT) == 0, name
    assert not login or client.login("", "") == 0, name
    print(name, flush=True)
    assert call(client) == expected, name
    assert any(line in text for text, _ in seen), (name, seen)
    client.logout()
    client.disconnect()
print("done")
""", timeout=60)
    assert result.returncode == 0 and result.stdout.strip().endswith("done"), result.stdout + result.stderr


def test_a_kept_parser_never_reads_a_later_message(rtde_peer):
    client = connected_rtde(rtde_peer)
    channel = client.setTopic(False, ["R1_actual_q"], 50.0, 5)
    kept: list[k.InputParser] = []
    own: list = []
    late: list = []
    stop = threading.Event()

    def on_message(parser):
        if kept:  # the parser of the previous message, used during this one
            try:
                late.append(kept[-1].popInt32())
            except RuntimeError:
                late.append("raised")
        kept.append(parser)
        own.append(parser.popInt32())

    def other_thread():  # and from another thread while later messages are read
        while not stop.is_set():
            try:
                late.append(kept[-2].popInt32() if len(kept) > 1 else "raised")
            except RuntimeError:
                late.append("raised")

    assert client.subscribe(channel, on_message) == 0
    thread = threading.Thread(target=other_thread)
    thread.start()
    for i in range(40):
        rtde_peer.push([channel, i])
    assert wait_until(lambda: len(own) == 40)
    stop.set()
    thread.join()
    assert own == list(range(40))
    assert set(late) == {"raised"}
    client.disconnect()


def test_one_message_one_callback(rtde_peer):
    client = connected_rtde(rtde_peer)
    channel = client.setTopic(False, ["R1_actual_q"], 50.0, 5)
    calls = []
    assert client.subscribe(channel, lambda parser: calls.append(parser.popInt32())) == 0
    for i in range(50):
        rtde_peer.push([channel, i])
    rtde_peer.push([channel, -1])  # the last one: every earlier message was handled before it
    assert wait_until(lambda: calls and calls[-1] == -1)
    assert calls == list(range(50)) + [-1]
    client.disconnect()


def test_non_finite_numbers_reach_the_wire_as_they_are(rtde_peer):
    client = connected_rtde(rtde_peer)
    channel = client.setTopic(True, ["input_double_registers_0"], 10.0, 1)
    values = [math.nan, math.inf, -math.inf, -0.0, 1e308, 5e-324]
    assert client.publish(channel, lambda b: b.push(values[0]).push(values[1:]).push(values[2])) == 0
    assert wait_until(lambda: any(m[0] == channel for m in rtde_peer.messages))
    sent = [m for m in rtde_peer.messages if m[0] == channel][0]
    flat = [sent[1]] + sent[2] + [sent[3]]
    expected = [values[0]] + values[1:] + [values[2]]
    assert [struct.pack(">d", v) for v in flat] == [struct.pack(">d", v) for v in expected], flat
    client.disconnect()


def test_send_file_refuses_a_path_with_a_nul(script_peer, tmp_path):
    secret = tmp_path / "secret.txt"
    secret.write_text("secret = 1")
    client = k.ScriptClient()
    assert client.connect(script_peer.host, script_peer.port) == 0 and client.login("", "") == 0
    with pytest.raises(ValueError, match="null"):
        client.sendFile(str(secret) + "\0.script")
    assert client.sendString("after") == 0
    assert wait_until(lambda: script_peer.received.endswith(b"\r\n\r\n"))
    assert script_peer.received == b"after\r\n\r\n"
    client.disconnect()
