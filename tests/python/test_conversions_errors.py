"""Conversions between Python values and the library's types on the wire, and the mapping of
every failure to KivoException with its code (errorCode) or, in exception-free mode, to the
sample values."""

import gc

import pytest

import pykivo_sdk as k
from peers import wait_until


def robot(rpc, getter):
    return getattr(rpc.getRobotInterface("robot1"), getter)()


# (name, call on the logged-in client, reply (None: none scripted), expected result or
# exception type, text the request must hold (None: no request may be sent)).
CONVERSIONS = [
    ("set argument", lambda c: robot(c, "getSyncMove").syncMoveOn("g", {"a"}), 0, 0, '["a"]'),
    ("frozenset argument", lambda c: robot(c, "getSyncMove").syncMoveOn("g", frozenset()), 0, 0, '[]'),
    ("list is no set", lambda c: robot(c, "getSyncMove").syncMoveOn("g", ["a"]), None, TypeError, None),
    ("unsigned refuses negative", lambda c: c.getRegisterControl().setFloatInput(-1, 0.5), None, TypeError, None),
    ("float keeps 32 bits", lambda c: c.getRegisterControl().setFloatInput(1, 0.1), 0, 0, "0.10000000149011612"),
    ("double stays double", lambda c: c.getRegisterControl().setDoubleInput(1, 0.1), 0, 0, '0.1}'),
    ("whole double as float", lambda c: c.getRegisterControl().setDoubleInput(1, 2), 0, 0, '2.0}'),
    ("bool as int", lambda c: c.getRegisterControl().setInt32Input(1, True), 0, 0, '"value":1'),
    ("char above 127", lambda c: c.getRegisterControl().setVecChar("v", ["\u00e9", "A"]), 0, 0, "[233,65]"),
    ("char of two letters", lambda c: c.getRegisterControl().setVecChar("v", ["ab"]), None, ValueError, None),
    ("char result above 127", lambda c: c.getRegisterControl().getVecChar("v", []), [233, 65], ["\u00e9", "A"], ""),
    ("enum argument by name", lambda c: robot(c, "getIoControl").setStandardDigitalInputAction(1, k.GoHome), 0, 0,
     '"GoHome"'),
    ("enum result by name", lambda c: robot(c, "getIoControl").getStandardDigitalInputAction(1), "GoHome",
     k.StandardInputAction.GoHome, ""),
    ("int is no enum", lambda c: robot(c, "getIoControl").setStandardDigitalInputAction(1, 2), None, TypeError, None),
    ("fixed length 3", lambda c: c.getMath().transferRefFrame([0.0] * 6, [1, 2, 3], 0), [0.0] * 6, [0.0] * 6,
     "[1.0,2.0,3.0]"),
    ("fixed length 2 refused", lambda c: c.getMath().transferRefFrame([0.0] * 6, [1, 2], 0), None, TypeError, None),
    ("fixed length 4 refused", lambda c: c.getMath().transferRefFrame([0.0] * 6, [1, 2, 3, 4], 0), None, TypeError,
     None),
    ("no length refused", lambda c: c.getMath().transferRefFrame([0.0] * 6, 5, 0), None, TypeError, None),
    ("tuple as list", lambda c: robot(c, "getMotionControl").moveJoint((1, 2, 3, 4, 5, 6), 1, 1, 0, 0), 0, 0,
     "[1.0,2.0,3.0,4.0,5.0,6.0]"),
    ("text is no list", lambda c: robot(c, "getMotionControl").moveJoint("abcdef", 1, 1, 0, 0), None, TypeError,
     None),
    ("dict argument", lambda c: robot(c, "getRobotConfig").setKinematicsCompensate({"a": [1.5]}), 0, 0,
     '{"a":[1.5]}'),
    ("list is no dict", lambda c: robot(c, "getRobotConfig").setKinematicsCompensate([("a", [1.5])]), None,
     TypeError, None),
    ("dict result", lambda c: robot(c, "getRobotConfig").getKinematicsParam(True), {"d": [1.0]}, {"d": [1.0]}, ""),
    ("record argument", lambda c: robot(c, "getMotionControl").moveSpiral(k.SpiralParameters([1] * 6, 2), 0, 0, 0, 0),
     0, 0, '"plane":2'),
    ("records result", lambda c: [m.code for m in robot(c, "getTrace").peek(1, 0)],
     [{"timestamp": 1, "level": "INFO", "code": 7, "source": "s", "args": []}], [7], ""),
]


