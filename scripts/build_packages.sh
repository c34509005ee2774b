#!/usr/bin/env bash
# Builds the three release packages into dist/ (or DIST_DIR):
#
#   noltintv_VERSION_ARCH.deb           the Debian package
#   noltintv-VERSION-Linux-ARCH.tar.gz  the install tree, to unpack anywhere
#   NoltINTV-VERSION-win64.zip          the portable Windows copy
#
# Installs what is missing (the Windows one is cross-built with MinGW-w64).
# The Linux packages are built with Debian's hardening flags
# (dpkg-buildflags) in build-pkg/, the Windows zip in build-pkg-windows/;
# neither builds the tests. JOBS sets how many compile at once.
#
# The packages are reproducible: two runs on the same tree give the same
# bytes. Every time stamp in them is SOURCE_DATE_EPOCH, by default the time
# of the last commit (else of CHANGELOG.md), and no mode depends on the
# umask.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null ||
    stat -c %Y CHANGELOG.md)
fi
export SOURCE_DATE_EPOCH
# The ZIP format keeps local times.
export TZ=UTC
# The files CPack writes itself (the .deb's members) take their mode from it.
umask 022
bash scripts/install_deps.sh dpkg-dev file gzip g++-mingw-w64-x86-64 \
  libz-mingw-w64-dev libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev
jobs=${JOBS:-$(nproc)}
dist=$(mkdir -p "${DIST_DIR:-dist}" && cd "${DIST_DIR:-dist}" && pwd)
rm -f "$dist"/noltintv_*.deb "$dist"/noltintv-*.tar.gz "$dist"/NoltINTV-*.zip

# Runs CPack for one generator of build folder $1 and moves the package to
# dist/.
pack() {
  local build=$1 generator=$2
  rm -rf "$build/cpack"
  cpack --config "$build/CPackConfig.cmake" -G "$generator" -B "$build/cpack" \
    >"$build/cpack.log" || { cat "$build/cpack.log"; return 1; }
  find "$build/cpack" -maxdepth 1 -type f \
    \( -name '*.deb' -o -name '*.tar.gz' -o -name '*.zip' \) \
    -exec mv -t "$dist" {} +
}

echo "-- Linux build (build-pkg)"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
common=(-DCMAKE_BUILD_TYPE=Release -DNOLT_BUILD_TESTS=OFF
  "-DCMAKE_CXX_FLAGS=$cppflags $cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags")
# The .deb: installed below /usr, NoltInfo.cfg as a conffile in /etc.
cmake -S . -B build-pkg "${common[@]}" -DCMAKE_INSTALL_PREFIX=/usr \
  -DNOLT_DEBIAN=ON -DNOLT_CONFIG_DIR=/etc/noltintv >/dev/null
cmake --build build-pkg -j "$jobs" >/dev/null
pack build-pkg DEB
# The tarball: the same binaries, every file below the unpacked folder
# (NoltInfo.cfg in the program folder). Only the install rules change, so
# nothing is compiled again.
cmake -S . -B build-pkg -DNOLT_DEBIAN=OFF -DNOLT_CONFIG_DIR= >/dev/null
pack build-pkg TGZ

echo "-- Windows build (build-pkg-windows)"
cmake -S . -B build-pkg-windows -DCMAKE_BUILD_TYPE=Release \
  -DNOLT_BUILD_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  >/dev/null
cmake --build build-pkg-windows -j "$jobs" >/dev/null
pack build-pkg-windows ZIP

ls -l "$dist"
