#!/usr/bin/env bash
# Installs the Debian packages the project needs (only the missing ones),
# then configures the build folder given as $1 with the extra CMake flags that follow.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mapfile -t wanted < <(grep -v '^\s*#' "$root/tools/packages.txt" | sed '/^\s*$/d')
"$root/tools/install-missing.sh" "${wanted[@]}"
build=$1; shift
cmake -S "$root" -B "$build" "$@" >/dev/null
