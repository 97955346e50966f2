#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz, then runs each for the given time, FUZZ_JOBS (default
# 2) at a time.
#   tools/fuzz.sh [seconds per target, default 600] [target names...]
# Each target's corpus grows in build/fuzz/corpus/<target> (seeded from fuzz/seeds and
# fuzz/regressions); a crash leaves its input in build/fuzz/findings/<target>. Minimise a
# finding with `build/fuzz/fuzz/fuzz_<target> -minimize_crash=1 <input>` and add it to
# tools/fuzz-seeds.py as a regression input.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-600}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(midi_file sfz_text sfz_pack safe_xml safe_json session_block scan_messages http_body layout_file
    widget_settings prefs_file lesson_frame lesson_intake picture_file camera_frame
    analyser_tap)
fi

# Debian's clang with its runtime libraries (libFuzzer, the sanitizers).
bash tools/setup.sh

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONARIUM_BUILD_TESTS=OFF -DTONARIUM_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build/fuzz -j"${JOBS:-3}" --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_target() {
  local target="$1"
  local corpus="build/fuzz/corpus/$target"
  local findings="build/fuzz/findings/$target"
  mkdir -p "$corpus" "$findings"
  cp -n fuzz/seeds/"$target"/* fuzz/regressions/"$target"/* "$corpus"/ 2>/dev/null || true
  # rss_limit_mb and malloc_limit_mb turn an unbounded allocation into a finding; the time-out
  # leaves room for sanitized code on a busy machine (a 30 ms input took 10 s at load 75; the
  # session seed, 2.5 s of CPU, took over 80 s at load 45).
  nice build/fuzz/fuzz/fuzz_"$target" "$corpus" -max_total_time="$seconds" -timeout=300 -rss_limit_mb=2048 \
    -malloc_limit_mb=1024 -artifact_prefix="$findings/" -print_final_stats=1 \
    >"build/fuzz/$target.log" 2>&1
}

report() {
  local target="$1" log="build/fuzz/$1.log"
  local runs
  runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ "$2" -eq 0 ]; then
    echo "fuzz: $target: nothing found in ${seconds} s (${runs:-?} runs)"
  else
    echo "fuzz: $target: FOUND a fault, see $log and build/fuzz/findings/$target"
  fi
}

# The machine is often shared: run a few targets at a time, each batch to its end.
batch="${FUZZ_JOBS:-2}"
status=0
for ((first = 0; first < ${#targets[@]}; first += batch)); do
  names=("${targets[@]:first:batch}")
  pids=()
  for target in "${names[@]}"; do
    run_target "$target" &
    pids+=("$!")
  done
  for i in "${!names[@]}"; do
    rc=0
    wait "${pids[$i]}" || rc=$?
    report "${names[$i]}" "$rc"
    [ "$rc" -eq 0 ] || status=1
  done
done
exit $status
