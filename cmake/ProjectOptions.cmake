# Warnings and sanitizers shared by every target of the project.
add_library(ludra_options INTERFACE)

option(LUDRA_WARNINGS_AS_ERRORS "Fail the build on any warning in the project's own code" ON)

# The project's own code only: GoogleTest and Google Benchmark come in as
# system headers and never see these. The conversions matter most: every
# integer that crosses to the host is 32-bit and signed, sizes and counts on
# this side are 64-bit and unsigned, and a silent narrowing or sign change
# there is a wrong value in a script, not a crash anyone would notice.
target_compile_options(ludra_options INTERFACE
  -Wall -Wextra -Wpedantic
  -Wconversion -Wsign-conversion
  -Wshadow -Wold-style-cast -Wcast-qual
  -Wnon-virtual-dtor -Woverloaded-virtual
  -Wimplicit-fallthrough -Wformat=2 -Wundef -Wextra-semi
  $<$<CXX_COMPILER_ID:GNU>:-Wlogical-op -Wduplicated-cond -Wduplicated-branches>
  $<$<BOOL:${LUDRA_WARNINGS_AS_ERRORS}>:-Werror>)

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
