#!/usr/bin/env bash
# Installs dependencies, checks the includes against the order of layers, builds everything
# and runs every test (C++ and Python, the examples and the installed-package check) through
# CTest. JOBS sets the number of parallel build jobs and tests (default: the number of cores);
# BUILD_TYPE, BUILD_DIR and UNITY_BUILD are as in scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check_layers.sh
bash scripts/build.sh
cd "${BUILD_DIR:-build}"
ctest --output-on-failure --no-tests=error -j "${JOBS:-$(nproc)}" --timeout 300
