# Runs the ludra-host command under Wine in several forms and checks its exit
# status and a piece of its output. Called by ctest with
#   -DEMULATOR=<wine64> -DHOST=<ludra-host.exe> -DWINE_ENVIRONMENT=<VAR=value;...>
foreach(assignment IN LISTS WINE_ENVIRONMENT)
  string(FIND "${assignment}" "=" equals)
  string(SUBSTRING "${assignment}" 0 ${equals} name)
  math(EXPR valueStart "${equals} + 1")
  string(SUBSTRING "${assignment}" ${valueStart} -1 value)
  set(ENV{${name}} "${value}")
endforeach()

set(failures 0)
# expect(STATUS PATTERN ARG...): the command with ARGs exits with STATUS and
# prints something matching PATTERN (on standard output or error).
function(expect status pattern)
  execute_process(COMMAND ${EMULATOR} ${HOST} ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                  INPUT_FILE /dev/null TIMEOUT 120)
  list(JOIN ARGN " " shown)
  if(NOT result STREQUAL "${status}" OR NOT "${out}${err}" MATCHES "${pattern}")
    message(SEND_ERROR "ludra-host ${shown}: exit ${result} (expected ${status}), "
                       "output:\n${out}${err}")
  else()
    message(STATUS "ludra-host ${shown}: exit ${result} as expected")
  endif()
endfunction()

expect(0 "Ludra" catalogue)
expect(0 "ParamError" --format csv catalogue)
expect(0 "ffffffffffffffff" call "$dectohex" -1)
expect(0 "255" call "$hextodec" ff)
expect(0 "Display Name" --format json call "$getservicelist")
expect(2 "unknown command" bogus)
expect(2 "unknown" call "$nosuchfunction")
expect(2 "unknown format" --format xml catalogue)
expect(2 "." --dll "C:\\nowhere\\LUDRA.dll" catalogue)
