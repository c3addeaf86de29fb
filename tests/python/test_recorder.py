"""pykivo_sdk.RtdeRecorder against the simulated controller: its file has the zarn_record
program's format, its refusals, and the plot example drawing a recording."""

import csv
import os
import struct
import subprocess
import sys

import pykivo_sdk
from peers import build_dir, wait_until

RECORD = os.path.join(build_dir(), "tools", "zarn_record")
PLOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "python",
                    "plot_recording.py")
NAMES = ["R1_actual_q", "R1_actual_TCP_pose"]


def logged_in(sim):
    rtde = pykivo_sdk.RtdeClient()
    rtde.setLogHandler(lambda *args: None)
    assert rtde.connect(sim.host, sim.rtde_port) == 0 and rtde.login("", "") == 0
    return rtde


def rows_of(path):
    with open(path, newline="") as f:
        text = f.read()
    assert text.endswith("\n")
    return list(csv.reader(text.splitlines()))


def record_with_program(sim, path, *more):
    result = subprocess.run([RECORD, "--host", sim.host, "--port", str(sim.rtde_port), "--output", str(path), *more],
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    return result


def test_binding_writes_what_the_program_writes(sim, tmp_path):
    rtde = logged_in(sim)
    recorder = pykivo_sdk.RtdeRecorder(rtde)
    mine = tmp_path / "binding.csv"
    assert recorder.start(NAMES, 500.0, str(mine)) == 0, recorder.getError()
    assert recorder.isRecording()
    assert wait_until(lambda: recorder.getRowsWritten() >= 100)
    assert recorder.stop() == 0 and not recorder.isRecording() and recorder.getError() == ""
    theirs = tmp_path / "program.csv"
    record_with_program(sim, theirs, "--duration", "0.3", "--values", ",".join(NAMES))

    binding, program = rows_of(mine), rows_of(theirs)
    header = ["time"] + [f"{n}_{k}" for n in NAMES for k in range(6)]
    assert binding[0] == program[0] == recorder.getColumns() == header
    assert recorder.getRowsWritten() == len(binding) - 1 and recorder.getMessagesMissed() == 0
    for rows in (binding, program):
        times = [float(r[0]) for r in rows[1:]]
        assert rows[1][0] == "0" and all(a < b for a, b in zip(times, times[1:]))
        assert all(len(r) == len(header) for r in rows)
    assert float(binding[-1][0]) == recorder.getSeconds() and recorder.getLargestGap() > 0
    # The arm stands still: both wrote the same readings, in the same text.
    values = {tuple(r[1:]) for r in binding[1:] + program[1:]}
    assert len(values) == 1, values
    assert all(repr(float(v)) in (v, v + ".0") for v in next(iter(values)))  # shortest exact form
    rtde.disconnect()


def test_refusals_leave_no_file(sim, tmp_path):
    rtde = logged_in(sim)
    recorder = pykivo_sdk.RtdeRecorder(rtde)
    path = tmp_path / "never.csv"
    assert recorder.start(["R1_actual_qq"], 500.0, str(path)) == -1
    assert 'no value "R1_actual_qq"; close ones: R1_actual_q' in recorder.getError()
    assert recorder.start(NAMES, 0.0, str(path)) == -1 and "positive number" in recorder.getError()
    try:
        recorder.start(NAMES, 500.0, str(path) + "\0x")
        raise AssertionError("a path with a NUL character was taken")
    except ValueError:
        pass
    assert not path.exists() and recorder.stop() == -1
    assert recorder.describeOutputs()["R1_actual_q"] == "list of 6 numbers"
    rtde.disconnect()


def test_program_end_flushes_a_recording_left_running(sim, tmp_path):
    """A program that ends without stop: the exit hook stops the recording, whole lines."""
    path = tmp_path / "left.csv"
    code = f"""
import pykivo_sdk, time
rtde = pykivo_sdk.RtdeClient()
rtde.setLogHandler(lambda *args: None)
assert rtde.connect({sim.host!r}, {sim.rtde_port}) == 0 and rtde.login("", "") == 0
recorder = pykivo_sdk.RtdeRecorder(rtde)
assert recorder.start(["R1_actual_q"], 500.0, {str(path)!r}) == 0
while recorder.getRowsWritten() < 50:
    time.sleep(0.01)
time.sleep(0.05)
"""
    from conftest import run_python
    result = run_python(code)
    assert result.returncode == 0, result.stderr
    rows = rows_of(path)
    assert len(rows) > 51 and all(len(r) == 7 for r in rows)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR"
    return struct.unpack(">II", head[16:24])


def test_plot_example_draws_a_recording(sim, tmp_path):
    recording, picture = tmp_path / "arm.csv", tmp_path / "arm.png"
    record_with_program(sim, recording, "--duration", "0.5", "--values", "R1_actual_q,R1_actual_qd,R1_actual_TCP_pose")
    result = subprocess.run([sys.executable, PLOT, str(recording), str(picture)], capture_output=True, text=True,
                            timeout=120, env=dict(os.environ, MPLCONFIGDIR=str(tmp_path / "mpl")))
    assert result.returncode == 0, result.stderr
    assert "3 panels" in result.stdout
    width, height = png_size(picture)
    assert 600 <= width <= 2000 and 500 <= height <= 3000, (width, height)
    assert 10_000 < os.path.getsize(picture) < 2_000_000
