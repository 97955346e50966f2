# Sourced by the benchmark tools: sets up what is missing and builds the given targets in the
# optimised bench tree, build/bench.
build_bench_tree() {
  bash tools/setup.sh
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTONARIUM_BUILD_TESTS=OFF -DTONARIUM_BUILD_BENCH=ON >/dev/null
  cmake --build build/bench -j"$(nproc)" --target "$@"
}
