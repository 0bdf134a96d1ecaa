# The library runs no code of its own when Windows loads the DLL: a global
# object with a constructor would run under the loader lock. The compiler
# emits a _GLOBAL__sub_I_ function for every translation unit that has one.
# Called by ctest with -DNM=<nm> -DLIBRARY=<libludra_core.a>.
execute_process(COMMAND ${NM} ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} ${LIBRARY} failed: ${result}")
endif()
string(REGEX MATCHALL "[^\n]*_GLOBAL__sub_I_[^\n]*" initialisers "${symbols}")
if(initialisers)
  string(REPLACE ";" "\n" initialisers "${initialisers}")
  message(FATAL_ERROR "static initialisers in the library:\n${initialisers}")
endif()
message(STATUS "no static initialisers in ${LIBRARY}")
