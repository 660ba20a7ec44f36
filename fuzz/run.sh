#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer and runs
# each for a set number of seconds. Reports for each target the executions and the executions per
# second, so that a target that barely explores stands out. Exits non-zero when any target finds a
# crash, a sanitizer report or a broken property; the reproducer is left as crash-* in the work
# folder.
#
# Usage: fuzz/run.sh [seconds per target, default 60] [build folder, default build-fuzz] [target...]
# Targets are named without the fuzz_ prefix (e.g. answer_masking); default: all of them.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=${2:-build-fuzz}
shift $(($# < 2 ? $# : 2))
root=$(pwd)
# The list of targets lives in fuzz/targets.cmake.
all=$(sed -n '/^set(QUILLOT2_FUZZ_TARGETS/,/)/p' fuzz/targets.cmake | tr -d '()' |
  sed 's/set//; s/QUILLOT2_FUZZ_TARGETS//')
targets=${*:-$all}
if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh needs clang and its libFuzzer runtime (Debian: clang libclang-rt-dev)" >&2
  exit 2
fi

CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLOT2_BUILD_FUZZ=ON -DQUILLOT2_BUILD_DESKTOP=OFF -DQUILLOT2_BUILD_TESTS=OFF \
  -DQUILLOT2_SANITIZE="address;undefined" >/dev/null
build_targets=()
for target in $targets; do build_targets+=("fuzz_$target"); done
cmake --build "$dir" -j2 --target "${build_targets[@]}"

dir=$(cd "$dir" && pwd)
work="$dir/fuzz-work"
mkdir -p "$work"
status=0
for target in $targets; do
  mkdir -p "$work/corpus/$target"
  echo "== fuzz_$target for ${seconds}s"
  # The client writes its traffic log into the working folder: keep it in the work folder.
  extra=()
  # The wire target's loopback fake serves each connection on a thread of its own that ends after
  # the input's run: libFuzzer sees more allocations than frees in nearly every run and checks each
  # for leaks, a scan of the whole heap that took 80 % of the time. LeakSanitizer still checks the
  # whole run at its end.
  [ "$target" = answer_wire ] && extra=(-detect_leaks=0)
  if (cd "$work" && "$dir/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 "${extra[@]}" \
        -dict="$root/fuzz/json.dict" -print_final_stats=1 -artifact_prefix="$work/crash-$target-" \
        "$work/corpus/$target" "$root/fuzz/seeds/$target" >"$work/$target.log" 2>&1); then
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$work/$target.log" || true
  else
    status=1
    echo "fuzz_$target FOUND A PROBLEM; see $work/$target.log"
    grep -E 'ERROR|property broken|runtime error|Test unit written' "$work/$target.log" | head -20 || true
  fi
  # "Done N runs in S second(s)": the executions and their rate.
  sed -nE 's/^Done ([0-9]+) runs in ([0-9]+) second.*/\1 \2/p' "$work/$target.log" |
    awk -v t="fuzz_$target" '{ printf "%s: %d executions in %d s, %d per second\n", t, $1, $2, ($2 ? $1 / $2 : $1) }'
done
exit $status
