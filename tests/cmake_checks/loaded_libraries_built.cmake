# Building a program builds the libraries it loads from lib/ beside its bin/ (dlopen, so no link
# dependency says so): asked of the build graph, so a build of the program alone brings them.
#   cmake -DNINJA=... -DBUILD=... -DPROGRAMS=a;b -DLIBRARIES=x;y -P loaded_libraries_built.cmake
cmake_minimum_required(VERSION 3.25)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND "${NINJA}" -C "${BUILD}" -t inputs "${program}"
                  RESULT_VARIABLE listed OUTPUT_VARIABLE inputs ERROR_VARIABLE err)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "ninja -t inputs ${program} failed: ${err}")
  endif()
  string(REPLACE "\n" ";" inputs "${inputs}")
  foreach(library IN LISTS LIBRARIES)
    if(NOT "lib/${library}" IN_LIST inputs)
      message(FATAL_ERROR "building ${program} does not build lib/${library}, which it loads")
    endif()
  endforeach()
endforeach()
