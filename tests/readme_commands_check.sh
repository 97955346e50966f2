#!/usr/bin/env bash
# Every file of the repository the README names in code (`...` or a fenced block) exists, and a
# script it names as a command, first on the line after any VAR=value, runs as written: it is
# executable. A script without its executable bit fails with "Permission denied" on a fresh clone.
#   readme_commands_check.sh [repository, default this one]
set -euo pipefail
repo=$(realpath "${1:-$(dirname "$0")/..}")
readme="$repo/README.md"

# One piece of code a line: the inline spans, and the lines of the fenced blocks.
code=$(awk '
  /^```/ { fenced = !fenced; next }
  fenced { print; next }
  {
    line = $0
    while (match(line, /`[^`]+`/)) {
      print substr(line, RSTART + 1, RLENGTH - 2)
      line = substr(line, RSTART + RLENGTH)
    }
  }' "$readme")

failures=0 named=0
while IFS= read -r piece; do
  read -r -a words <<<"$piece"
  first=1
  for word in "${words[@]}"; do
    if [ -n "$first" ] && [[ "$word" =~ ^[A-Z_][A-Z0-9_]*= ]]; then
      continue # an environment variable set for the command
    fi
    path=${word%%[,;:.)]}
    if [[ "$path" =~ ^(\.ci|bench|cmake|fuzz|resources|src|tests|tools)/ ]]; then
      named=$((named + 1))
      if [ ! -e "$repo/$path" ]; then
        echo "the README names $path, which is not in the repository"
        failures=$((failures + 1))
      elif [ -n "$first" ] && [ -f "$repo/$path" ] && [ "$(head -c 2 "$repo/$path")" = '#!' ] \
        && [ ! -x "$repo/$path" ]; then
        echo "the README runs $path as a command, but it is not executable"
        failures=$((failures + 1))
      fi
    fi
    first=""
  done
done <<<"$code"

[ "$named" -gt 0 ] || { echo "no path found in the README's code"; exit 1; }
echo "readme: $named paths named, $failures faults"
[ "$failures" -eq 0 ]