@pytest.mark.parametrize("name,call,reply,expected,sent", CONVERSIONS, ids=[c[0] for c in CONVERSIONS])
def test_conversions(rpc, peer, name, call, reply, expected, sent):
    if reply is not None:
        from peers import wait_until  # noqa: F401
        # every method of the table answers with `reply`
        for method in ("SyncMove.syncMoveOn", "RegisterControl.setFloatInput", "RegisterControl.setDoubleInput",
                       "RegisterControl.setInt32Input", "RegisterControl.setVecChar", "RegisterControl.getVecChar",
                       "IoControl.setStandardDigitalInputAction", "IoControl.getStandardDigitalInputAction",
                       "Math.transferRefFrame", "MotionControl.moveJoint", "RobotConfig.setKinematicsCompensate",
                       "RobotConfig.getKinematicsParam", "MotionControl.moveSpiral", "Trace.peek"):
            peer.reply(method if method.startswith(("Register", "Math")) else "robot1." + method, reply)
    if isinstance(expected, type) and issubclass(expected, Exception):
        with pytest.raises(expected):
            call(rpc)
    else:
        assert call(rpc) == expected
    requests = peer.requests
    if sent is None:
        assert requests == []
    else:
        assert len(requests) == 1 and sent in requests[0][2]


def call_state(rpc):
    return rpc.getRobotInterface("robot1").getRobotState().getTcpPose()


# (name, how the peer or the client fails, expected code).
FAILURES = [
    ("method not found", lambda rpc, peer: None, -10),
    ("invalid request", lambda rpc, peer: peer.reply_error("robot1.RobotState.getTcpPose", -32600), -9),
    ("invalid params", lambda rpc, peer: peer.reply_error("robot1.RobotState.getTcpPose", -32602), -11),
    ("internal error", lambda rpc, peer: peer.reply_error("robot1.RobotState.getTcpPose", -32603), -12),
    ("controller error", lambda rpc, peer: peer.reply_error("robot1.RobotState.getTcpPose", -5), -13),
    ("wrong result type", lambda rpc, peer: peer.reply("robot1.RobotState.getTcpPose", "x"), -14),
    ("time-out", lambda rpc, peer: peer.silence("robot1.RobotState.getTcpPose"), -6),
    ("logged out", lambda rpc, peer: rpc.logout(), -2),
]


@pytest.mark.parametrize("name,fail,code", FAILURES, ids=[f[0] for f in FAILURES])
def test_failures_raise_and_set_error_code(rpc, peer, name, fail, code):
    robot_state = rpc.getRobotInterface("robot1").getRobotState()
    fail(rpc, peer)
    with pytest.raises(k.KivoException) as e:
        robot_state.getTcpPose()
    assert isinstance(e.value, Exception) and "getTcpPose" in str(e.value) or code in (-2,)
    assert rpc.errorCode() == code
    rpc.setExceptionFree(True)
    assert robot_state.getTcpPose() == [0.0] * 6
    assert rpc.errorCode() == code


def test_exception_free_sample_values(rpc, peer):
    rpc.setExceptionFree(True)
    interface = rpc.getRobotInterface("robot1")
    assert interface.getRobotConfig().getRobotType() == '"str"'
    assert interface.getRobotState().isPowerOn() is True
    assert rpc.getRuntimeMachine().getStatus() == k.RuntimeState.Stopped
    assert rpc.getRegisterControl().getDouble("x", 1.0) == 0.0
    assert rpc.getRobotInterface("nobody") is None
    rpc.setExceptionFree(False)
    with pytest.raises(k.KivoException):
        rpc.getRobotInterface("nobody")


def test_unconnected_and_default_constructed_objects():
    client = k.RpcClient()
    assert client.hasConnected() is False
    with pytest.raises(k.KivoException):
        client.getRuntimeMachine().start()
    assert client.errorCode() == -1
    for cls in ("RuntimeMachine", "RobotState", "RobotInterface", "KivoApi"):
        obj = getattr(k, cls)()
        method = {"RuntimeMachine": "start", "RobotState": "getTcpPose", "RobotInterface": "getRobotState",
                  "KivoApi": "getMath"}[cls]
        with pytest.raises(k.KivoException):
            getattr(obj, method)()


@pytest.mark.parametrize("exception_free", [False, True])
def test_login_without_a_connection_fails_with_minus_one(peer, exception_free):
    client = k.RpcClient()
    client.setLogHandler(lambda *args: None)
    client.setRequestTimeout(5000)  # a loaded machine may keep the peer from answering in 100 ms
    client.setExceptionFree(exception_free)
    assert client.login("zarn", "zarn") == -1  # never connected
    assert not client.hasLogined() and client.getRobotNames() == []
    assert client.connect(peer.host, peer.port) == 0
    peer.drop()  # a controller restart
    assert wait_until(lambda: not client.hasConnected(), 10)
    peer.clear()
    assert client.login("zarn", "zarn") == -1  # the connection was found lost
    assert not client.hasLogined() and client.getRobotNames() == []
    assert peer.methods() == []  # nothing sent, no directory fetched
    assert client.connect(peer.host, peer.port) == 0 and client.login("zarn", "zarn") == 0
    assert client.getRobotNames() == ["robot1"]
    client.disconnect()


