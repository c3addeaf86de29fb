#!/usr/bin/env bash
# The layer check itself, on two small trees: one whose lower folder includes a file of a
# higher one (status 1, the file and line named), and one whose includes follow the order
# (status 0).
# Usage: check_layers_test.sh PATH_OF_CHECK_LAYERS_SH
set -uo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

make_tree() {  # $1: the tree; $2: what src/transport/socket.cpp includes on its line 3
  mkdir -p "$1/include/zarn" "$1/src/log" "$1/src/transport" "$1/src/clients"
  echo '#pragma once' >"$1/include/zarn/log.h"
  echo '#pragma once' >"$1/src/log/log.h"
  echo '#pragma once' >"$1/src/transport/socket.h"
  printf '#pragma once\n#include "log/log.h"\n#include "transport/socket.h"\n' >"$1/src/clients/client.h"
  printf '// a comment\n#include "socket.h"\n#include "%s"\n#include "zarn/log.h"\n' "$2" >"$1/src/transport/socket.cpp"
}

make_tree "$tree/upward" "clients/client.h"
out=$(bash "$check" "$tree/upward")
status=$?
[ "$status" -eq 1 ] || fail "an upward include: status $status, expected 1"
grep -q "^src/transport/socket.cpp:3: src/transport includes src/clients/client.h of src/clients, which sits above it$" <<<"$out" ||
  fail "an upward include: the file and line not named"
[ "$(grep -c '^src/' <<<"$out")" -eq 1 ] || fail "an upward include: only that one line is named"
echo "$out"

make_tree "$tree/clean" "log/log.h"
out=$(bash "$check" "$tree/clean")
status=$?
[ "$status" -eq 0 ] || fail "a clean tree: status $status, expected 0"
echo "$out"
exit $failed
