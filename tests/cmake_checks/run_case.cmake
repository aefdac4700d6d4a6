# cmake -DCASE=... -DEXPECT=pass|fail -DSRC=... -DBIN=... -DHELPERS=... -P run_case.cmake
file(REMOVE_RECURSE ${BIN})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SRC} -B ${BIN} -G Ninja -DCASE=${CASE} -DVELMORA_HELPERS=${HELPERS}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${BIN})
if(EXPECT STREQUAL "pass")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configure failed:\n${out}\n${err}")
  endif()
else()
  if(result EQUAL 0)
    message(FATAL_ERROR "configure passed, the Qt-free check should have failed it")
  endif()
  if(NOT err MATCHES "Qt-free check failed" OR NOT err MATCHES "(core|store) is a core library and reaches Qt6::")
    message(FATAL_ERROR "configure failed for another reason:\n${err}")
  endif()
endif()
