#!/usr/bin/env bash
# Installs what is missing, builds NoltINTV and its test suite, and runs the
# tests. Extra arguments go to CMake (for example -DNOLT_SANITIZE=ON); the
# build folder is BUILD_DIR (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
build_dir=${BUILD_DIR:-build}
jobs=$(nproc)
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOLT_BUILD_TESTS=ON "$@"
cmake --build "$build_dir" -j "$jobs"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
