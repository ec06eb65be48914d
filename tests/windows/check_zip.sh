#!/usr/bin/env bash
# The Windows ZIP as a user unpacks it: vantoro-cli.exe stripped and running,
# its catalogue beside it, and a README in CR LF whose list of commands is the
# program's own (its --help), so that neither can drift from the other.
#   check_zip.sh WINE-LOADER vantoro-cli-*-windows-x86_64.zip
set -u
wine=$1 zip=$2
triplet=x86_64-w64-mingw32
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
expect() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

(cd "$work" && cmake -E tar xf "$zip")
dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)
exe="$dir/vantoro-cli.exe"
readme="$dir/README.txt"
expect "contents" "README.txt
vantoro-cli.exe
vantoro-cli.tr.po" "$(cd "$dir" && ls)"

expect "vantoro-cli.exe: no symbols" "$triplet-nm: $exe: no symbols" "$("$triplet-nm" "$exe" 2>&1)"
expect "vantoro-cli.exe: no debugging sections" 0 "$("$triplet-objdump" -h "$exe" | grep -c '\.debug')"

expect "README: every line ends in CR LF" "$(wc -l <"$readme")" "$(grep -c $'\r$' "$readme")"
expect "README: says where Device Manager shows the port" 1 "$(grep -c 'Ports (COM & LPT)' "$readme")"
help=$("$wine" "$exe" --help 2>&1 | tr -d '\r')
commands=$(printf '%s\n' "$help" | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || { echo "FAIL no commands in vantoro-cli.exe --help"; failures=$((failures + 1)); }
listed=$(tr -d '\r' <"$readme" | sed -n '/^Commands$/,/^[A-Z]/p' | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
expect "README: the commands of vantoro-cli.exe --help, in its order" "$commands" "$listed"

echo "Windows ZIP: $failures failed"
[ "$failures" -eq 0 ]
