# Warnings and sanitizers shared by every target of the project.
add_library(ludra_options INTERFACE)
target_compile_options(ludra_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
  -Wno-sign-conversion)

if(LUDRA_SANITIZE)
  target_compile_options(ludra_options INTERFACE -fsanitize=address,undefined
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(ludra_options INTERFACE -fsanitize=address,undefined)
endif()

if(WIN32)
  # Static runtime for every Windows executable too, so tests and tools run
  # under Wine without copying mingw's DLLs next to them.
  target_link_options(ludra_options INTERFACE -static -static-libgcc -static-libstdc++)
  target_compile_definitions(ludra_options INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

if(LUDRA_FUZZ)
  # Coverage for the fuzzer in every target; the fuzz executables add the
  # fuzzer's main when they link.
  target_compile_options(ludra_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(ludra_options INTERFACE -fsanitize=address,undefined)
endif()
