#!/usr/bin/env bash
# ./test --windows: cross-builds the Qt-free core, vantoro-cli.exe and the
# core's tests for Windows with Debian's MinGW-w64 in build-windows/, and runs
# them under Wine (a private prefix inside that folder), the serial tests
# against vantoro-sim on pseudo-terminals that the prefix maps to COM ports.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-windows"
jobs=${VANTORO_JOBS:-2}

# The cross compiler, zlib for it, and Wine (64-bit, Debian's wine64 package;
# its loader is /usr/lib/wine/wine64). GoogleTest comes from Debian's sources.
wanted=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 googletest)
"$root/tools/install-missing.sh" "${wanted[@]}"
wine=/usr/lib/wine/wine64

# The simulator runs on this machine: only it is built in the native folder.
"$root/tools/setup.sh" "$root/build" -DVANTORO_BUILD_TESTS=ON
cmake --build "$root/build" -j"$jobs" --target vantoro-sim
sim="$root/build/src/sim/vantoro-sim"

# Release, as shipped; no window (Debian has no Qt for Windows) and no service
# codes (no libsodium for MinGW-w64).
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVANTORO_BUILD_UI=OFF -DVANTORO_SERVICE_CODES=OFF \
  -DVANTORO_NATIVE_SIM="$sim" >/dev/null
cmake --build "$build" -j"$jobs"

export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installers: the console programs need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix (once)"
  "$wine" wineboot -i >/dev/null 2>&1
  # The prefix is written when wineboot's server ends.
  /usr/lib/wine/wineserver -w
fi
# The COM ports the serial tests use, declared to Wine as the system's own
# (HKLM\Software\Wine\Ports): Wine then lists them as Windows does, in
# HARDWARE\DEVICEMAP\SERIALCOMM, when its server starts. Each test's
# simulator links its port to its pseudo-terminal (with_sim.sh).
if [ ! -f "$WINEPREFIX/vantoro-ports" ]; then
  for port in COM5 COM6; do
    "$wine" reg add 'HKLM\Software\Wine\Ports' /v "$port" /t REG_SZ /d "/nonexistent/${port,,}" /f >/dev/null 2>&1
  done
  /usr/lib/wine/wineserver -w
  touch "$WINEPREFIX/vantoro-ports"
fi
# One Wine server for the whole run (each program would otherwise start and
# stop its own), ended with the run.
# (A server still running for this prefix serves as well.)
/usr/lib/wine/wineserver -p >/dev/null 2>&1 || true
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
# The first program of a server starts Wine's own services, which inherit its
# standard output and error and keep them open as long as the server lives: a
# test started first would hold ctest's pipe open and never seem to end. They
# are started here, on /dev/null.
"$wine" wineboot </dev/null >/dev/null 2>&1 || true

cd "$build"
ctest --output-on-failure -j"$jobs" --timeout 600
cpack -G ZIP >/dev/null
zip=$(ls "$build"/vantoro-cli-*-windows-x86_64.zip)
"$root/tests/windows/check_zip.sh" "$wine" "$zip"
echo "Windows ZIP: $zip"
