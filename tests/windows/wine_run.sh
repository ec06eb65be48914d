# What the scripts that run vantoro-cli.exe under Wine share; sourced after
# they set $wine, $cli and $work.
#
# A Windows path for a path of this machine (Wine's drive Z: is /).
windows() { local p=$1; echo "Z:${p//\//\\}"; }
failures=0
# Runs a program under Wine; its exit code in $code, its lines (CR LF from
# the Windows console runtime made LF) in $work/out and $work/err.
run_program() {
  "$wine" "$@" >"$work/out.raw" 2>"$work/err.raw"
  code=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
  tr -d '\r' <"$work/err.raw" >"$work/err"
}
# vantoro-cli.exe in English on the test's own data folder.
run() { run_program "$cli" --language en --data-folder "$(windows "$work/data")" "$@"; }
expect() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}
