#!/usr/bin/env bash
# Installs the Debian packages the project needs (only the missing ones),
# then configures the build folder given as $1 with the extra CMake flags that follow.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mapfile -t wanted < <(grep -v '^\s*#' "$root/tools/packages.txt" | sed '/^\s*$/d')
"$root/tools/install-missing.sh" "${wanted[@]}"
build=$1; shift
# A compiler cache where one is installed (several work trees of one machine
# share it); CI has none and builds plainly.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" "${launcher[@]}" "$@" >/dev/null
