#!/usr/bin/env bash
# vantoro-cli.exe under Wine against the simulated module that with_sim.sh
# serves on $VANTORO_TEST_PORT (model 2, address 17, 9600 baud 8O1), reached
# as COM1 through the data folder's port map and by its own COM name:
# identify, upload, download --verify and watch, each checked for its exit
# code and its exact lines; `ports` against the COM ports the Wine prefix
# declares (test-windows.sh); Turkish texts in a real Wine console and through
# a pipe; a data folder, a configuration file and a program folder whose names
# hold Turkish letters.
#   cli_under_wine.sh WINE-LOADER vantoro-cli.exe
set -u
wine=$1 cli=$2
work=${VANTORO_TEST_WORK:?run through with_sim.sh}
mkdir -p "$work/data"
# COM20 leads to a port that no system here has.
printf 'COM1=%s\r\nCOM20=COM200\r\n' "$VANTORO_TEST_PORT" >"$work/data/QELPorts.txt"
. "$(dirname "$0")/wine_run.sh"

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

# Any COM port by its own name, beside the port map's names; only real COM
# numbers.
run identify --port "${VANTORO_TEST_PORT,,}"
expect "identify by the port's own name: exit code" 0 "$code"
expect "identify by the port's own name: the device opened" "port: \\\\.\\$VANTORO_TEST_PORT" "$(tail -1 "$work/out")"
for name in COM0 COM257 COM07 COMX; do
  run identify --port "$name"
  expect "--port $name: exit code" 2 "$code"
  expect "--port $name: message" \
    "vantoro-cli: unknown port name $name (use COM1..COM256, \\\\.\\COMn or a network address)" "$(cat "$work/err")"
done

# The ports the system has (the prefix declares COM5 and COM6; Wine adds any
# /dev/ttyS* of the machine), then the port map's names, those whose port is
# absent marked.
run ports
expect "ports: exit code" 0 "$code"
expect "ports: the declared COM ports with their device names" "$(printf '%s\n' \
  'COM5	\Device\Serial4' 'COM6	\Device\Serial5')" "$(grep -E '^COM[56]	' "$work/out")"
expect "ports: the port map's names last" "$(printf '%s\n' "COM1	$VANTORO_TEST_PORT" \
  'COM20	COM200	absent' 'COM21	\\.\COM21	absent')" "$(tail -6 "$work/out" | grep -E '^COM(1|2.)	')"
expect "ports: no /dev paths" 0 "$(grep -c '/dev' "$work/out")"

# Turkish: a data folder without a settings file, as at the first run.
trdata="$work/tr-data"
mkdir -p "$trdata"
cp "$work/data/QELPorts.txt" "$trdata/"
tr_upload_message="Bilgi: Cihazdan okuma başarıyla tamamlandı..."

# Through a pipe the texts stay UTF-8 bytes.
"$wine" "$cli" --data-folder "$(windows "$trdata")" upload --port COM1 -o "$(windows "$work/tr-pipe.qel")" \
  >"$work/out.raw" 2>"$work/err.raw"
code=$?
expect "Turkish upload through a pipe: exit code" 0 "$code"
expect "Turkish upload through a pipe: UTF-8 bytes" "$tr_upload_message" "$(tr -d '\r' <"$work/err.raw")"

# In a console: a real Wine console on a pseudo-terminal. Wine's console host
# draws the console's screen on the terminal in UTF-8 whatever the console's
# code page (437 here, as on an English Windows): what it draws is what a user
# reads. Text written there as bytes in another encoding shows garbled
# ("baÅarÄ±yla", "Â°C"), as on Windows. The screen is read without the
# host's cursor and colour sequences.
console() {
  local command
  command=$(printf '%q ' "$wine" "$cli" --data-folder "$(windows "$trdata")" "$@")
  # Wide enough for the longest line; the host reads the size at its start.
  script -qefc "stty cols 250 rows 60; $command" /dev/null </dev/null >"$work/screen.raw" 2>&1
  code=$?
  perl "$(dirname "$0")/console_screen.pl" <"$work/screen.raw" >"$work/screen"
}
console upload --port COM1 -o "$(windows "$work/tr-console.qel")"
expect "Turkish upload in a console: exit code" 0 "$code"
expect "Turkish upload in a console: the screen" "$tr_upload_message
$(windows "$work/tr-console.qel")" "$(cat "$work/screen")"
# A whole configuration listing, "°C" in its captions, reads in the console
# exactly as its UTF-8 bytes through a pipe.
"$wine" "$cli" --data-folder "$(windows "$trdata")" show "$(windows "$work/tr-console.qel")" >"$work/show.raw" 2>&1
tr -d '\r' <"$work/show.raw" >"$work/show"
expect "Turkish show through a pipe: °C and Turkish letters" "Kanal 1 / Isıt./Soğ. HYS (°C)" \
  "$(grep -o -m1 'Kanal 1 / Isıt./Soğ. HYS (°C)' "$work/show")"
console show "$(windows "$work/tr-console.qel")"
expect "Turkish show in a console: exit code" 0 "$code"
expect "Turkish show in a console: as through the pipe" "$(cat "$work/show")" "$(cat "$work/screen")"

# Names with Turkish letters (the manifest makes the program's narrow API
# UTF-8): a data folder, its port map and settings file (English here), a
# configuration file written and read back there, and the program's own
# folder, where its catalogue is found.
trpath="$work/veri ğüşıöç ĞÜŞİÖÇ"
mkdir -p "$trpath"
cp "$work/data/QELPorts.txt" "$trpath/"
printf 'EN\r\nCOM1\r\n' >"$trpath/QELDefaultCfg.txt"
trfile="$trpath/yapılandırma ğüşıöç.qel"
run_program "$cli" --data-folder "$(windows "$trpath")" upload --port COM1 -o "$(windows "$trfile")"
expect "Turkish folder: upload, exit code" 0 "$code"
expect "Turkish folder: the settings file read there (English)" "Information: Upload successfully completed..." \
  "$(cat "$work/err")"
expect "Turkish folder: the file by its name" "$(basename "$trfile")" "$(cd "$trpath" && ls -- *.qel)"
run_program "$cli" --data-folder "$(windows "$trpath")" download --port COM1 "$(windows "$trfile")" --verify
expect "Turkish folder: download --verify of that file, exit code" 0 "$code"
trprogram="$work/program ğüşıöç"
mkdir -p "$trprogram"
cp "$cli" "$(dirname "$cli")"/vantoro-cli.tr.po "$trprogram/"
run_program "$trprogram/vantoro-cli.exe" --language tr --data-folder "$(windows "$trpath")" upload --port COM1 \
  -o "$(windows "$trpath/ikinci.qel")"
expect "Turkish program folder: exit code" 0 "$code"
expect "Turkish program folder: its catalogue found" "$tr_upload_message" "$(cat "$work/err")"

echo "vantoro-cli.exe under Wine: $failures failed"
[ "$failures" -eq 0 ]
