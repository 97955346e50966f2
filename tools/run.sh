#!/usr/bin/env bash
# Sets up what is missing, builds the application in build/release and launches it.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/lib/release-tree.sh
build_release_tree Tonarium_Standalone
exec build/release/app/Tonarium "$@"
