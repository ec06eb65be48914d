#!/usr/bin/env bash
# Every command and option that a program's --help names is in its manual
# page, so the two cannot drift apart.
# Usage: manual-pages-cover-help.sh PACKAGING_DIR PROGRAM... (each a built binary)
set -euo pipefail
pages=${1:?usage: manual-pages-cover-help.sh PACKAGING_DIR PROGRAM...}
shift
failed=0
for program in "$@"; do
  name=$(basename "$program")
  page="$pages/$name.1.in"
  if [ ! -f "$page" ]; then
    echo "FAIL: $name has no manual page ($page)" >&2
    failed=1
    continue
  fi
  # The page's words as a reader sees them: no font changes, plain hyphens.
  text=$(sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\(.*//' "$page")
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help)
  commands=()
  if [ "$name" = vantoro-cli ]; then
    # The commands listed under "Commands:", and each one's own --help.
    mapfile -t commands < <(printf '%s\n' "$help" | sed -n '/^Commands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
    [ "${#commands[@]}" -gt 0 ] || { echo "FAIL: vantoro-cli --help lists no commands" >&2; failed=1; }
    for command in "${commands[@]}"; do help+=$'\n'$("$program" "$command" --help); done
  fi
  mapfile -t options < <(printf '%s\n' "$help" | grep -oE '(^|[^A-Za-z0-9-])--?[a-z][a-z0-9-]*' |
                         sed -E 's/^[^-]+//' | sort -u)
  [ "${#options[@]}" -gt 0 ] || { echo "FAIL: $name --help names no option" >&2; failed=1; }
  # A command has an entry of its own: a tagged paragraph (.TP) whose tag
  # begins with it, not merely a mention in another's text.
  tags=$(awk '/^\.TP/ { if ((getline line) > 0) print line }' "$page" |
         sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/^\.[A-Z]*[[:space:]]*"\{0,1\}//')
  for command in "${commands[@]}"; do
    if ! awk -v c="$command" '$1 == c { found = 1 } END { exit !found }' <<<"$tags"; then
      echo "FAIL: $name: the command '$command' of --help has no entry of its own in $page" >&2
      failed=1
    fi
  done
  for word in "${options[@]}"; do
    if ! grep -qE -- "(^|[^A-Za-z0-9-])${word}([^A-Za-z0-9-]|\$)" <<<"$text"; then
      echo "FAIL: $name: '$word' is in --help but not in $page" >&2
      failed=1
    fi
  done
  echo "$name: ${#commands[@]} commands and ${#options[@]} options of --help in its manual page"
done
exit "$failed"
