# Installs BUILD into PREFIX (emptied first) and checks the program folder. One installed program
# is taken out of the build first, as after a build of the workstation alone (the demo's): the
# install builds it again.
file(REMOVE_RECURSE "${PREFIX}")
file(REMOVE "${BUILD}/bin/VelmoraReportSetting")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
set(expected
  bin/VelmoraReport bin/VelmoraReportSetting bin/velmora-print-files bin/velmora-report-pdf
  lib/libSorvanePro.so lib/libTessaroPro.so lib/libKelv.so lib/libTrimora.so lib/libVelmoraPrint.so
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
# Printing is loaded when first asked for: neither program links the print module's libraries,
# directly or through another library; the module resolves them itself.
foreach(program VelmoraReport VelmoraReportSetting)
  execute_process(COMMAND readelf -d "${PREFIX}/bin/${program}" OUTPUT_VARIABLE needed
                  RESULT_VARIABLE read)
  execute_process(COMMAND ldd "${PREFIX}/bin/${program}" OUTPUT_VARIABLE loaded)
  if(NOT read EQUAL 0 OR NOT needed MATCHES "NEEDED")
    message(FATAL_ERROR "readelf -d ${program} failed: ${read}")
  endif()
  foreach(library libQt6PrintSupport libzip libcrypto libbz2 libpugixml)
    if(needed MATCHES "\\[${library}\\." OR loaded MATCHES "(^|[ \t])${library}\\.")
      message(FATAL_ERROR "${program} loads ${library} at start:\n${needed}\n${loaded}")
    endif()
  endforeach()
endforeach()
execute_process(COMMAND ldd "${PREFIX}/lib/libVelmoraPrint.so" OUTPUT_VARIABLE printLinked)
if(printLinked MATCHES "not found" OR NOT printLinked MATCHES "libQt6PrintSupport")
  message(FATAL_ERROR "the print module does not resolve its libraries:\n${printLinked}")
endif()
