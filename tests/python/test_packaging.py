"""`pip install .` into a virtual environment made from the system interpreter, offline, through
the in-tree build backend (here reusing this build tree, so nothing is compiled again)."""

import os
import subprocess
import sys

import pytest

from peers import build_dir

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def test_pip_install_into_venv(tmp_path):
    venv = tmp_path / "venv"
    # The environment gets no pip of its own (installing one takes long); the interpreter's pip
    # installs into it.
    made = subprocess.run([sys.executable, "-m", "venv", "--without-pip", str(venv)], capture_output=True, text=True,
                          timeout=120)
    if made.returncode != 0 or subprocess.run([sys.executable, "-m", "pip", "--version"]).returncode != 0:
        # Under CI the install must be checked; elsewhere the case is reported as not run (CTest
        # counts the run as skipped, not passed).
        if os.environ.get("CI"):
            pytest.fail("venv or pip is not available: " + made.stderr)
        pytest.skip("venv or pip is not available: " + made.stderr)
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
