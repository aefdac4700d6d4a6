# VelmoraReport --snapshot on a program folder with no handed-over study (as --init-db leaves a
# fresh installation): writes its two pictures and ends, with nothing to save and no message
# waiting for a click that never comes.
#   cmake -DPROGRAM=.../VelmoraReport -DWORK=folder -P snapshot_without_study.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/app")
set(env ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen VELMORA_REGISTRY_ROOT=${WORK}/registry
        --unset=VELMORA_APP_PATH)
execute_process(COMMAND ${env} "${PROGRAM}" --app-path "${WORK}/app" --init-db
                RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "--init-db failed: ${made}")
endif()
execute_process(COMMAND ${env} "${PROGRAM}" --app-path "${WORK}/app" --snapshot "${WORK}/shot"
                TIMEOUT 30 RESULT_VARIABLE shot ERROR_VARIABLE err)
if(NOT shot EQUAL 0)
  message(FATAL_ERROR "--snapshot did not end by itself with status 0: ${shot}\n${err}")
endif()
foreach(picture shot-window.png shot-viewer.png)
  if(NOT EXISTS "${WORK}/${picture}")
    message(FATAL_ERROR "--snapshot wrote no ${picture}\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
