#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts TQuillot2Demo in the current directory
# (token files and logs are written there).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
(
  cd "$here"
  source scripts/setup.sh
  quillot2_install_missing
  quillot2_build build
)
exe="$here/build/desktop/TQuillot2Demo"
if [ ! -x "$exe" ]; then
  echo "The desktop program is not built yet: there is nothing to start."
  exit 0
fi
exec "$exe" "$@"
