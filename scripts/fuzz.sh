#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, clang with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a bounded time, starting from the seed corpora in fuzz/corpus/<target>/.
# New inputs found go to <build dir>/corpus/<target>/ (the seeds stay as they are); a crash
# leaves its input in <build dir>/artifacts/ and fails the run.
#
# Usage: scripts/fuzz.sh [seconds per target (default 600)] [target ...]
#   targets: frame rtde_payload rpc_reply script_events (default: all)
# FUZZ_BUILD_DIR sets the build directory (default build-fuzz); JOBS the build parallelism.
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

cmake -S fuzz -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$dir" -j "$jobs" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$dir/artifacts"
status=0
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$t"
  echo "== fuzz $t for $seconds s"
  if "$dir/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t-" \
      "$dir/corpus/$t" "fuzz/corpus/$t" >"$dir/$t.log" 2>&1; then
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$dir/$t.log" | tr '\n' ' '
    echo
  else
    status=1
    echo "== fuzz $t FAILED:"
    tail -n 60 "$dir/$t.log"
  fi
done
exit $status
