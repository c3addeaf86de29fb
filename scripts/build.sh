#!/usr/bin/env bash
# Configures and builds: everything (library, simulated controller, examples, tests and
# benchmarks), or only the targets given as arguments.
# JOBS sets the number of parallel jobs (default: the number of cores); BUILD_DIR the build
# directory (default: build); BUILD_TYPE the configuration (default: RelWithDebInfo).
# UNITY_BUILD=ON (the default) compiles each library and test program in batches of files,
# which halves the time of a full build; UNITY_BUILD=OFF compiles file by file, which is
# quicker after small edits.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  -DZARN_UNITY_BUILD=${UNITY_BUILD:-ON} >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" "${targets[@]}"
