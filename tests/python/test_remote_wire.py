"""Every binding of the fifteen remote interface classes, called with arguments made from its
signature on the objects of a logged-in client: exactly one request with the binding's own
remote method name reaches the controller (a mis-bound method sends another name), and the
result converts to the listed type. Bindings with an argument type the module never
registers raise TypeError and send nothing; those with such a result send their request,
then raise TypeError."""

import os
import subprocess

import pytest

import pykivo_sdk
from remote_surface_table import OVERLOADS, REMOTE_CLASSES, members

MEMBERS = members()


class RecordingController:
    """The simulated controller's RPC channel in a child process, listing the requests it
    received on demand (commands on its standard input)."""

    def __init__(self, executable):
        self.proc = subprocess.Popen([executable], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        assert self.proc.stdin and self.proc.stdout
        self.stdin, self.stdout = self.proc.stdin, self.proc.stdout
        first = self.stdout.readline().strip()
        assert first.startswith("RPC_PORT="), first
        self.port = int(first.split("=", 1)[1])
        assert self.stdout.readline().strip() == "READY"

    def _command(self, name):
        self.stdin.write(name + "\n")
        self.stdin.flush()
        lines: list[str] = []
        while True:
            line = self.stdout.readline()
            assert line, "the controller ended"
            line = line.rstrip("\n")
            if line == ".":
                return lines
            lines.append(line)

    def take(self):
        """Method names of the requests received since the previous take."""
        return self._command("take")

    def close(self):
        self.stdin.close()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def recording_controller_path():
    if os.environ.get("ZARN_RECORDING_CONTROLLER"):
        return os.environ["ZARN_RECORDING_CONTROLLER"]
    # The build tree: the one named, else the one the module was imported from.
    build = os.environ.get("ZARN_BUILD_DIR") or os.path.dirname(
        os.path.dirname(os.path.abspath(pykivo_sdk.__file__)))
    return os.path.join(build, "simulated_controller", "zarn_recording_controller")


@pytest.fixture(scope="module")
def session():
    controller = RecordingController(recording_controller_path())
    client = pykivo_sdk.RpcClient()
    try:
        assert client.setRequestTimeout(5000) == 0
        assert client.connect("127.0.0.1", controller.port) == 0
        assert client.login("zarn", "zarn") == 0
        # Failed calls (the simulated controller knows few methods) return their sample
        # values, so every result conversion is exercised too.
        client.setExceptionFree(True)
        robot = client.getRobotInterface("robot1")
        controller.take()
        yield controller, client, robot
    finally:
        client.disconnect()
        controller.close()


def interface_object(client, robot, cls):
    scope = REMOTE_CLASSES[cls][0]
    return getattr(client if scope == "controller" else robot, "get" + cls)()


def split_types(text):
    """Top-level comma-separated types of "a, list[b, c], d"."""
    parts, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        depth += ch == "["
        depth -= ch == "]"
        if ch == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    if text.strip():
        parts.append(text[start:].strip())
    return parts


def parse_signature(signature):
    args, result = signature.split(" -> ")
    return split_types(args[1:-1]), result


def dummy(type_text):
    """An argument of the given table type."""
    if type_text.endswith("!"):
        # A library type without a Python class: the Python record of the same name where
        # there is one, else any object.
        return getattr(pykivo_sdk, type_text[:-1], object)()
    if type_text.endswith("*3"):
        return [dummy(type_text[:-2][5:-1])] * 3
    if type_text.startswith("list["):
        return [dummy(type_text[5:-1])]
    if type_text.startswith("set["):
        return {dummy(type_text[4:-1])}
    if type_text.startswith("dict["):
        key, value = split_types(type_text[5:-1])
        return {dummy(key): dummy(value)}
    simple = {"int": 1, "float": 0.5, "bool": True, "str": "a"}
    if type_text in simple:
        return simple[type_text]
    registered = getattr(pykivo_sdk, type_text)
    members = getattr(registered, "__members__", None)
    return next(iter(members.values())) if members else registered()


def conforms(value, type_text):
    """True when a returned value has the table's result type."""
    if type_text in ("int", "float", "str", "bool"):
        kind = {"int": int, "float": float, "str": str, "bool": bool}[type_text]
        return type(value) is kind
    for prefix, kind in (("list[", list), ("tuple[", tuple), ("dict[", dict)):
        if type_text.startswith(prefix):
            inner = split_types(type_text[len(prefix):-1])
            if type(value) is not kind:
                return False
            if kind is list:
                return all(conforms(v, inner[0]) for v in value)
            if kind is tuple:
                return len(value) == len(inner) and all(map(conforms, value, inner))
            return all(conforms(k, inner[0]) and conforms(v, inner[1]) for k, v in value.items())
    return type(value) is getattr(pykivo_sdk, type_text)


def expected_effect(cls, name, signature):
    """("sent", result type), ("refused", None) or ("sent-then-refused", None)."""
    args, result = parse_signature(signature)
    if any(a.endswith("!") for a in args):
        # Another overload may take the Python record of the same name.
        for alternative in OVERLOADS.get((cls, name), []):
            alt_args, alt_result = parse_signature(alternative)
            if alt_args == [a.rstrip("!") for a in args]:
                return "sent", alt_result
        return "refused", None
    if result.endswith("!"):
        return "sent-then-refused", None
    return "sent", result


@pytest.mark.parametrize("cls,name,signature", MEMBERS, ids=[f"{c}.{n}" for c, n, _ in MEMBERS])
def test_one_request_per_binding(session, cls, name, signature):
    controller, client, robot = session
    obj = interface_object(client, robot, cls)
    args = [dummy(t) for t in parse_signature(signature)[0]]
    remote = ("" if REMOTE_CLASSES[cls][0] == "controller" else "robot1.") + f"{cls}.{name}"
    effect, result_type = expected_effect(cls, name, signature)

    if effect == "sent":
        value = getattr(obj, name)(*args)
        assert conforms(value, result_type), (value, result_type)
        assert controller.take() == [remote]
    else:
        with pytest.raises(TypeError):
            getattr(obj, name)(*args)
        assert controller.take() == ([] if effect == "refused" else [remote])


def test_unregistered_argument_types_refuse_before_sending(session):
    """Each binding with an unregistered argument type refuses any object, not only the
    dummy; confirmSafetyParameters refuses what its second overload does not take."""
    controller, client, robot = session
    cases = [("RobotConfig", "confirmSafetyParameters", [object()]),
             ("RobotConfig", "calcSafetyParametersCheckSum", [None]),
             ("RobotConfig", "setWorkObjectData", [{"remote_tool": False}]),
             ("MotionControl", "moveCircle2", [pykivo_sdk.SpiralParameters()]),
             ("RobotAlgorithm", "generatePayloadIdentifyTraj", ["a", {}]),
             ("RobotAlgorithm", "needVibrationRecalib", [None, None, 0.5])]
    for cls, name, args in cases:
        with pytest.raises(TypeError):
            getattr(interface_object(client, robot, cls), name)(*args)
    assert controller.take() == []


# (class, method, arguments, remote name or None when nothing may be sent, expected result or
# a Python exception type, or a check of the result).
CALL_CASES: list[tuple] = [
    ("Math", "transferRefFrame", [[0.0] * 6, [0.0, 0.0], 0], None, TypeError),
    ("Math", "transferRefFrame", [[0.0] * 6, [0.0] * 4, 0], None, TypeError),
    ("Math", "transferRefFrame", [[0.0] * 6, (1, 2, 3), 0], "Math.transferRefFrame", [0.0] * 6),
    ("RegisterControl", "getBoolInput", [-1], None, TypeError),
    ("RegisterControl", "modbusSetOutputSignal", ["s", 70000], None, TypeError),
    ("SyncMove", "syncMoveOn", ["s", ["t"]], None, TypeError),
    ("Serial", "serialSendByte", ["ab", "s"], None, ValueError),
    ("ForceControl", "setTargetForce",
     [[0.0] * 6, [True] * 6, [0.0] * 6, [0.0] * 6, "POINT_FORCE"],
     "robot1.ForceControl.setTargetForce", 0),
    ("RobotState", "getTcpPose", [], "robot1.RobotState.getTcpPose",
     lambda pose: len(pose) == 6 and all(isinstance(v, float) for v in pose) and any(pose)),
    ("RobotState", "getRobotModeType", [], "robot1.RobotState.getRobotModeType", "Running"),
    ("RobotConfig", "getDof", [], "robot1.RobotConfig.getDof", 6),
    ("RuntimeMachine", "getStatus", [], "RuntimeMachine.getStatus", "Stopped"),
    ("SystemInfo", "getControlSoftwareFullVersion", [], "SystemInfo.getControlSoftwareFullVersion",
     "0.26.0-sim"),
]


@pytest.mark.parametrize("cls,name,args,remote,expected", CALL_CASES,
                         ids=[f"{c[0]}.{c[1]}-{i}" for i, c in enumerate(CALL_CASES)])
def test_arguments_and_results(session, cls, name, args, remote, expected):
    """Argument conversion refuses before anything is sent; controller answers arrive typed."""
    controller, client, robot = session
    obj = interface_object(client, robot, cls)
    # Enum members by their module-level name.
    args = [getattr(pykivo_sdk, a) if a == "POINT_FORCE" else a for a in args]
    raises = isinstance(expected, type) and issubclass(expected, Exception)
    if raises:
        with pytest.raises(expected):
            getattr(obj, name)(*args)
    else:
        value = getattr(obj, name)(*args)
        if callable(expected):
            assert expected(value), value
        elif isinstance(expected, str) and hasattr(value, "name"):
            assert value.name == expected
        else:
            assert value == expected
    assert controller.take() == ([] if remote is None else [remote])


@pytest.mark.parametrize("cls", list(REMOTE_CLASSES))
def test_bare_objects_fail_cleanly(cls):
    """An object made by its bare constructor has no client: each binding that accepts its
    arguments fails with KivoException, as on a disconnected client."""
    obj = getattr(pykivo_sdk, cls)()
    for c, name, signature in MEMBERS:
        if c != cls:
            continue
        effect, _ = expected_effect(cls, name, signature)
        args = [dummy(t) for t in parse_signature(signature)[0]]
        with pytest.raises(TypeError if effect == "refused" else pykivo_sdk.KivoException):
            getattr(obj, name)(*args)
