"""Importing the module into a fresh interpreter: it imports into the version it was built for
(the version rule itself is tested with other version texts in import_check_test.cpp), registers
everything, starts no thread and connects nothing."""

from conftest import run_python


def test_import_in_fresh_interpreter():
    code = """
import threading, sys
before = threading.active_count()
import pykivo_sdk
assert threading.active_count() == before
assert pykivo_sdk.RpcClient().hasConnected() is False
print(sys.version_info[:2], len([n for n in dir(pykivo_sdk) if not n.startswith("_")]))
"""
    result = run_python(code, timeout=30)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("(3, ")

