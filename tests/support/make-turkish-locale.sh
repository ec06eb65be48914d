#!/bin/sh
# Generates the Turkish locale (tr_TR.UTF-8) the locale tests run under into
# FOLDER, once before they start, unless the machine has it already. Needs
# localedef and the locale sources (package locales).
# Usage: make-turkish-locale.sh FOLDER
set -eu
folder=${1:?usage: make-turkish-locale.sh FOLDER}
if locale -a 2>/dev/null | grep -qiE '^tr_TR\.utf-?8$'; then exit 0; fi
if [ -f "$folder/tr_TR.UTF-8/LC_NUMERIC" ]; then exit 0; fi
mkdir -p "$folder"
# Into a folder of its own first, then moved into place whole.
part=$(mktemp -d "$folder/.part.XXXXXX")
trap 'rm -rf -- "$part"' EXIT
# localedef warns about the sources' own style and still writes the locale.
localedef -i tr_TR -f UTF-8 "$part/tr_TR.UTF-8" >/dev/null 2>&1 || true
if [ ! -f "$part/tr_TR.UTF-8/LC_NUMERIC" ]; then
  echo "cannot generate tr_TR.UTF-8: install the package locales (localedef and its sources)" >&2
  exit 1
fi
mv "$part/tr_TR.UTF-8" "$folder/" 2>/dev/null || [ -f "$folder/tr_TR.UTF-8/LC_NUMERIC" ]
