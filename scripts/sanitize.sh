#!/usr/bin/env bash
# The sanitizer runs: the whole test suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (GUI tests under Xvfb, as test.sh runs them), then the posting and
# command-line tests built with ThreadSanitizer. Each build has its own folder; any sanitizer
# report fails the run (-fno-sanitize-recover=all, halt_on_error).
#
# Both halves always run, also when the first fails (a build that breaks, a test that fails), and
# the run ends with one line for each and a summary: the exit status is 0 only when both passed.
#
# Usage: scripts/sanitize.sh [asan+ubsan build folder, default build-asan]
#                            [tsan build folder, default build-tsan] [extra ctest arguments...]
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
set +e  # setup.sh sets -e; a failing step here is counted, not the end of the run
quillot2_install_missing || exit 1

asan_dir=${1:-build-asan}
tsan_dir=${2:-build-tsan}
shift $(( $# > 2 ? 2 : $# ))

launcher=()
quillot2_compiler_cache launcher

asan_half() {
  echo "== address;undefined: whole suite in $asan_dir"
  cmake -S . -B "$asan_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DQUILLOT2_SANITIZE="address;undefined" >/dev/null &&
  cmake --build "$asan_dir" -j2 || { echo "address;undefined: the build failed"; return 1; }
  (
    cd "$asan_dir" || exit 1
    export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j2 "$@"
  )
}

tsan_half() {
  echo "== thread: posting and command-line tests in $tsan_dir"
  # The posting tests are the ones with a second thread in the client, and the command-line
  # tests run tquillot2 (built here too), which posts through its worker; the windows stay out of
  # this build (Qt's own threads are not built for ThreadSanitizer).
  cmake -S . -B "$tsan_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DQUILLOT2_SANITIZE=thread -DQUILLOT2_BUILD_DESKTOP=OFF >/dev/null &&
  cmake --build "$tsan_dir" -j2 --target post_tests cli_tests tquillot2 ||
    { echo "thread: the build failed"; return 1; }
  local failed=0 t
  for t in post_tests cli_tests; do
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "$tsan_dir/tests/$t" ||
      { echo "thread: $t failed"; failed=1; }
  done
  return $failed
}

asan_half "$@"
asan=$?
tsan_half
tsan=$?

word() { [ "$1" -eq 0 ] && echo passed || echo FAILED; }
echo "== address;undefined (whole suite, $asan_dir): $(word $asan)"
echo "== thread (post_tests, cli_tests, $tsan_dir): $(word $tsan)"
if [ $asan -eq 0 ] && [ $tsan -eq 0 ]; then
  echo "== sanitizer runs clean"
  exit 0
fi
echo "== sanitizer runs FAILED"
exit 1
