#!/usr/bin/env bash
# Fails when a program with functions marked TONARIUM_AVX2_COPY dies at load under ThreadSanitizer
# or AddressSanitizer (the copies' resolvers run before the sanitizer's runtime exists), when the
# live output's pixel kernels disagree there, or when the plain build lost its AVX2 copy or kernel.
#   tools/check-sanitized-copies.sh [C++ compiler]
set -uo pipefail
cd "$(dirname "$0")/.."

cxx="${1:-${CXX:-clang++}}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source=tests/buildchecks/SanitizedCopiesLoad.cpp
status=0

for kind in plain thread address; do
  flags=(-std=c++20 -O1 -Isrc)
  [ "$kind" = plain ] || flags+=("-fsanitize=$kind")
  program="$work/load-$kind"
  if ! "$cxx" "${flags[@]}" "$source" src/platform/LiveOutputPixels.cpp -o "$program" 2>"$work/compile-$kind.txt"; then
    cat "$work/compile-$kind.txt"
    echo "sanitized copies: $kind build did not compile"
    status=1
    continue
  fi
  output=$(TSAN_OPTIONS=halt_on_error=1 ASAN_OPTIONS=detect_leaks=0 "$program" 2>&1)
  code=$?
  if [ "$code" -ne 0 ]; then
    echo "$output" | tail -5
    echo "sanitized copies: the $kind program exited with $code"
    status=1
  else
    echo "sanitized copies: $kind program loaded and ran"
  fi
done

# The plain build keeps its two copies, or the AVX2 speed is silently gone.
if ! nm -C "$work/load-plain" | grep -q 'scaleInto.*clone \.avx2'; then
  echo "sanitized copies: the plain build has no AVX2 copy"
  status=1
fi
if ! nm -C "$work/load-plain" | grep -q 'unpremultiplyAvx2'; then
  echo "sanitized copies: the plain build has no AVX2 pixel kernel"
  status=1
fi
exit "$status"
