#!/bin/sh
# Runs a test program as an ordinary user: under root (as CI runs) as
# "nobody", whose rights a permission test needs, from a copy that nobody may
# run (the build folder may lie in root's home); otherwise as it is.
# Usage: as-ordinary-user.sh PROGRAM [NAME=VALUE...]   (the settings as env(1) takes them)
set -eu
program=${1:?usage: as-ordinary-user.sh PROGRAM [NAME=VALUE...]}
shift
if [ "$(id -u)" != 0 ]; then exec env "$@" "$program"; fi
copy=$(mktemp -d)
trap 'rm -rf -- "$copy"' EXIT
chmod 755 "$copy"
cp "$program" "$copy/"
status=0
setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env -- env "$@" "$copy/$(basename "$program")" || status=$?
exit "$status"
