#!/usr/bin/env bash
# The window started where there is no display: a plain message that says so
# and points to vantoro-cli, exit status 1, and not the toolkit's abort
# ("Reinstalling the application may fix this problem", exit 134). --help and
# --version need no display.
# Usage: no-display.sh VANTORO
set -uo pipefail
program=${1:?usage: no-display.sh VANTORO}
failed=0
home=$(mktemp -d)
trap 'rm -rf -- "$home"' EXIT
check() {  # case name, then env(1) arguments
  local name=$1
  shift
  local err status
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" XDG_RUNTIME_DIR="$home" "$@" "$program" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 1 ] || ! grep -q "no display found" <<<"$err" || ! grep -q "vantoro-cli" <<<"$err" ||
     grep -q "Reinstalling" <<<"$err"; then
    echo "FAIL ($name): exit $status, stderr:" >&2
    printf '%s\n' "$err" >&2
    failed=1
  else
    echo "ok ($name)"
  fi
}
check "no DISPLAY or WAYLAND_DISPLAY"
check "a DISPLAY no server answers" DISPLAY=:64999
check "the X11 platform asked for by name" QT_QPA_PLATFORM=xcb
check "a Wayland socket that is not there" WAYLAND_DISPLAY=vantoro-no-such-socket QT_QPA_PLATFORM=wayland
for option in --help --version; do
  if ! env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$option" | grep -q vantoro; then
    echo "FAIL: $option without a display" >&2
    failed=1
  fi
done
exit "$failed"
