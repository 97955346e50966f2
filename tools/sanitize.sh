#!/usr/bin/env bash
# Builds the test suite under sanitizers and runs it.
#   tools/sanitize.sh address [ctest arguments...]   AddressSanitizer + UndefinedBehaviorSanitizer,
#                                                    whole suite, in build/asan
#   tools/sanitize.sh thread  [ctest arguments...]   ThreadSanitizer, the threaded tests (engine,
#                                                    plugins, online), in build/tsan
# Suppressions, each named and with its reason, are in tools/sanitizers/.
set -euo pipefail
cd "$(dirname "$0")/.."

kind="${1:-address}"
shift || true
supp="$PWD/tools/sanitizers"

case "$kind" in
  address)
    dir=build/asan
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1"
    labels=()
    ;;
  thread)
    dir=build/tsan
    flags="-fsanitize=thread -fno-omit-frame-pointer"
    export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
    labels=(-L "engine|plugins|online")
    ;;
  *)
    echo "usage: tools/sanitize.sh address|thread [ctest arguments...]" >&2
    exit 2
    ;;
esac

bash tools/setup.sh
# Sanitized code runs several times slower: the JUCE leak detector's asserts and the tests' own
# time-outs are unchanged, so the run uses half the cores.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTONARIUM_BUILD_TESTS=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" >/dev/null
jobs=$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))
cmake --build "$dir" -j"$jobs"
xvfb-run -a -s '-screen 0 1600x1000x24' \
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "${labels[@]}" "$@"
