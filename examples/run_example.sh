#!/usr/bin/env bash
# Runs one example against a simulated controller of its own on free loopback ports.
#
#   run_example.sh SIMULATED_CONTROLLER [--drop-after TEXT] -- PROGRAM ARGS...
#
# In ARGS, RPC_PORT, RTDE_PORT and SCRIPT_PORT stand for the controller's ports. With
# --drop-after, the controller drops every connection once the program has printed TEXT.
# The program's exit status is the result.
set -euo pipefail
sim=$1
shift
drop=""
if [ "${1:-}" = --drop-after ]; then
  drop=$2
  shift 2
fi
[ "${1:-}" = -- ] && shift

work=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$sim" --ready-file "$work/ports" >/dev/null &
sim_pid=$!
# Bounded wait for the controller's ports.
for _ in $(seq 1 200); do
  [ -s "$work/ports" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.05
done
[ -s "$work/ports" ] || { echo "simulated controller did not start" >&2; exit 1; }
# shellcheck disable=SC1091
source "$work/ports"

args=()
for a in "$@"; do
  a=${a//RPC_PORT/$RPC_PORT}
  a=${a//RTDE_PORT/$RTDE_PORT}
  a=${a//SCRIPT_PORT/$SCRIPT_PORT}
  args+=("$a")
done

if [ -z "$drop" ]; then
  "${args[@]}"
  exit
fi

"${args[@]}" >"$work/out" 2>&1 &
program=$!
for _ in $(seq 1 200); do
  grep -q "$drop" "$work/out" && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.05
done
kill -USR1 "$sim_pid"
status=0
wait "$program" || status=$?
cat "$work/out"
exit "$status"
