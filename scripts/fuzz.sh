#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, clang with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a bounded time, starting from the seed corpora in fuzz/corpus/<target>/.
# New inputs found go to <build dir>/corpus/<target>/ (the seeds stay as they are); a crash
# leaves its input in <build dir>/artifacts/ and fails the run.
#
# Usage: scripts/fuzz.sh [seconds per target (default 600)] [target ...]
#   targets: frame rtde_payload rpc_reply script_events (default: all)
# FUZZ_BUILD_DIR sets the build directory (default build-fuzz); JOBS the build parallelism and
# the number of targets run at the same time (default: the number of processors); the parsers
# are compiled in batches of files (UNITY_BUILD=OFF: file by file).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
dir=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=${JOBS:-$(nproc)}
if (($#)); then
  targets=("$@")
else
  targets=()
  for f in fuzz/fuzz_*.cpp; do
    f=${f##*/fuzz_}
    targets+=("${f%.cpp}")
  done
fi

cmake -S fuzz -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" -DCMAKE_BUILD_TYPE=Debug \
  -DZARN_UNITY_BUILD="${UNITY_BUILD:-ON}" >/dev/null
cmake --build "$dir" -j "$jobs" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$dir/artifacts"
# Each target is one process on one core: up to $jobs of them run at the same time.
run_target() {
  local t=$1
  mkdir -p "$dir/corpus/$t"
  "$dir/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t-" \
    "$dir/corpus/$t" "fuzz/corpus/$t" >"$dir/$t.log" 2>&1
}
status=0
pids=()
rcs=()
for ((i = 0; i < ${#targets[@]}; i++)); do
  echo "== fuzz ${targets[$i]} for $seconds s"
  run_target "${targets[$i]}" &
  pids[$i]=$!
  # With $jobs running, wait for the oldest before starting the next.
  if ((i + 1 >= jobs && i + 1 < ${#targets[@]})); then
    k=$((i + 1 - jobs))
    rcs[$k]=0
    wait "${pids[$k]}" || rcs[$k]=$?
  fi
done
for ((i = 0; i < ${#targets[@]}; i++)); do
  t=${targets[$i]}
  if [[ -z ${rcs[$i]:-} ]]; then
    rcs[$i]=0
    wait "${pids[$i]}" || rcs[$i]=$?
  fi
  if ((rcs[$i] == 0)); then
    echo "== fuzz $t: $(grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$dir/$t.log" | tr '\n' ' ')"
  else
    status=1
    echo "== fuzz $t FAILED:"
    tail -n 60 "$dir/$t.log"
  fi
done
exit $status
