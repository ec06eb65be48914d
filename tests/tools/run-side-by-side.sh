#!/usr/bin/env bash
# Two runs of tools/run-program.sh at once, each with the real simulator and a
# stand-in for the window that waits until told to end: each run has its own
# link, the end of one leaves the other's module reachable, and each removes
# only its own folder. Usage: run-side-by-side.sh VANTORO_SIM
set -euo pipefail
simulator=${1:?usage: run-side-by-side.sh VANTORO_SIM}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf -- "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A build folder whose window is a script: it notes the device COM1 leads to,
# waits for its go file, and ends in failure when its module is gone by then.
build="$work/build"
mkdir -p "$build/src/app" "$build/src/sim"
ln -s "$(realpath "$simulator")" "$build/src/sim/vantoro-sim"
cat > "$build/src/app/vantoro" <<'PROGRAM'
#!/bin/sh
echo "$VANTORO_COM1" > "$RUN_NOTE"
while [ ! -e "$RUN_GO" ]; do sleep 0.05; done
[ -L "$VANTORO_COM1" ] && [ -c "$(readlink -f "$VANTORO_COM1")" ]
PROGRAM
chmod +x "$build/src/app/vantoro"

start() {  # name
  RUN_NOTE="$work/$1.note" RUN_GO="$work/$1.go" TMPDIR="$work" QT_QPA_PLATFORM=offscreen \
    "$root/tools/run-program.sh" "$build" >"$work/$1.out" 2>&1 &
  pids+=($!)
}
wait_note() {  # name
  for _ in $(seq 1 100); do [ -s "$work/$1.note" ] && return 0; sleep 0.05; done
  fail "run $1 did not start its window: $(cat "$work/$1.out")"
}

start a; start b
wait_note a; wait_note b
link_a=$(cat "$work/a.note"); link_b=$(cat "$work/b.note")
[ "$link_a" != "$link_b" ] || fail "both runs link $link_a"
[ "$(dirname "$link_a")" != "$(dirname "$link_b")" ] || fail "both runs share the folder $(dirname "$link_a")"
for l in "$link_a" "$link_b"; do [ -L "$l" ] || fail "$l is not linked"; done

touch "$work/a.go"
wait "${pids[0]}" || fail "run a ended in failure: $(cat "$work/a.out")"
[ ! -e "$(dirname "$link_a")" ] || fail "run a left $(dirname "$link_a")"
[ -L "$link_b" ] || fail "the end of run a removed run b's link"

touch "$work/b.go"
wait "${pids[1]}" || fail "run b lost its module when run a ended: $(cat "$work/b.out")"
[ ! -e "$(dirname "$link_b")" ] || fail "run b left $(dirname "$link_b")"
echo "PASS: two runs side by side, each with its own link"
