#!/usr/bin/env bash
# The sanitizer runs: the whole test suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (GUI tests under Xvfb, as test.sh runs them), then the posting and
# command-line tests built with ThreadSanitizer. Each build has its own folder; any sanitizer
# report fails the run (-fno-sanitize-recover=all, halt_on_error).
#
# Usage: scripts/sanitize.sh [asan+ubsan build folder, default build-asan]
#                            [tsan build folder, default build-tsan] [extra ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
quillot2_install_missing

asan_dir=${1:-build-asan}
tsan_dir=${2:-build-tsan}
shift $(( $# > 2 ? 2 : $# ))

echo "== address;undefined: whole suite in $asan_dir"
cmake -S . -B "$asan_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLOT2_SANITIZE="address;undefined" >/dev/null
cmake --build "$asan_dir" -j2
(
  cd "$asan_dir"
  export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j2 "$@"
)

echo "== thread: posting and command-line tests in $tsan_dir"
# The posting tests are the ones with a second thread in the client, and the command-line tests
# run tquillot2 (built here too), which posts through its worker; the windows stay out of this
# build (Qt's own threads are not built for ThreadSanitizer).
cmake -S . -B "$tsan_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLOT2_SANITIZE=thread \
  -DQUILLOT2_BUILD_DESKTOP=OFF >/dev/null
cmake --build "$tsan_dir" -j2 --target post_tests cli_tests tquillot2
for t in post_tests cli_tests; do
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "$tsan_dir/tests/$t"
done
echo "== sanitizer runs clean"
