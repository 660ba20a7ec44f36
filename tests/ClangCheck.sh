#!/usr/bin/env bash
# Compiles the component (client/), the session layer, the command line's sources, the loopback
# fake and the fuzz targets with clang, warnings as errors, without linking: fuzz/run.sh builds
# with clang, and a construct only GCC takes (a lambda capturing a structured binding, which
# clang before 16 refuses) must fail the test run rather than the next fuzzing session.
#
# Usage: tests/ClangCheck.sh SOURCE_ROOT [CLANG++]
set -euo pipefail
root=$1
cxx=${2:-clang++}
if ! command -v "$cxx" >/dev/null; then
  echo "ClangCheck: $cxx not found; scripts/setup.sh installs clang" >&2
  exit 1
fi
cd "$root"
flags=(-fsyntax-only -std=c++20 -Wall -Wextra -Werror
  # RapidJSON 1.1 compares member iterators through a non-const operator; C++20's reversed
  # candidates make that ambiguous for clang, though the comparison is sound.
  -Wno-ambiguous-reversed-operator
  -Iclient -Isession -Itests/fake -Itests -Ifuzz -DQUILLOT2_VERSION='"0"' 
  $(pkg-config --cflags libsecret-1))
files=(client/*.cpp client/*/*.cpp session/*.cpp cli/*.cpp tests/fake/*.cpp fuzz/*.cpp)
# Two at a time: the machine's other work shares the cores.
printf '%s\0' "${files[@]}" |
  xargs -0 -P 2 -n 4 "$cxx" "${flags[@]}"
echo "ClangCheck: ${#files[@]} files compile with $("$cxx" --version | head -1)"
