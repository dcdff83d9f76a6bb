# Cross-building the 32-bit Windows module and its tests with MinGW-w64.
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
# The -posix compilers: the -win32 thread model has no std::mutex, and
# GoogleTest needs it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VCDDB_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VCDDB_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VCDDB_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VCDDB_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${VCDDB_MINGW_TRIPLE}-objdump CACHE FILEPATH "objdump of the cross binutils")

# Floating point in SSE2 registers, not the x87's 80 bits: the disc ID's
# millisecond-to-frame product must be rounded to double precision before it
# is truncated, as on every other platform.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_FIND_ROOT_PATH /usr/${VCDDB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything links the runtime in (plain -static: -static-libgcc and
# -static-libstdc++ alone still leave libwinpthread-1.dll), so the module and
# the test programs need system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# add_test and gtest_discover_tests run the .exe files through Wine. The
# scripts/test-windows.sh wrapper sets up the prefix and one wineserver.
find_program(VCDDB_WINE wine)
if(VCDDB_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VCDDB_WINE})
endif()
