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
string(REGEX MATCH "libKelv.so => [^ ]+" kelv "${linked}")
string(FIND "${kelv}" "${PREFIX}/" inFolder)
if(inFolder EQUAL -1)
  message(FATAL_ERROR "libKelv.so does not come from the program folder: ${kelv}")
endif()
