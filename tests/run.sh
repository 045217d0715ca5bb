#!/usr/bin/env bash
# Builds the suite with its tests and runs every test.
#   BUILD_DIR      build folder (default: build)
#   PC_CMAKE_ARGS  extra cmake arguments (for example -DPC_SANITIZE=ON)
#   PC_JOBS        build and test jobs at once (default: every core)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/.ci/deps"
build=${BUILD_DIR:-$root/build}
jobs=${PC_JOBS:-$(nproc)}
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPC_TESTS=ON ${PC_CMAKE_ARGS:-}
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
