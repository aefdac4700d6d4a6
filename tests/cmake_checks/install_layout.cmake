# Installs BUILD into PREFIX (emptied first) and checks the program folder.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
set(expected
  bin/VelmoraReport bin/VelmoraReportSetting bin/velmora-print-files bin/velmora-report-pdf
  lib/libSorvanePro.so lib/libTessaroPro.so lib/libKelv.so lib/libTrimora.so
  bin/rpt/A4p6.fr3 bin/rpt/B5p6.fr3 bin/rpt/16Kp6.fr3 bin/rpt/A4p1.docx)
foreach(file IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "missing from the program folder: ${file}")
  endif()
endforeach()
# The workstation starts from the installed folder alone: its libraries resolve from lib/.
execute_process(COMMAND ldd "${PREFIX}/bin/VelmoraReport" OUTPUT_VARIABLE linked)
if(linked MATCHES "not found")
  message(FATAL_ERROR "unresolved libraries:\n${linked}")
endif()
# The capture library is loaded from lib/ beside bin/ (after the first paint), not linked; it
# resolves its own libraries there too.
if(linked MATCHES "libKelv")
  message(FATAL_ERROR "VelmoraReport links the capture library:\n${linked}")
endif()
execute_process(COMMAND ldd "${PREFIX}/lib/libKelv.so" OUTPUT_VARIABLE kelvLinked)
if(kelvLinked MATCHES "not found")
  message(FATAL_ERROR "unresolved libraries of libKelv.so:\n${kelvLinked}")
endif()
string(REGEX MATCH "libTrimora.so => [^ ]+" trimora "${kelvLinked}")
string(FIND "${trimora}" "${PREFIX}/" inFolder)
if(inFolder EQUAL -1)
  message(FATAL_ERROR "libTrimora.so does not come from the program folder: ${trimora}")
endif()
