#!/usr/bin/env bash
# Installs the built project into a temporary prefix, checks what the shared library
# exports, builds the consumer project against the installed package and runs it against
# the installed simulated controller.
#
#   run_install_test.sh BUILD_DIR CONSUMER_SOURCE_DIR SOURCE_DIR
set -euo pipefail
build=$1
consumer=$2
source=$3
work=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

# Exports: the public API; none of the symbols of the standard or bundled libraries, no
# member of an internal type (a State or Impl nested in an exported class) and nothing whose
# signature names the JSON library. Matches are counted (a pipe into head would end grep
# early under pipefail and hide a large leak).
lib=$(find "$prefix" -name 'libzarn.so' | head -n 1)
[ -n "$lib" ] || { echo "libzarn.so not installed" >&2; exit 1; }
nm -DC --defined-only "$lib" >"$work/exports"
refuse_exports() {  # PATTERN DESCRIPTION
  local count
  count=$(grep -cE "$1" "$work/exports" || true)
  if [ "$count" -ne 0 ]; then
    echo "the shared library exports $count symbols of $2, for example:" >&2
    grep -E "$1" "$work/exports" >"$work/leaked" || true
    sed -n 1,5p "$work/leaked" | cut -c 1-160 >&2
    failed=1
  fi
}
failed=0
refuse_exports '^[0-9a-f]+ [A-Za-z] (((typeinfo( name)?|vtable|VTT|guard variable) for )|[^ (]+ )?(std|__gnu_cxx|asio|nlohmann|Eigen|ceres|google)::' \
  "the libraries it is built with"
refuse_exports 'nlohmann' "a JSON library type"
refuse_exports '::Impl\b|^[0-9a-f]+ [A-Za-z] ((typeinfo( name)?|vtable|VTT|guard variable) for )?[^(]*::State(::|$)' \
  "an internal type"
[ "$failed" -eq 0 ] || exit 1
grep -q 'zarn::kivo_sdk::RpcClient::connect' "$work/exports" || { echo "RpcClient not exported" >&2; exit 1; }
echo "libzarn.so exports $(wc -l <"$work/exports") symbols"

# No installed file holds the path of the source or build tree.
for tree in "$source" "$(cd "$build" && pwd -P)"; do
  if grep -rlF "$tree" "$prefix" >"$work/with_path"; then
    echo "installed files hold the build path $tree:" >&2
    cat "$work/with_path" >&2
    exit 1
  fi
done

cmake -S "$consumer" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/consumer" -j "${JOBS:-$(nproc)}" >/dev/null

sim=$prefix/bin/zarn_simulated_controller
"$sim" --help | grep -q -- "--rtde-port"
"$sim" --ready-file "$work/ports" >/dev/null &
sim_pid=$!
for _ in $(seq 1 200); do
  [ -s "$work/ports" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.05
done
[ -s "$work/ports" ] || { echo "simulated controller did not start" >&2; exit 1; }
# shellcheck disable=SC1091
source "$work/ports"
"$work/consumer/consumer" 127.0.0.1 "$RPC_PORT" "$RTDE_PORT"

# The recorder as installed: its header, and the program in bin/ finding the library beside it.
[ -f "$prefix/include/zarn/kivo_sdk/rtde_recorder.h" ] || { echo "rtde_recorder.h not installed" >&2; exit 1; }
"$prefix/bin/zarn_record" --help | grep -q -- "--frequency"
"$prefix/bin/zarn_record" --host 127.0.0.1 --port "$RTDE_PORT" --duration 0.2 --output "$work/recording.csv" 2>/dev/null
head -n 1 "$work/recording.csv" | grep -q '^time,R1_actual_q_0,'
echo "zarn_record: $(($(wc -l <"$work/recording.csv") - 1)) rows recorded"
