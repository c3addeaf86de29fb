"""`pip install .` into a virtual environment made from the system interpreter, offline, through
the in-tree build backend (here reusing this build tree, so nothing is compiled again); mypy
pointed at that environment finds the installed type stub."""

import os
import subprocess
import sys

from conftest import mypy_executable, unavailable
from peers import build_dir

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def test_pip_install_into_venv(tmp_path):
    venv = tmp_path / "venv"
    # The environment gets no pip of its own (installing one takes long); the interpreter's pip
    # installs into it.
    made = subprocess.run([sys.executable, "-m", "venv", "--without-pip", str(venv)], capture_output=True, text=True,
                          timeout=120)
    if made.returncode != 0 or subprocess.run([sys.executable, "-m", "pip", "--version"]).returncode != 0:
        unavailable("venv or pip is not available: " + made.stderr)
    env = dict(os.environ, ZARN_BUILD_DIR=build_dir(), PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    env.pop("PYTHONPATH", None)
    installed = subprocess.run([sys.executable, "-m", "pip", "--python", str(venv / "bin" / "python"), "install",
                                "--no-index", SOURCE], capture_output=True, text=True, timeout=600, env=env)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    probe = subprocess.run([str(venv / "bin" / "python"), "-c",
                            "import pykivo_sdk, os; print(os.path.dirname(pykivo_sdk.__file__)); "
                            "print(pykivo_sdk.RpcClient().hasConnected())"],
                           capture_output=True, text=True, timeout=60, env=env, cwd=str(tmp_path))
    assert probe.returncode == 0, probe.stderr
    location, connected = probe.stdout.split()
    assert location.startswith(str(venv)) and connected == "False"
    # The stub beside the installed module, and as the stub-only package beside it.
    with open(os.path.join(build_dir(), "python", "pykivo_sdk.pyi"), encoding="utf-8") as f:
        stub = f.read()
    for path in ("pykivo_sdk.pyi", os.path.join("pykivo_sdk-stubs", "__init__.pyi")):
        with open(os.path.join(location, path), encoding="utf-8") as f:
            assert f.read() == stub, path

    # A program using the installed module: mypy finds the stub (no "missing library stubs")
    # and reports the call with its arguments swapped.
    mypy = mypy_executable()
    program = tmp_path / "program.py"
    program.write_text("import pykivo_sdk\n"
                       "rpc = pykivo_sdk.RpcClient()\n"
                       "code: int = rpc.connect('127.0.0.1', 30004)\n"
                       "rpc.connect(30004, '127.0.0.1')\n")
    env.pop("MYPYPATH", None)
    checked = subprocess.run([mypy, "--python-executable", str(venv / "bin" / "python"), "--no-incremental",
                              "--no-error-summary", str(program)], capture_output=True, text=True, timeout=300,
                             env=env, cwd=str(tmp_path))
    lines = [line.split(str(tmp_path) + os.sep)[-1] for line in checked.stdout.splitlines()]
    assert lines == ['program.py:4: error: Argument 1 to "connect" of "RpcClient" has incompatible type "int"; '
                     'expected "str"  [arg-type]',
                     'program.py:4: error: Argument 2 to "connect" of "RpcClient" has incompatible type "str"; '
                     'expected "int"  [arg-type]'], checked.stdout + checked.stderr
