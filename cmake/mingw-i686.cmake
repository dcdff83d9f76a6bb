# Cross-building the 32-bit Windows module, its host and its tests with MinGW-w64.
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
#
# The floor is Windows XP SP3 on any i686 processor (Pentium Pro and later,
# without MMX or SSE).
#
# VCDDB_MINGW_THREADS picks the compilers' thread model:
# - win32 (the default): what ships. The C++ runtime is linked in and needs
#   nothing of the system that XP lacks; the -posix compilers bring
#   winpthreads, which imports GetTickCount64 (Vista and later). This model
#   has no std::thread or std::mutex (GCC 12), which nothing that ships needs.
# - posix: the GoogleTest programs alone (scripts/test-windows.sh builds them
#   in a tree of their own), since GoogleTest needs std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VCDDB_MINGW_THREADS win32 CACHE STRING "Thread model of the MinGW-w64 compilers: win32 (what ships) or posix")
set_property(CACHE VCDDB_MINGW_THREADS PROPERTY STRINGS win32 posix)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VCDDB_MINGW_THREADS)
if(NOT VCDDB_MINGW_THREADS MATCHES "^(win32|posix)$")
  message(FATAL_ERROR "VCDDB_MINGW_THREADS is win32 or posix, not '${VCDDB_MINGW_THREADS}'")
endif()

set(VCDDB_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VCDDB_MINGW_TRIPLE}-gcc-${VCDDB_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${VCDDB_MINGW_TRIPLE}-g++-${VCDDB_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${VCDDB_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${VCDDB_MINGW_TRIPLE}-objdump CACHE FILEPATH "objdump of the cross binutils")

# Code for any i686, as the compilers' default is: SSE2 and later only in
# functions built for them by a target attribute and called when the
# processor has them (tests/windows/check_floor.py holds the binaries to
# that). The system's headers declare only what Windows XP has.
set(CMAKE_C_FLAGS_INIT "-march=i686 -D_WIN32_WINNT=0x0501 -DWINVER=0x0501")
set(CMAKE_CXX_FLAGS_INIT "-march=i686 -D_WIN32_WINNT=0x0501 -DWINVER=0x0501")
set(CMAKE_RC_FLAGS_INIT "-D_WIN32_WINNT=0x0501 -DWINVER=0x0501")

set(CMAKE_FIND_ROOT_PATH /usr/${VCDDB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything links the runtime in (plain -static: -static-libgcc and
# -static-libstdc++ alone still leave libwinpthread-1.dll in the posix
# model), so the module and the programs need system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# add_test and gtest_discover_tests run the .exe files through Wine. The
# scripts/test-windows.sh wrapper sets up the prefix and one wineserver.
find_program(VCDDB_WINE wine)
if(VCDDB_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VCDDB_WINE})
endif()
