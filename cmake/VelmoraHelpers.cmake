# velmora_add_test(NAME SOURCES ... LIBS ... [LABELS ...])
# One gtest executable, its cases registered with CTest. Qt tests run offscreen.
function(velmora_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} velmora_test_support GTest::gtest GTest::gmock)
  # Under the sanitizers, leaks inside system libraries (tests/support/lsan.supp) are not ours.
  set(lsan "LSAN_OPTIONS=reset:")
  if(VELMORA_SANITIZE)
    set(lsan "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp")
  endif()
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ENVIRONMENT_MODIFICATION "${lsan}"
    LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# velmora_qt_free(TARGET): fails the configure step when a core target links Qt Gui or Widgets.
function(velmora_qt_free target)
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(libs)
    foreach(lib IN LISTS libs)
      if(lib MATCHES "Qt6?::(Gui|Widgets)")
        message(FATAL_ERROR "${target} is a core library and must not link ${lib}")
      endif()
    endforeach()
  endif()
endfunction()
