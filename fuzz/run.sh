#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer and runs
# each for a set number of seconds. Exits non-zero when any target finds a crash, a sanitizer
# report or a broken property; the reproducer is left as crash-* in the work folder.
#
# Usage: fuzz/run.sh [seconds per target, default 60] [build folder, default build-fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=${2:-build-fuzz}
root=$(pwd)
if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh needs clang and its libFuzzer runtime (Debian: clang libclang-rt-dev)" >&2
  exit 2
fi

CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLOT2_BUILD_FUZZ=ON -DQUILLOT2_BUILD_DESKTOP=OFF -DQUILLOT2_BUILD_TESTS=OFF \
  -DQUILLOT2_SANITIZE="address;undefined" >/dev/null
cmake --build "$dir" -j2 --target fuzz_token_v1 fuzz_token_v2 fuzz_date_text fuzz_json_writers \
  fuzz_token_answer_v1 fuzz_parse_tokens_v2 fuzz_media_id fuzz_redirect_query fuzz_mask_filter

dir=$(cd "$dir" && pwd)
work="$dir/fuzz-work"
mkdir -p "$work"
status=0
for target in token_v1 token_v2 date_text json_writers token_answer_v1 parse_tokens_v2 media_id \
  redirect_query mask_filter; do
  mkdir -p "$work/corpus/$target"
  echo "== fuzz_$target for ${seconds}s"
  # The client writes its traffic log into the working folder: keep it in the work folder.
  if (cd "$work" && "$dir/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 \
        -dict="$root/fuzz/json.dict" -print_final_stats=1 -artifact_prefix="$work/crash-$target-" \
        "$work/corpus/$target" "$root/fuzz/seeds/$target" >"$work/$target.log" 2>&1); then
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$work/$target.log" || true
  else
    status=1
    echo "fuzz_$target FOUND A PROBLEM; see $work/$target.log"
    grep -E 'ERROR|property broken|runtime error|Test unit written' "$work/$target.log" | head -20 || true
  fi
done
exit $status
