# Turns the STRINGTABLE blocks of a resource script into a C++ table of
# constants (see string_table.h): the native build's fake string loader serves
# it, and every build checks the status table against it. Run as
#   cmake -DINPUT=strings.rc -DOUTPUT=string_table_data.h -P generate_string_table.cmake
#
# It understands what strings.rc uses: one string a line as `number, "text"`
# (the comma optional), `""` for a quote inside the text and C escapes, which
# mean the same in C++. Anything else inside a block stops the build, so a
# string can never silently go missing from the native table.

if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR
    "usage: cmake -DINPUT=<script.rc> -DOUTPUT=<table.h> -P ${CMAKE_SCRIPT_MODE_FILE}")
endif()

file(READ "${INPUT}" script)
string(REPLACE "\r" "" script "${script}")
string(APPEND script "\n")

set(entries "")
set(state outside)  # outside -> header (after STRINGTABLE) -> inside (after BEGIN)
set(line_number 0)

# Walks the script line by line with string(FIND), not as a CMake list: a
# list would split at semicolons and mishandle brackets inside the texts.
while(NOT script STREQUAL "")
  string(FIND "${script}" "\n" end)
  string(SUBSTRING "${script}" 0 ${end} line)
  math(EXPR rest_start "${end} + 1")
  string(SUBSTRING "${script}" ${rest_start} -1 script)
  math(EXPR line_number "${line_number} + 1")

  string(STRIP "${line}" stripped)
  string(TOUPPER "${stripped}" keyword)
  if(stripped STREQUAL "" OR stripped MATCHES "^//")
    continue()
  endif()

  if(state STREQUAL "outside")
    if(keyword MATCHES "^STRINGTABLE")
      set(state header)
    endif()
  elseif(state STREQUAL "header")
    if(keyword STREQUAL "BEGIN" OR keyword STREQUAL "{")
      set(state inside)
    endif()  # optional statements (LANGUAGE, CHARACTERISTICS, ...) before BEGIN
  elseif(keyword STREQUAL "END" OR keyword STREQUAL "}")
    set(state outside)
  elseif(stripped MATCHES "^(0[xX][0-9a-fA-F]+|[0-9]+)[ \t]*,?[ \t]*\"(.*)\"$")
    set(number_text "${CMAKE_MATCH_1}")
    set(text "${CMAKE_MATCH_2}")
    math(EXPR number "${number_text}")
    if(number GREATER 65535)
      message(FATAL_ERROR "${INPUT}:${line_number}: string number ${number_text} above 65535")
    endif()
    if(DEFINED seen_${number})
      message(FATAL_ERROR "${INPUT}:${line_number}: string ${number} defined twice")
    endif()
    set(seen_${number} TRUE)
    string(REPLACE "\"\"" "" unpaired "${text}")
    string(REPLACE "\\\\" "" unpaired "${unpaired}")
    string(REPLACE "\\\"" "" unpaired "${unpaired}")
    if(unpaired MATCHES "\"")
      message(FATAL_ERROR "${INPUT}:${line_number}: a lone quote inside string ${number}")
    endif()
    string(REPLACE "\"\"" "\\\"" text "${text}")
    string(APPEND entries "    {${number}, u\"${text}\"sv},\n")
  else()
    message(FATAL_ERROR "${INPUT}:${line_number}: not a string table entry: ${stripped}")
  endif()
endwhile()

if(NOT state STREQUAL "outside")
  message(FATAL_ERROR "${INPUT}: a STRINGTABLE block is not closed")
endif()
if(entries STREQUAL "")
  message(FATAL_ERROR "${INPUT}: no strings found")
endif()

get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp" "// Generated from ${input_name} by generate_string_table.cmake.
#pragma once

#include \"resources/string_table.h\"

namespace ludra::resources {
using namespace std::string_view_literals;

inline constexpr TableString kTableStrings[] = {
${entries}};

}  // namespace ludra::resources
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
