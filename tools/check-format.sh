#!/usr/bin/env bash
# Fails when clang-format would change a C++ file of the repository; --fix formats them instead.
# Files go to clang-format in batches: starting it once per file cost minutes on a loaded machine.
set -euo pipefail
cd "$(dirname "$0")/.."

# xargs exits with 123 when some batch found a file to format; anything else non-zero is a failure
# to run clang-format at all, which must not pass as "all files ok".
status=0
report=$(git ls-files -z '*.cpp' '*.h' \
           | xargs -0 -r -n 40 -P "$(nproc)" clang-format --style=file --dry-run --Werror 2>&1) || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 123 ]; then
  echo "$report" | tail -5
  echo "format: clang-format did not run (exit $status)"
  exit 1
fi
bad=$(echo "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ "$status" -eq 123 ] && [ -z "$bad" ]; then
  echo "$report" | tail -5
  echo "format: clang-format failed"
  exit 1
fi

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