@pytest.mark.parametrize("exception_free", [False, True])
@pytest.mark.parametrize("fault, code", [("refused", -12), ("no reply", -6), ("connection reset", -7)])
def test_login_whose_robot_list_fetch_fails(peer, exception_free, fault, code):
    """Logged in, but the robot list could not be fetched: KivoException, or exception-free the
    fetch's code as the result; errorCode() tells it and no robot is there either way."""
    client = k.RpcClient()
    client.setLogHandler(lambda *args: None)
    client.setRequestTimeout(1000)  # a loaded machine may keep the peer from answering in 100 ms
    client.setExceptionFree(exception_free)
    assert client.connect(peer.host, peer.port) == 0
    {"refused": lambda: peer.reply_error("getRobotNames", -32603, "Internal error"),
     "no reply": lambda: peer.silence("getRobotNames"),
     "connection reset": lambda: peer.reset_on("getRobotNames")}[fault]()
    if exception_free:
        assert client.login("zarn", "zarn") == code
        assert client.getRobotInterface("robot1") is None
    else:
        with pytest.raises(k.KivoException, match="^getRobotNames-"):
            client.login("zarn", "zarn")
    assert client.errorCode() == code
    assert client.getRobotNames() == []
    client.disconnect()


def test_interface_outliving_its_client(peer):
    client = k.RpcClient()
    client.setRequestTimeout(5000)  # a loaded machine may keep the peer from answering in 100 ms
    assert client.connect(peer.host, peer.port) == 0 and client.login("zarn", "zarn") == 0
    robot = client.getRobotInterface("robot1")
    assert robot
    state = robot.getRobotState()
    runtime = client.getRuntimeMachine()
    del client
    gc.collect()
    with pytest.raises(k.KivoException):
        state.getTcpPose()
    with pytest.raises(k.KivoException):
        runtime.start()


def test_same_python_objects(rpc):
    first = rpc.getRobotInterface("robot1")
    assert rpc.getRobotInterface("robot1") is first
    assert first.getRobotState() is first.getRobotState()
    assert isinstance(rpc, k.KivoApi) and rpc.getRobotNames() == ["robot1"]


def test_unregistered_results_call_then_raise(rpc, peer):
    with pytest.raises(TypeError):
        rpc.getAxisInterface("axis1")
    with pytest.raises(TypeError):
        rpc.getGripperInterface()


# connect refuses, as Python's own sockets do, what would reach another endpoint: a port the
# system would take modulo 65536, an address it would cut at the NUL.
BAD_ENDPOINTS = [
    ("port + 65536", "127.0.0.1", 65536, OverflowError, "outside 0..65535"),
    ("port - 65536", "127.0.0.1", -65536, OverflowError, "outside 0..65535"),
    ("port + 2**32", "127.0.0.1", 2 ** 32, OverflowError, "outside 0..65535"),
    ("negative", "127.0.0.1", -1 - 2 ** 40, OverflowError, "outside 0..65535"),
    ("port + 2**63", "127.0.0.1", 2 ** 63, OverflowError, "outside 0..65535"),
    ("port - 2**63 - 2**16", "127.0.0.1", -2 ** 63 - 2 ** 16, OverflowError, "outside 0..65535"),
    ("port + 2**200", "127.0.0.1", 2 ** 200, OverflowError, "port " + str(2 ** 200)[:50]),  # all its digits
    ("newline and escape sequence", "evil\n\x1b[2J\x07", 0, RuntimeError, 'address "evil\\x0A\\x1B[2J\\x07"'),
    ("NUL then garbage", "127.0.0.1\0garbage", 0, ValueError, "127.0.0.1\\x00garbage"),
    ("NUL at the end", "127.0.0.1\0", 0, ValueError, "NUL character"),
]


@pytest.mark.parametrize("client", ["RpcClient", "RtdeClient", "ScriptClient"])
@pytest.mark.parametrize("name,ip,offset,error,text", BAD_ENDPOINTS, ids=[b[0] for b in BAD_ENDPOINTS])
def test_connect_refuses_bad_ports_and_addresses_before_any_socket(client, name, ip, offset, error, text):
    import re
    import socket
    c = getattr(k, client)()
    with socket.socket() as listener:  # nothing is accepted: a connect that reached it waits in its queue
        listener.bind(("127.0.0.1", 0))
        listener.listen(16)
        listener.setblocking(False)
        with pytest.raises(error, match=re.escape(text)) as raised:
            c.connect(ip, listener.getsockname()[1] + offset)
        # given bytes reach a terminal escaped, never raw
        assert all(" " <= ch < "\x7f" for ch in str(raised.value)), str(raised.value)
        with pytest.raises(BlockingIOError):
            listener.accept()


@pytest.mark.parametrize("client", ["RpcClient", "RtdeClient", "ScriptClient"])
@pytest.mark.parametrize("port", [0, 65535])
def test_connect_takes_the_ends_of_the_port_range(client, port):
    # Ports, not faults: connect tries them (nothing listens on port 0) and returns its code.
    c = getattr(k, client)()
    c.setLogHandler(lambda *a: None)
    assert isinstance(c.connect("127.0.0.1", port), int)
