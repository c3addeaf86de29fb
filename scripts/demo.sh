#!/usr/bin/env bash
# Installs dependencies, builds the library, the simulated controller and the demo (nothing
# else), starts the simulated controller and runs the demo against it. JOBS sets the number
# of parallel build jobs (default: the number of cores). Ctrl-C during the demo's move stops
# the arm: the controller does not receive it, and ends when the demo has.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh zarn zarn_simulated_controller demo
build_dir=${BUILD_DIR:-build}
exec bash examples/run_example.sh "$build_dir/simulated_controller/zarn_simulated_controller" \
  -- "$build_dir/examples/demo" 127.0.0.1 RPC_PORT RTDE_PORT SCRIPT_PORT
