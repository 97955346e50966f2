#!/usr/bin/env bash
# Compares two folders of screenshots pixel by pixel (every PNG below the first that the second
# also holds) and lists each picture that differs with its count of differing pixels. Used to
# show that a change of code structure leaves what the user sees exactly as it was:
#   tools/compare-screens.sh <reference test-output> <new test-output>
# Exit status: 0 when every common picture is identical, 1 otherwise.
set -euo pipefail
ref=${1:?reference folder}
new=${2:?new folder}
command -v compare >/dev/null || { echo "compare-screens: needs ImageMagick's compare" >&2; exit 2; }

same=0 differ=0 missing=0
while IFS= read -r -d '' file; do
  rel=${file#"$ref"/}
  if [ ! -f "$new/$rel" ]; then
    echo "missing  $rel"
    missing=$((missing + 1))
    continue
  fi
  # AE: the number of pixels that differ at all (no fuzz).
  pixels=$(compare -metric AE "$file" "$new/$rel" null: 2>&1 || true)
  if [ "$pixels" = "0" ]; then
    same=$((same + 1))
  else
    echo "differs  $rel: $pixels pixels"
    differ=$((differ + 1))
  fi
done < <(find "$ref" -name '*.png' -print0 | sort -z)

echo "identical: $same, differing: $differ, missing: $missing"
[ "$differ" -eq 0 ]
