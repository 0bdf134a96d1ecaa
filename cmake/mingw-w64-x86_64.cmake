# Cross-compiles for 64-bit Windows with Debian's mingw-w64 and runs the
# results under Wine. The posix-threads compiler is the one GoogleTest builds
# with; everything links statically, so no mingw runtime DLL is needed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every Windows program the build runs (the tests, their listing by ctest)
# runs under Wine in one prefix, with no debug chatter and no offer to
# download Mono or Gecko into it. The scripts (scripts/lib/wine.sh) export
# the same environment and configure with LUDRA_WINEPREFIX set to the prefix
# they chose; /usr/lib/wine/wine64 because the plain `wine` on PATH is the
# 32-bit loader's wrapper.
set(LUDRA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH
    "Wine prefix the Windows tests run in (scripts/test creates it)")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${LUDRA_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
    /usr/lib/wine/wine64)
