#!/usr/bin/env bash
# Configures and builds: everything (library, simulated controller, examples, tests and
# benchmarks), or only the targets given as arguments.
# JOBS sets the number of parallel jobs (default: the number of cores); BUILD_DIR the build
# directory (default: build); BUILD_TYPE the configuration (default: RelWithDebInfo).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" "${targets[@]}"
