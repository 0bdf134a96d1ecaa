# GoogleTest for the Windows tests. Debian ships GoogleTest built for Linux
# only, so the Windows build compiles it from the source package (googletest)
# with the cross compiler. It needs the posix-threads flavour of mingw-w64,
# which the toolchain file selects; the test executables link statically
# (see ProjectOptions.cmake), so they run under Wine with no mingw DLL beside them.
# Gives the targets GTest::gtest and GTest::gtest_main.
set(LUDRA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest sources compiled into the Windows build")

if(NOT EXISTS ${LUDRA_GOOGLETEST_SOURCE}/googletest/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${LUDRA_GOOGLETEST_SOURCE}: "
                      "install the Debian package googletest (scripts/test does).")
endif()

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# SYSTEM: its headers are third-party code, outside the project's warnings.
add_subdirectory(${LUDRA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
