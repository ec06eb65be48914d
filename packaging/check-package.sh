#!/usr/bin/env bash
# Makes vantoro_<version>_amd64.deb from a built build folder (CPack's DEB
# generator), checks it (lintian, desktop-file-validate, appstreamcli),
# installs it with apt-get, uses the installed programs as a user would (the
# command line against the installed simulated module, the window under a
# virtual display) and removes it again, checking that nothing of it is left
# in /usr. Needs root (apt-get). Usage: check-package.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
app_id=example.vantoro.Vantoro
export DEBIAN_FRONTEND=noninteractive

tools=(lintian desktop-file-utils appstream dpkg-dev file x11-utils)
"$root/tools/install-missing.sh" "${tools[@]}"

# The build ./test made serves: only what is out of date is built.
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/vantoro_*_amd64.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/vantoro_*_amd64.deb)
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
# lintian: errors and warnings fail the check, and so do the tags of a binary
# built without Debian's hardening or left with unneeded sections (they are
# only informational to lintian).
lintian_status=0
lintian --fail-on error,warning --display-info "$deb" > "$build/lintian.txt" || lintian_status=$?
cat "$build/lintian.txt"
if grep -E ' (hardening-[a-z-]+|binary-has-unneeded-section)( |$)' "$build/lintian.txt" > /dev/null; then
  echo "lintian: a program lacks hardening or carries unneeded sections (see above)" >&2
  exit 1
fi
[ "$lintian_status" -eq 0 ] || { echo "lintian failed (exit $lintian_status)" >&2; exit 1; }

scratch=$(mktemp -d)
sim_pid=""
window_pid=""
x_pid=""
cleanup() {
  for pid in $window_pid $sim_pid $x_pid; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

apt-get install -y "$deb"
dpkg -L vantoro > "$scratch/files"

desktop-file-validate "/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml"
for page in vantoro vantoro-cli vantoro-sim vantoro-service-codes; do
  man -l "/usr/share/man/man1/$page.1.gz" > /dev/null
done

# A user of the installed programs, with a home of their own.
export HOME="$scratch/home"
unset XDG_DATA_HOME VANTORO_COM1
mkdir -p "$HOME"
data="$HOME/.local/share/vantoro/QELDataFiles"
cd "$scratch"
vantoro-cli --help > /dev/null
vantoro-cli --version | tee version.txt
grep -qx "data folder: $data" version.txt
vantoro-cli ports

link="$scratch/com1"
vantoro-sim --link "$link" --model 1 > /dev/null &
sim_pid=$!
for _ in $(seq 100); do [ -L "$link" ] && break; sleep 0.1; done
[ -L "$link" ] || { echo "the installed vantoro-sim did not link $link" >&2; exit 1; }
vantoro-cli identify --port "$link"
vantoro-cli upload --port "$link" -o module.qel
vantoro-cli download --port "$link" module.qel --verify
# The installed catalogue is found: Turkish texts, no warning about a missing one.
vantoro-cli --language en show module.qel > shown-en.txt
vantoro-cli --language tr show module.qel > shown-tr.txt 2> shown-tr.err
if [ -s shown-tr.err ] || cmp -s shown-en.txt shown-tr.txt; then
  echo "the installed vantoro-cli did not find its Turkish catalogue" >&2
  cat shown-tr.err >&2
  exit 1
fi

# The window: it starts on a virtual display, COM1 leading to the simulated
# module, and makes its data folder in the user's data directory.
display=99
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
x_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
DISPLAY=":$display" VANTORO_COM1="$link" vantoro > window.log 2>&1 &
window_pid=$!
for _ in $(seq 300); do [ -d "$data" ] && break; sleep 0.1; done
[ -d "$data" ] || { echo "the installed window made no data folder at $data" >&2; cat window.log >&2; exit 1; }
sleep 2
kill -0 "$window_pid" || { echo "the installed window ended by itself" >&2; cat window.log >&2; exit 1; }
# The desktop entry's StartupWMClass is the class the window gives itself, so
# that the desktop matches the window to its entry (and its icon).
wm_class=$(sed -n 's/^StartupWMClass=//p' "/usr/share/applications/$app_id.desktop")
classes=$(for id in $(DISPLAY=":$display" xwininfo -root -children | awk '/^ +0x/ { print $1 }'); do
            DISPLAY=":$display" xprop -id "$id" WM_CLASS 2>/dev/null || true
          done)
grep -qF "\"$wm_class\"" <<<"$classes" ||
  { echo "no window of class '$wm_class' (StartupWMClass); the windows' classes: $classes" >&2; exit 1; }
echo "window class: $wm_class"
kill -TERM "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=""
echo "data folder made: $data"

apt-get remove --purge -y vantoro
left=()
while read -r path; do
  [ -f "$path" ] || [ -L "$path" ] && left+=("$path")
done < "$scratch/files"
if [ ${#left[@]} -gt 0 ] || [ -n "$(find /usr -name '*vantoro*' -print -quit)" ]; then
  echo "left in /usr after removal: ${left[*]} $(find /usr -name '*vantoro*')" >&2
  exit 1
fi
echo "package checked: $(basename "$deb")"
