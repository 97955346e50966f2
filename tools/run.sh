#!/usr/bin/env bash
# Sets up what is missing, builds the application in build/release and launches it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONARIUM_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target Tonarium_Standalone
exec build/release/app/Tonarium "$@"
