#!/usr/bin/env python3
"""Draws a recording of zarn_record (or pykivo_sdk.RtdeRecorder): one panel per recorded value,
its columns against time, units in the axis labels. Needs matplotlib (Debian: python3-matplotlib);
it draws into the file, no display needed.

usage: plot_recording.py RECORDING.csv OUT.png
"""

import csv
import math
import os
import re
import sys

import matplotlib

matplotlib.use("Agg")  # the file backend: no display
import matplotlib.pyplot as plt  # noqa: E402

# Value names without their robot prefix ("R1_"): the unit of the columns, or of the first three
# and the last three (a pose: position, then rotation), and the label of each column.
JOINTS = [f"joint {k + 1}" for k in range(6)]
UNITS = {
    "actual_q": ("position", "rad", JOINTS), "target_q": ("position", "rad", JOINTS),
    "actual_qd": ("speed", "rad/s", JOINTS), "target_qd": ("speed", "rad/s", JOINTS),
    "actual_current": ("current", "A", JOINTS), "target_current": ("current", "A", JOINTS),
    "joint_temperatures": ("temperature", "°C", JOINTS),
    "actual_joint_voltage": ("voltage", "V", JOINTS),
    "actual_TCP_pose": (("position", "m"), ("rotation", "rad"), ["x", "y", "z", "rx", "ry", "rz"]),
    "target_TCP_pose": (("position", "m"), ("rotation", "rad"), ["x", "y", "z", "rx", "ry", "rz"]),
    "actual_TCP_speed": (("speed", "m/s"), ("angular speed", "rad/s"), ["vx", "vy", "vz", "wx", "wy", "wz"]),
    "target_TCP_speed": (("speed", "m/s"), ("angular speed", "rad/s"), ["vx", "vy", "vz", "wx", "wy", "wz"]),
}
# Legends right of the panels, clear of the curves and of a second axis's labels.
LEGEND = dict(loc="upper left", fontsize="small", frameon=False)


def read(path):
    """The time column and the recorded values in column order: [(name, [column, ...])]."""
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    if not rows or rows[0][:1] != ["time"]:
        raise SystemExit(f"{path}: not a recording (its first line is not a header starting with time)")
    header, rows = rows[0], [r for r in rows[1:] if len(r) == len(rows[0])]
    columns = [[float(r[i]) if r[i] else math.nan for r in rows] for i in range(len(header))]
    values: list[tuple[str, list[list[float]]]] = []
    for name, column in zip(header[1:], columns[1:]):
        m = re.fullmatch(r"(.+)_(\d+)", name)
        base, index = (m.group(1), int(m.group(2))) if m else (name, None)
        if index is not None and values and values[-1][0] == base and len(values[-1][1]) == index:
            values[-1][1].append(column)
        elif index == 0:
            values.append((base, [column]))
        else:
            values.append((name, [column]))  # a single value
    return columns[0], values


def draw(axis, time, name, columns):
    unit = UNITS.get(re.sub(r"^R\d+_", "", name))
    labels = unit[2] if unit and len(unit[2]) == len(columns) else [f"{name}[{k}]" for k in range(len(columns))]
    if len(columns) == 1 and not unit:
        labels = [name]
    if unit and isinstance(unit[0], tuple) and len(columns) == 6:
        # Position and rotation on axes of their own: metres left, radians right.
        (what, left), (what2, right) = unit[0], unit[1]
        for column, label in zip(columns[:3], labels[:3]):
            axis.plot(time, column, label=label)
        axis.set_ylabel(f"{what} ({left})")
        twin = axis.twinx()
        for k, (column, label) in enumerate(zip(columns[3:], labels[3:])):
            twin.plot(time, column, "--", color=f"C{k + 3}", label=label)
        twin.set_ylabel(f"{what2} ({right})")
        lines = axis.get_legend_handles_labels()
        more = twin.get_legend_handles_labels()
        axis.legend(lines[0] + more[0], lines[1] + more[1], **LEGEND, bbox_to_anchor=(1.1, 1))
    else:
        for column, label in zip(columns, labels):
            axis.plot(time, column, label=label)
        axis.set_ylabel(f"{unit[0]} ({unit[1]})" if unit and not isinstance(unit[0], tuple) else "value")
        axis.legend(**LEGEND, bbox_to_anchor=(1.1, 1))
    axis.set_title(name, loc="left", fontsize="medium")
    axis.grid(True, alpha=0.3)


def main(argv):
    if len(argv) != 3 or argv[1] in ("-h", "--help"):
        print(__doc__.strip().splitlines()[-1])
        return 0 if len(argv) == 2 else 2
    time, values = read(argv[1])
    if not time:
        raise SystemExit(f"{argv[1]}: no rows")
    figure, axes = plt.subplots(len(values), 1, sharex=True, figsize=(10, 2.4 * len(values) + 0.6), squeeze=False)
    for axis, (name, columns) in zip(axes[:, 0], values):
        draw(axis, time, name, columns)
    axes[-1, 0].set_xlabel("time (s)")
    figure.suptitle(f"{os.path.basename(argv[1])}: {len(time)} rows, {time[-1]:.2f} s")
    figure.tight_layout()
    figure.savefig(argv[2], dpi=80)
    print(f"wrote {argv[2]}: {len(values)} panels")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
