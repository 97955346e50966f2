#!/usr/bin/env bash
# Fails when clang-format would change a C++ file of the repository; --fix formats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."

check_one='clang-format --style=file "$1" | cmp -s - "$1" || echo "$1"'
bad=$(git ls-files -z '*.cpp' '*.h' | xargs -0 -r -n 1 -P "$(nproc)" sh -c "$check_one" _ | sort)

if [ -z "$bad" ]; then
  echo "format: all files ok"
  exit 0
fi
if [ "${1:-}" = "--fix" ]; then
  echo "$bad" | xargs -r clang-format -i --style=file
  echo "format: fixed $(echo "$bad" | wc -l) files"
  exit 0
fi
echo "$bad" | sed 's/^/not formatted: /'
echo "format: run tools/check-format.sh --fix"
exit 1
