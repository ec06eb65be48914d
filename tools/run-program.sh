#!/usr/bin/env bash
# Starts the program. Usage: run-program.sh BUILD_DIR [--hardware | vantoro-sim options]
#
# By default a simulated module is served on a pseudo-terminal linked in a
# folder of this run's own (under $TMPDIR or /tmp), and COM1 is mapped to it
# for this run only (VANTORO_COM1, which the window takes before the data
# folder's port map), so every function can be tried without hardware. Runs
# side by side each have their own module and link; each removes only its own.
# The options after BUILD_DIR go to the simulator, for example
# `--model 2 --baud 38400 --line 8N2`.
# With --hardware the program starts alone and uses the real port map.
set -euo pipefail
build=${1:?usage: run-program.sh BUILD_DIR [--hardware | vantoro-sim options]}
shift
program="$build/src/app/vantoro"
simulator="$build/src/sim/vantoro-sim"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display available: DISPLAY and WAYLAND_DISPLAY are not set, so the window cannot be shown." >&2
  echo "Start it from a desktop session, or under a virtual display: xvfb-run ./run" >&2
  exit 1
fi
if [ ! -x "$program" ]; then
  echo "The program is not built: $program is missing." >&2
  exit 1
fi

if [ "${1:-}" = "--hardware" ]; then
  shift
  exec "$program" "$@"
fi

if [ ! -x "$simulator" ]; then
  echo "The simulator is not built: $simulator is missing." >&2
  exit 1
fi
run_folder=$(mktemp -d "${TMPDIR:-/tmp}/vantoro-run.XXXXXX")
link="$run_folder/com1"
sim_pid=
stop_simulator() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf -- "$run_folder"
}
trap stop_simulator EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
"$simulator" --link "$link" "$@" &
sim_pid=$!

# Wait for the simulator to link its terminal (it prints the path once it has).
for _ in $(seq 1 50); do
  [ -L "$link" ] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "The simulated module did not start." >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -L "$link" ]; then
  echo "The simulated module did not link $link." >&2
  exit 1
fi

export VANTORO_COM1="$link"
status=0
"$program" || status=$?
exit "$status"
