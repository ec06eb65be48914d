#!/usr/bin/env bash
# vantoro-cli.exe under Wine against the simulated module that with_sim.sh
# serves on $VANTORO_TEST_PORT (model 2, address 17, 9600 baud 8O1), reached
# as COM1 through the data folder's port map: identify, upload, download
# --verify and watch, each checked for its exit code and its exact lines.
#   cli_under_wine.sh WINE-LOADER vantoro-cli.exe
set -u
wine=$1 cli=$2
work=${VANTORO_TEST_WORK:?run through with_sim.sh}
windows() { local p=$1; echo "Z:${p//\//\\}"; }
mkdir -p "$work/data"
printf 'COM1=%s\r\n' "$VANTORO_TEST_PORT" >"$work/data/QELPorts.txt"
failures=0

# Runs vantoro-cli.exe; its exit code in $code, its lines (CR LF from the
# Windows console runtime made LF) in $work/out and $work/err.
run() {
  "$wine" "$cli" --language en --data-folder "$(windows "$work/data")" "$@" >"$work/out.raw" 2>"$work/err.raw"
  code=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
  tr -d '\r' <"$work/err.raw" >"$work/err"
}
expect() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

run --verbose identify --port COM1
expect "identify: exit code" 0 "$code"
expect "identify: lines" "model: 2
device: VRIX-2  -  2xTC, 4xRLY, 4xSSR, 2xINP
revision: V1.1 Rev : E
address: 17
baud: 9600
line: 1 Stop Bit, Odd Parity
port: $VANTORO_TEST_PORT" "$(cat "$work/out")"
# The record's own settings first (19200 8E1), then 9600 8E1, then 9600 8O1:
# the module answers at the third attempt, when the odd parity reached it.
expect "identify: the attempt that found the module" "3 / 13" \
  "$(grep -B1 -x -- '---> Info: ConnectionEstablihed' "$work/err" | head -1 | grep -oE '[0-9]+ / [0-9]+$')"
expect "identify: earlier attempts unanswered" 2 "$(grep -c -x -- '---> Error: NoConnectionToDevice' "$work/err")"

run upload --port COM1 -o "$(windows "$work/backup.qel")"
expect "upload: exit code" 0 "$code"
expect "upload: messages" "Information: Upload successfully completed..." "$(cat "$work/err")"
[ -s "$work/backup.qel" ] || { echo "FAIL upload: no file written"; failures=$((failures + 1)); }

run download --port COM1 "$(windows "$work/backup.qel")" --verify
expect "download: exit code" 0 "$code"
expect "download: messages" "Information: Download successfully completed..." "$(cat "$work/err")"
expect "download: last blocks" "MODBUS Params: 6 words at register 0
Verified: every block read back from the device is equal." "$(tail -2 "$work/out")"

run watch --port COM1 --count 3 --csv "$(windows "$work/live.csv")"
expect "watch: exit code" 0 "$code"
expect "watch: cycles printed" 3 "$(wc -l <"$work/out")"
expect "watch: messages" "Scan Count: 3, Comm. Error Count: 0" "$(cat "$work/err")"
expect "watch: CSV rows (header and three cycles)" 4 "$(wc -l <"$work/live.csv")"
expect "watch: CSV lines end in LF alone, as on Linux" 0 "$(grep -c $'\r' "$work/live.csv")"

echo "vantoro-cli.exe under Wine: $failures failed"
[ "$failures" -eq 0 ]
