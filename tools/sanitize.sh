#!/usr/bin/env bash
# Builds the test suite under sanitizers and runs it.
#   tools/sanitize.sh address [ctest arguments...]   AddressSanitizer + UndefinedBehaviorSanitizer,
#                                                    whole suite, in build/asan
#   tools/sanitize.sh thread  [ctest arguments...]   ThreadSanitizer, whole suite, in build/tsan
# Tests scale the budgets they give the code under test when it is instrumented
# (tests/support/Instrumented.h). Beyond what the plain run skips, three tests skip themselves: the
# recorder's page-fault test (the sanitizers' own pages fault beside its writes) and, under
# ThreadSanitizer, the two allocation counts its runtime calls no hook for. Suppressions, each
# named and with its reason, are in tools/sanitizers/.
# Every process writes its findings to <build dir>/sanitizer-reports (the scanner's helpers have no
# stderr to report on); the script prints them and fails when there are any, whatever ctest says.
set -euo pipefail
cd "$(dirname "$0")/.."

kind="${1:-address}"
shift || true
supp="$PWD/tools/sanitizers"

case "$kind" in
  address) dir=build/asan ;;
  thread) dir=build/tsan ;;
  *)
    echo "usage: tools/sanitize.sh address|thread [ctest arguments...]" >&2
    exit 2
    ;;
esac
reports="$PWD/$dir/sanitizer-reports"
log="log_path=$reports/report:log_exe_name=1"

case "$kind" in
  address)
    # UBSan recovers so that its suppressions take effect; halt_on_error still stops on the first
    # finding that is not suppressed (with -fno-sanitize-recover a suppressed finding still aborts).
    flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
    # intercept_tls_get_addr=0: this runtime's records of dynamic TLS (the plug-in modules a test
    # loads) can hold a bogus range under this glibc, and the leak check then crashes reading it
    # ("Tracer caught signal 11", a few runs in ten of the plug-in tests). Those blocks are the
    # loader's own allocations, which the leak check still scans as roots, so no leak is hidden.
    export ASAN_OPTIONS="$log:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:intercept_tls_get_addr=0"
    export LSAN_OPTIONS="$log:suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="$log:suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1"
    ;;
  thread)
    flags="-fsanitize=thread -fno-omit-frame-pointer"
    # handle_segv=0: the scanner's crash fixtures must die of the signal as the tests expect (a
    # SEGV is no race; AddressSanitizer's run reports memory faults).
    export TSAN_OPTIONS="$log:suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1:handle_segv=0"
    # Mesa's software rasteriser (the OpenGL effects device's tests) hands work to threads of its
    # own through locking inside its uninstrumented driver, which TSan cannot follow: it draws on
    # the calling thread instead.
    export LP_NUM_THREADS=0
    ;;
esac

# The shell-driven application tests scale the time they allow the application by this, as the
# test programs do by Instrumented::kSlowdown (tests/support/Instrumented.h).
export TONARIUM_TEST_SLOWDOWN=4

bash tools/setup.sh
# Sanitized code runs several times slower and the machine may be shared: JOBS (default 3) sets
# both the build's and ctest's parallelism; TARGETS (default all) limits the build, for a run of a
# few suites with a matching ctest selection.
# Clang links a sanitizer's runtime statically into executables only, so a plug-in module (linked
# with no undefined symbols allowed) could not find it: every program and module shares
# AddressSanitizer's runtime library instead, as GCC's do by default. ThreadSanitizer's shared
# runtime starts too late (a system library's constructor allocating before it crashes the
# program), so under it programs keep the static runtime and export it, and a module's references
# to it are left for the program to resolve: the standard libraries come last on each link line,
# after the plug-in wrapper's --no-undefined.
linkflags="$flags"
lastflags=""
case "$kind:${CXX:-clang++}" in
  address:*clang*) linkflags="$flags -shared-libsan -Wl,-rpath,$("${CXX:-clang++}" --print-runtime-dir)" ;;
  thread:*clang*) lastflags="-Wl,-z,undefs" ;;
esac
# Clang, as the test command builds: its precompiled headers make the instrumented build a fraction
# of GCC's time, and its runtimes are the ones the fuzz targets use.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTONARIUM_BUILD_TESTS=ON \
  -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$linkflags" -DCMAKE_SHARED_LINKER_FLAGS="$linkflags" -DCMAKE_MODULE_LINKER_FLAGS="$linkflags" \
  -DCMAKE_CXX_STANDARD_LIBRARIES="$lastflags" -DCMAKE_C_STANDARD_LIBRARIES="$lastflags" >/dev/null
jobs="${JOBS:-3}"
read -r -a targets <<<"${TARGETS:-all}"
cmake --build "$dir" -j"$jobs" --target "${targets[@]}"

rm -rf "$reports"
mkdir -p "$reports"
status=0
# -noreset: see tools/test.sh.
xvfb-run -a -s '-screen 0 1600x1000x24 -noreset' \
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" || status=$?

found=$(find "$reports" -type f | sort)
if [ -n "$found" ]; then
  for report in $found; do
    echo "==== $report"
    cat "$report"
  done
  echo "sanitize: $(echo "$found" | wc -l) report(s) from $kind sanitizer runs, in $reports" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
