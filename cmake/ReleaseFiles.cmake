# What a release of LUDRA.dll is made of, in every Windows build (the Windows
# tests run against the very file that ships):
#
# - a reproducible DLL: two builds of the same sources, in other folders and
#   at other times, give the same bytes. The linker writes no time stamp, and
#   no folder of the build reaches the DLL or its debug information (they name
#   sources relative to the source tree);
# - the DLL stripped, its debug information in LUDRA.dll.debug, which the DLL
#   names in its .gnu_debuglink section together with the debug file's CRC-32:
#   gdb and addr2line find it beside the DLL and refuse one from another build;
# - ludra-host.exe, built as reproducibly (tools/ludra-host/CMakeLists.txt),
#   and the texts with Windows line ends;
# - SHA256SUMS of the files a release holds, and install rules that put those
#   files, side by side, in the install prefix (scripts/package zips them).
#
# Included from the top CMakeLists.txt after the LUDRA target is defined.

# Debug information for the library's own code too (the static C++ runtime
# brings its own); it changes no generated instruction. Sources are named
# relative to the source tree ("bridge/entry_procedure.cpp"), and the
# compiler's working folder, the build folder, is ".": the map given last is
# tried first, and the build folder may lie inside the source tree.
foreach(target ludra_core LUDRA)
  target_compile_options(${target} PRIVATE -g
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
endforeach()
target_link_options(LUDRA PRIVATE -Wl,--no-insert-timestamp)

# objcopy rewrites the PE header with the current time unless
# SOURCE_DATE_EPOCH says otherwise; 0 is what the linker wrote.
set(LUDRA_OBJCOPY ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
set(LUDRA_DEBUG_FILE $<TARGET_FILE_DIR:LUDRA>/LUDRA.dll.debug)
add_custom_command(TARGET LUDRA POST_BUILD
  COMMAND ${LUDRA_OBJCOPY} --only-keep-debug $<TARGET_FILE:LUDRA> ${LUDRA_DEBUG_FILE}
  COMMAND ${LUDRA_OBJCOPY} --strip-all --add-gnu-debuglink=${LUDRA_DEBUG_FILE}
          $<TARGET_FILE:LUDRA>
  BYPRODUCTS ${CMAKE_BINARY_DIR}/bin/LUDRA.dll.debug
  COMMENT "Moving the debug information of LUDRA.dll to LUDRA.dll.debug"
  VERBATIM)

# The files of a release, as they lie in the install prefix and the package:
# the DLL, its debug file, ludra-host.exe to try it with, and the texts a
# person opens on Windows, with Windows line ends: INSTALL.txt, LICENSE and
# the reference of the script functions.
set(LUDRA_RELEASE_DIR ${CMAKE_BINARY_DIR}/release)
set(LUDRA_RELEASE_TEXTS "")
foreach(pair "INSTALL.txt=INSTALL.txt" "LICENSE=LICENSE"
             "docs/script-functions.md=SCRIPT-FUNCTIONS.txt")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 shipped)
  add_custom_command(
    OUTPUT ${LUDRA_RELEASE_DIR}/${shipped}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${source}
            -DOUTPUT=${LUDRA_RELEASE_DIR}/${shipped} -P ${PROJECT_SOURCE_DIR}/cmake/write_crlf.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/cmake/write_crlf.cmake
    COMMENT "Writing ${shipped} with Windows line ends"
    VERBATIM)
  list(APPEND LUDRA_RELEASE_TEXTS ${LUDRA_RELEASE_DIR}/${shipped})
endforeach()

# ludra-host is defined later (tools/); generator expressions and target
# names resolve once every target is known.
set(LUDRA_RELEASE_PROGRAMS $<TARGET_FILE:LUDRA> ${LUDRA_DEBUG_FILE} $<TARGET_FILE:ludra-host>)
set(LUDRA_CHECKSUMS ${LUDRA_RELEASE_DIR}/SHA256SUMS)
add_custom_command(
  OUTPUT ${LUDRA_CHECKSUMS}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${LUDRA_CHECKSUMS}
          "-DFILES=${LUDRA_RELEASE_PROGRAMS};${LUDRA_RELEASE_TEXTS}"
          -P ${PROJECT_SOURCE_DIR}/cmake/write_checksums.cmake
  DEPENDS LUDRA ludra-host $<TARGET_FILE:LUDRA> $<TARGET_FILE:ludra-host> ${LUDRA_RELEASE_TEXTS}
          ${PROJECT_SOURCE_DIR}/cmake/write_checksums.cmake
  COMMENT "Writing SHA256SUMS of the release files"
  VERBATIM)
add_custom_target(ludra_checksums ALL DEPENDS ${LUDRA_CHECKSUMS})

# A plug-in is installed by copying files, so the prefix holds them flat.
install(FILES ${LUDRA_RELEASE_PROGRAMS} ${LUDRA_RELEASE_TEXTS} ${LUDRA_CHECKSUMS} DESTINATION .)

# The package's name, for scripts/package.
set(LUDRA_PACKAGE_NAME ludra-${PROJECT_VERSION}-win64 CACHE INTERNAL
    "Name of the release package and of its folder")
