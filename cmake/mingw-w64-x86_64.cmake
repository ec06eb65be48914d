# Cross-building the Qt-free core, vantoro-cli.exe and the core's tests for
# 64-bit Windows with Debian's MinGW-w64 (packages g++-mingw-w64-x86-64-posix
# and libz-mingw-w64-dev). The "posix" compilers carry std::thread and
# std::mutex through winpthreads, which the core's tests use.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VANTORO_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${VANTORO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTORO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VANTORO_MINGW_TRIPLET}-windres)
set(CMAKE_STRIP ${VANTORO_MINGW_TRIPLET}-strip CACHE FILEPATH "")

# Libraries and headers only from the MinGW tree (zlib's import library and
# headers live there); programs such as rsvg-convert from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VANTORO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in (the C and C++ runtimes, winpthreads, zlib's static
# library), so a program runs without DLLs of the compiler beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(ZLIB_USE_STATIC_LIBS ON)

# The tests run under Wine on the build machine.
find_program(VANTORO_WINE_LOADER NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT VANTORO_WINE_LOADER)
  find_program(VANTORO_WINE_LOADER NAMES wine64 wine)
endif()
if(VANTORO_WINE_LOADER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTORO_WINE_LOADER})
endif()
