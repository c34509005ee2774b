# Cross-builds NoltINTV.exe and its tests for 64-bit Windows with Debian's
# MinGW-w64 compilers (packages g++-mingw-w64-x86-64, libz-mingw-w64-dev and
# libgcrypt-mingw-w64-dev; the tests also need googletest and wine):
#
#   cmake -S . -B build-windows \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-windows -j8
#   ctest --test-dir build-windows --output-on-failure
#
# Everything is linked statically, so the .exe needs no DLL beyond the
# system's. The tests run under Wine through CMAKE_CROSSCOMPILING_EMULATOR.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NOLT_MINGW_TRIPLE x86_64-w64-mingw32)
# The -posix variant: the default -win32 one has no std::thread.
set(CMAKE_C_COMPILER ${NOLT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NOLT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${NOLT_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW tree only, never from the build
# machine: a native libdeflate or GoogleTest found there would not link.
set(CMAKE_FIND_ROOT_PATH /usr/${NOLT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No runtime DLLs: libgcc, libstdc++, winpthread, zlib and libgcrypt go into
# the .exe.
# No link time in its header either, so that two builds give the same bytes.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

# Runs the Windows test binary (and gtest_discover_tests) on the build
# machine. Debian installs the launcher as "wine"; older or other systems
# have "wine64".
find_program(NOLT_WINE NAMES wine64 wine)
if(NOLT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NOLT_WINE})
endif()
