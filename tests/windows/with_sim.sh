#!/usr/bin/env bash
# Runs a command with vantoro-sim served on a pseudo-terminal that the Wine
# prefix ($WINEPREFIX) maps to a COM port, and ends the simulator afterwards.
#   with_sim.sh SIM COMn [simulator options...] -- COMMAND...
# The command sees VANTORO_TEST_PORT=COMn and VANTORO_TEST_VANISH_FLAG, a file
# name (in Windows form) whose appearance ends the simulator at once, as a
# pulled adapter ends a line.
set -euo pipefail
sim=$1 port=$2
shift 2
simArgs=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do simArgs+=("$1"); shift; done
shift
: "${WINEPREFIX:?WINEPREFIX names the Wine prefix}"
work=$(mktemp -d)
link="$WINEPREFIX/dosdevices/${port,,}"
rm -f "$link"
"$sim" "${simArgs[@]}" --link "$link" >"$work/sim.log" 2>&1 &
simPid=$!
flag="$work/vanish"
( while kill -0 "$simPid" 2>/dev/null; do
    if [ -e "$flag" ]; then kill "$simPid" 2>/dev/null; break; fi
    sleep 0.05
  done ) &
watcherPid=$!
finish() {
  kill "$simPid" 2>/dev/null || true
  kill "$watcherPid" 2>/dev/null || true
  wait "$simPid" 2>/dev/null || true
  wait "$watcherPid" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
for _ in $(seq 100); do [ -L "$link" ] && break; sleep 0.05; done
[ -L "$link" ] || { echo "vantoro-sim did not start:"; cat "$work/sim.log"; exit 1; }
export VANTORO_TEST_PORT=${port^^}
export VANTORO_TEST_VANISH_FLAG="Z:${flag//\//\\}"
export VANTORO_TEST_WORK="$work"
"$@"
