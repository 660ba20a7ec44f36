#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every test (GUI tests under Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
quillot2_install_missing
# The benchmarks are built too (not run), so that a change that breaks one breaks the test run.
quillot2_build build -DQUILLOT2_BUILD_BENCH=ON
cd build
# GUI tests need a display; xvfb-run gives each run its own.
exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j2 "$@"
