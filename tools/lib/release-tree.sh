# Sourced by the tools that use the optimised application: sets up what is missing and builds the
# given targets in build/release (the application's is Tonarium_Standalone).
build_release_tree() {
  bash tools/setup.sh
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONARIUM_BUILD_TESTS=OFF >/dev/null
  cmake --build build/release -j"$(nproc)" --target "$@"
}
