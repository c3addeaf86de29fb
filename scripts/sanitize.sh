#!/usr/bin/env bash
# Builds the C++ test programs with sanitizers and runs them:
#   asan: AddressSanitizer + UndefinedBehaviorSanitizer (no recovery), the areas that take the
#         peer's bytes, run threads or hand pointers across the C boundary (RPC connection,
#         real-time, script, legacy service and C API);
#   tsan: ThreadSanitizer, the threaded areas (RPC connection, real-time, script, legacy service
#         with its real-time thread, callbacks and concurrent destroy).
# Each sanitizer has its own build directory (build-asan, build-tsan, or ASAN_BUILD_DIR /
# TSAN_BUILD_DIR). Only the library and the test programs are built, in batches of files
# (UNITY_BUILD=OFF compiles file by file), with line tables for the reports' file and line.
#
# Usage: scripts/sanitize.sh [asan|tsan|all]    (default: all)
# JOBS sets the build and test parallelism (default: the number of processors).
# SANITIZE_AREAS="a b" runs only those areas.
# SANITIZE_TEST_SECONDS bounds each test shard's time (default 900), so a deadlock fails the run
# instead of hanging it.
set -euo pipefail
cd "$(dirname "$0")/.."

which=${1:-all}
jobs=${JOBS:-$(nproc)}
asan_areas=(core rtde script legacy)
tsan_areas=(core rtde script legacy)
# SANITIZE_AREAS narrows both lists to the areas named (e.g. "legacy").
if [[ -n ${SANITIZE_AREAS:-} ]]; then
  read -r -a asan_areas <<<"$SANITIZE_AREAS"
  tsan_areas=("${asan_areas[@]}")
fi
shard_seconds=${SANITIZE_TEST_SECONDS:-900}

# Test areas present in this checkout: tests/<area>/ with at least one .cpp file.
present_areas() {
  local d
  for d in tests/*/; do
    d=${d%/}
    compgen -G "$d/*.cpp" >/dev/null && echo "${d#tests/}"
  done
}

# Runs one test program split into $jobs shards in parallel; prints a failing shard's output.
run_sharded() {
  local program=$1 name=$2 shards=$jobs i failed=0
  local tmp
  tmp=$(mktemp -d)
  local pids=()
  for ((i = 0; i < shards; i++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i timeout -k 10 "$shard_seconds" \
      "$program" --gtest_brief=1 >"$tmp/$i.log" 2>&1 &
    pids+=($!)
  done
  for ((i = 0; i < shards; i++)); do
    local rc=0
    wait "${pids[$i]}" || rc=$?
    if ((rc != 0)); then
      failed=1
      if ((rc == 124 || rc == 137)); then
        echo "---- $name, shard $i of $shards did not finish within $shard_seconds s:"
      else
        echo "---- $name, shard $i of $shards failed (exit $rc):"
      fi
      cat "$tmp/$i.log"
    fi
  done
  rm -rf "$tmp"
  return $failed
}

# sanitize <label> <flags> <build dir> <area>...
sanitize() {
  local label=$1 flags=$2 dir=$3
  shift 3
  local all
  all=$(present_areas)
  local areas=() targets=() a
  for a in "$@"; do
    if grep -qx "$a" <<<"$all"; then
      areas+=("$a")
      targets+=("zarn_tests_$a")
    fi
  done
  ((${#areas[@]})) || return 0
  echo "== $label: building ${areas[*]}"
  if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARN_SANITIZE="$flags" \
    -DZARN_UNITY_BUILD="${UNITY_BUILD:-ON}" >/dev/null ||
    ! cmake --build "$dir" -j "$jobs" --target "${targets[@]}"; then
    echo "== $label: build FAILED"
    return 1
  fi
  local failed=0 start
  for a in "${areas[@]}"; do
    start=$SECONDS
    if run_sharded "$dir/tests/zarn_tests_$a" "$label $a"; then
      echo "== $label $a: passed ($((SECONDS - start)) s)"
    else
      echo "== $label $a: FAILED"
      failed=1
    fi
  done
  return $failed
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

status=0
case $which in
  asan | all)
    # This AddressSanitizer's allocator is not held across a fork: a child forked while
    # another thread allocates may wait in the allocator for good. The tests that fork children
    # of a busy parent run in the other builds only.
    export GTEST_FILTER="-ClientFork.ChildrenOfABusyParent*:CApiExitProgram.ForkedChildren*"
    sanitize "address,undefined" "address,undefined" "${ASAN_BUILD_DIR:-build-asan}" "${asan_areas[@]}" || status=1
    unset GTEST_FILTER
    ;;&
  tsan | all)
    # A forked child may not start threads under ThreadSanitizer: the fork tests run in the
    # other builds only.
    export GTEST_FILTER="-ClientFork.*:CApiExitProgram.ForkedChild*"
    sanitize "thread" "thread" "${TSAN_BUILD_DIR:-build-tsan}" "${tsan_areas[@]}" || status=1
    unset GTEST_FILTER
    ;;
  asan) ;;
  *)
    echo "usage: $0 [asan|tsan|all]" >&2
    exit 2
    ;;
esac
exit $status
