#!/usr/bin/env bash
# Cross-builds NoltINTV.exe and its test suite for 64-bit Windows with
# MinGW-w64 and runs the suite under Wine, in a fresh Wine prefix that is
# removed afterwards. Installs the cross compiler, the MinGW zlib and
# libgcrypt (linked statically, with libgpg-error), Wine and
# the GoogleTest sources when they are missing. Extra arguments go to CMake;
# the build folder is BUILD_DIR (default: build-windows), and CTest runs
# WINE_TEST_JOBS tests at a time (default: 4).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh g++-mingw-w64-x86-64 libz-mingw-w64-dev \
  libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev wine googletest
build_dir=${BUILD_DIR:-build-windows}
jobs=$(nproc)

# A prefix of our own: "C:\" is its drive_c, so files the tool falls back to
# writing there never meet those of an earlier run.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/nolt-wine.XXXXXX")
export WINEPREFIX
export WINEDEBUG=-all
# No Mono or Gecko installer when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# A wine server that stays up for the whole run, started with its output on
# no captured pipe: otherwise every test start costs seconds or CTest hangs.
# The build needs it too, since the test list is read from the built binary.
(wineserver -p && wine cmd /c exit) </dev/null >/dev/null 2>&1

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake "$@"
cmake --build "$build_dir" -j "$jobs"

# The .exe must run on a plain Windows: no DLL beyond the system's.
for exe in "$build_dir"/NoltINTV.exe "$build_dir"/nolt_tests.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' |
    grep -viE '^(kernel32|msvcrt|user32|advapi32|ws2_32|shell32|ole32)\.dll$' ||
    true)
  if [ -n "$dlls" ]; then
    echo "$exe needs DLLs beyond the system's: $dlls" >&2
    exit 1
  fi
done

ctest --test-dir "$build_dir" --output-on-failure -j "${WINE_TEST_JOBS:-4}"
