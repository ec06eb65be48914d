#!/usr/bin/env bash
# vantoro-cli.exe under Wine over the three network lines, through Winsock, to
# this machine's simulated module (loopback only): served by vantoro-sim over
# raw TCP and as a Modbus TCP gateway, and on a pseudo-terminal behind
# Debian's ser2net as an RFC 2217 server (whose own line, 9600 8N1, is no
# module's: only the settings the program sends through the option reach the
# module). The module runs at 38400 baud 8N2, the 13th setting of the
# connection search. Each line: identify, upload, download --verify and
# watch; then a port nobody listens on fails at once with its message.
#   net_under_wine.sh WINE-LOADER vantoro-cli.exe vantoro-sim
set -u
wine=$1 cli=$2 sim=$3
work=$(mktemp -d)
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap finish EXIT
mkdir -p "$work/data"
. "$(dirname "$0")/wine_run.sh"
module=(--model 1 --baud 38400 --line 8N2)

# Starts vantoro-sim with its options; the address it serves in $served.
serve() {
  local log="$work/sim-$#-$RANDOM.log"
  "$sim" "${module[@]}" "$@" >"$log" 2>&1 &
  pids+=($!)
  served=""
  for _ in $(seq 100); do
    served=$(grep -o -E '(tcp|modbus-tcp)://127\.0\.0\.1:[0-9]+|/dev/pts/[0-9]+' "$log" | head -1)
    [ -n "$served" ] && return 0
    sleep 0.05
  done
  echo "vantoro-sim did not start:"; cat "$log"
  return 1
}
accepts() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

serve --tcp 0 || exit 1
tcp=$served
serve --modbus-tcp 0 || exit 1
gateway=$served
serve --link "$work/line" || exit 1
line=$served
ser2net=$(command -v ser2net || echo /usr/sbin/ser2net)
rfc2217=""
for _ in 1 2 3; do
  port=$((20000 + RANDOM % 20000))
  accepts "$port" && continue
  "$ser2net" -n -u -P "$work/ser2net.pid" -Y 'connection: &remote' \
    -Y "  accepter: telnet(rfc2217),tcp,127.0.0.1,$port" -Y "  connector: serialdev,$line,9600n81,local" \
    -Y '  options:' -Y '    kickolduser: true' </dev/null >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do accepts "$port" && break; sleep 0.05; done
  if accepts "$port"; then rfc2217="rfc2217://127.0.0.1:$port"; break; fi
done
[ -n "$rfc2217" ] || { echo "ser2net did not start"; exit 1; }

# The line's address, the search's attempt that finds the module.
for entry in "$tcp 1" "$rfc2217 13" "$gateway 1"; do
  read -r address attempt <<<"$entry"
  scheme=${address%%://*}
  run --verbose identify --port "$address"
  expect "$scheme identify: exit code" 0 "$code"
  expect "$scheme identify: model and port" "model: 1
port: $address" "$(sed -n '1p;$p' "$work/out")"
  expect "$scheme identify: the attempt that found the module" "$attempt / 13" \
    "$(grep -B1 -x -- '---> Info: ConnectionEstablihed' "$work/err" | head -1 | grep -oE '[0-9]+ / [0-9]+$')"

  file="$work/$scheme.qel"
  run upload --port "$address" -o "$(windows "$file")"
  expect "$scheme upload: exit code and message" "0 Information: Upload successfully completed..." \
    "$code $(cat "$work/err")"
  run download --port "$address" "$(windows "$file")" --verify
  expect "$scheme download --verify: exit code" 0 "$code"
  expect "$scheme download --verify: verified" "Verified: every block read back from the device is equal." \
    "$(tail -1 "$work/out")"
  run watch --port "$address" --count 3
  expect "$scheme watch: exit code, cycles and messages" "0 3 Scan Count: 3, Comm. Error Count: 0" \
    "$code $(wc -l <"$work/out") $(cat "$work/err")"
done

# Nobody listens: refused at once, as a local port that cannot be opened.
port=$((20000 + RANDOM % 20000))
while accepts "$port"; do port=$((port + 1)); done
run identify --port "tcp://127.0.0.1:$port"
expect "nobody listens: exit code and message" "3 Error: Can not open COM port..." "$code $(cat "$work/err")"

echo "vantoro-cli.exe over the network lines under Wine: $failures failed"
[ "$failures" -eq 0 ]
