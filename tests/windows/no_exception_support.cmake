# Nothing in LUDRA.dll throws, and none of the C++ runtime's exception
# machinery is linked into it: the first exception thrown on a host thread
# would make that runtime take per-thread data (a TLS slot, an event, a thread
# handle, two semaphores) that FreeLibrary never returns, and its emergency
# pool is set up at every load. The DLL's symbols (kept in LUDRA.dll.debug)
# must name none of it.
# Called by ctest with -DNM=<nm> -DSYMBOLS=<LUDRA.dll.debug>.
execute_process(COMMAND ${NM} ${SYMBOLS} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} ${SYMBOLS} failed: ${result}")
endif()
string(REGEX MATCHALL
  "[^\n]*(__cxa_throw|__cxa_allocate_exception|__cxa_begin_catch|__gxx_personality|emergency_pool|_Unwind_RaiseException)[^\n]*"
  found "${symbols}")
if(found)
  string(REPLACE ";" "\n" found "${found}")
  message(FATAL_ERROR "exception support linked into the DLL:\n${found}")
endif()
message(STATUS "no exception support in ${SYMBOLS}")
