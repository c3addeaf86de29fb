#!/usr/bin/env bash
# Installs dependencies, builds the library, the simulated controller and the demo (nothing
# else), starts the simulated controller and runs the demo against it. JOBS sets the number
# of parallel build jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh zarn zarn_simulated_controller demo
build_dir=${BUILD_DIR:-build}

ready=$(mktemp)
"$build_dir/simulated_controller/zarn_simulated_controller" --ready-file "$ready" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null; wait $sim_pid 2>/dev/null; rm -f "$ready"' EXIT

# Wait (bounded) until the controller has written its ports.
for _ in $(seq 1 100); do
  [ -s "$ready" ] && break
  sleep 0.1
done
[ -s "$ready" ] || { echo "simulated controller did not start" >&2; exit 1; }
# shellcheck disable=SC1090
source "$ready"
"$build_dir/examples/demo" 127.0.0.1 "$RPC_PORT" "$RTDE_PORT" "$SCRIPT_PORT"
