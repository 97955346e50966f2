# Sourced by the tools that configure the test command's tree (tools/test.sh in build/debug, and
# tools/measure-build.sh, which times that build cold): its CMake options, kept in one place so that
# what is timed is what the test command builds.
# Clang, with the precompiled headers it makes good use of, builds everything in about half of
# GCC's time; the sanitizer builds use it too. GCC builds the project as well. The benchmarks are
# compiled too, though only tools/bench.sh runs them, so they keep up with the code.
test_tree_options=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DTONARIUM_BUILD_TESTS=ON -DTONARIUM_BUILD_BENCH=ON
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
