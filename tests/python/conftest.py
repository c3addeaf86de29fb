"""Fixtures of the Python tests: the simulated controller executable and a scripted RPC peer,
each on ephemeral loopback ports and stopped by the fixture."""

import os
import shutil
import subprocess
import sys
from typing import NoReturn

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pykivo_sdk  # noqa: E402
from peers import ScriptedRpcPeer, SimulatedController  # noqa: E402


@pytest.fixture
def sim():
    controller = SimulatedController()
    yield controller
    controller.stop()


@pytest.fixture(scope="module")
def module_peer():
    p = ScriptedRpcPeer()
    yield p
    p.close()


@pytest.fixture
def peer(module_peer):
    """The scripted RPC peer of this test module, with no requests and no scripted answers."""
    module_peer.reset()
    return module_peer


@pytest.fixture
def rpc(peer):
    """A client logged in to the scripted peer, with the library's default time-outs. Connecting
    is retried a few times: the peer is a Python process that a loaded machine may keep from
    answering the version query within the default 100 ms."""
    for _ in range(5):
        client = pykivo_sdk.RpcClient()
        client.setLogHandler(lambda *args: None)
        if client.connect(peer.host, peer.port) == 0 and client.login("zarn", "zarn") == 0:
            break
        client.disconnect()
    else:
        pytest.fail("cannot log in to the scripted peer")
    peer.clear()
    yield client
    client.disconnect()


def python_env(env=None):
    """The environment of a child interpreter that imports the module from this build and the
    test helpers."""
    environment = dict(os.environ)
    environment["PYTHONPATH"] = os.pathsep.join(
        [os.path.dirname(os.path.abspath(pykivo_sdk.__file__)), os.path.dirname(os.path.abspath(__file__))])
    environment.update(env or {})
    return environment


def unavailable(reason: str) -> NoReturn:
    """Ends a test that needs what this machine lacks: a failure under CI, which must check it
    (scripts/install-deps.sh installs it), elsewhere reported as not run (CTest counts the run
    as skipped, not passed)."""
    if os.environ.get("CI"):
        pytest.fail(reason)
    pytest.skip(reason)


def mypy_executable():
    mypy = shutil.which("mypy")
    if mypy is None:
        unavailable("mypy is not installed (scripts/install-deps.sh installs it)")
    return mypy


def run_python(code, timeout=30, env=None):
    """Runs `code` in a fresh interpreter that imports the module from this build; returns the
    completed process (a hang fails the test through the time-out)."""
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=timeout,
                          env=python_env(env))
