#!/usr/bin/env bash
# An example's first contact with a newcomer: `PROGRAM --help` prints its usage and exits 0;
# `PROGRAM localhost [ARGS...]` (a host name, which the library refuses as an address) ends
# with a message on standard error and a status from 1 to 125, never with a signal.
#
#   check_cli.sh PROGRAM... [-- ARGS...]   (ARGS follow the bad address)
set -uo pipefail
programs=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do programs+=("$1"); shift; done
[ "${1:-}" = -- ] && shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for program in "${programs[@]}"; do
  name=$(basename "$program")
  status=0
  timeout 30 "$program" --help >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -ne 0 ] || ! grep -qi usage "$work/out"; then
    echo "$name --help: status $status, output:" >&2
    cat "$work/out" "$work/err" >&2
    failed=1
  fi
  status=0
  timeout 30 "$program" localhost "$@" >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -lt 1 ] || [ "$status" -gt 125 ] || [ ! -s "$work/err" ]; then
    echo "$name localhost: status $status, output:" >&2
    cat "$work/out" "$work/err" >&2
    failed=1
  fi
done
exit "$failed"
