#!/usr/bin/env bash
# Installs the build, test and benchmark dependencies from Debian packages.
# Safe to run repeatedly: packages already present are left as they are.
set -euo pipefail

packages=(
  g++ cmake ninja-build
  nlohmann-json3-dev libasio-dev libeigen3-dev libceres-dev
  pybind11-dev python3-dev python3-pytest
  mypy python3-matplotlib
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libfast-float-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
