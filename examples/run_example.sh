#!/usr/bin/env bash
# Runs one example (or, for scripts/demo.sh, the demo) against a simulated controller of its
# own on free loopback ports.
#
#   run_example.sh SIMULATED_CONTROLLER [--drop-after TEXT] [--legacy CREDENTIAL] -- PROGRAM ARGS...
#
# In ARGS, RPC_PORT, RTDE_PORT and SCRIPT_PORT stand for the controller's ports. With
# --drop-after, the controller drops every connection once the program has printed TEXT.
# With --legacy, the controller serves the layout of the older interfaces: RPC on
# BASE_PORT + 4 and real-time data on BASE_PORT + 10, accepting CREDENTIAL as user and
# password; BASE_PORT in ARGS stands for that base. The program's exit status is the result.
set -euo pipefail
sim=$1
shift
drop=""
legacy=""
while [ "${1:-}" != -- ] && [ $# -gt 0 ]; do
  case $1 in
    --drop-after) drop=$2; shift 2 ;;
    --legacy) legacy=$2; shift 2 ;;
    *) echo "run_example.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ "${1:-}" = -- ] && shift

work=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Starts the controller with extra arguments; bounded wait for its ports. False when it
# stopped (a port taken) or did not report them in time. It runs in a session of its own, so
# that a Ctrl-C in the terminal reaches the program only (which may still need the controller,
# to stop the arm); the EXIT trap ends it.
start_sim() {
  setsid "$sim" --ready-file "$work/ports" "$@" </dev/null >/dev/null 2>"$work/sim.err" &
  sim_pid=$!
  for _ in $(seq 1 200); do
    [ -s "$work/ports" ] && return 0
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
  return 1
}

base=""
if [ -z "$legacy" ]; then
  start_sim || { cat "$work/sim.err" >&2; echo "simulated controller did not start" >&2; exit 1; }
else
  # A free base: a few random tries in the registered-port range.
  for _ in $(seq 1 20); do
    base=$((20000 + RANDOM % 40000))
    start_sim --rpc-port $((base + 4)) --rtde-port $((base + 10)) --user "$legacy" --password "$legacy" && break
    base=""
  done
  [ -n "$base" ] || { cat "$work/sim.err" >&2; echo "simulated controller did not start" >&2; exit 1; }
fi
# shellcheck disable=SC1091
source "$work/ports"

args=()
for a in "$@"; do
  a=${a//RPC_PORT/$RPC_PORT}
  a=${a//RTDE_PORT/$RTDE_PORT}
  a=${a//SCRIPT_PORT/$SCRIPT_PORT}
  [ -n "$base" ] && a=${a//BASE_PORT/$base}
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
