# velmora_add_test(NAME SOURCES ... LIBS ... [LABELS ...])
# One gtest executable, its cases registered with CTest. Qt tests run offscreen.
function(velmora_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} velmora_test_support GTest::gtest GTest::gmock)
  velmora_register_test_run(${name} LABELS ${T_LABELS})
endfunction()

# velmora_register_test_run(NAME [SUFFIX S] [ENVIRONMENT VAR=VALUE...] [LABELS ...])
# Registers the cases of test executable NAME with CTest (once more, under names ending in S,
# when the same cases run again in another environment).
function(velmora_register_test_run name)
  cmake_parse_arguments(T "" "SUFFIX" "ENVIRONMENT;LABELS" ${ARGN})
  # Under the sanitizers, leaks inside system libraries (tests/support/lsan.supp) are not ours.
  set(lsan "LSAN_OPTIONS=reset:")
  if(VELMORA_SANITIZE)
    set(lsan "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp")
  endif()
  # Under ThreadSanitizer, the hand-overs of uninstrumented system libraries (tests/support/tsan.supp).
  if(VELMORA_TSAN)
    set(lsan "${lsan};TSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/support/tsan.supp")
  endif()
  set(environment QT_QPA_PLATFORM=offscreen ${T_ENVIRONMENT})
  gtest_discover_tests(${name}
    TEST_SUFFIX "${T_SUFFIX}"
    PROPERTIES ENVIRONMENT "${environment}"
      ENVIRONMENT_MODIFICATION "${lsan}"
    LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES)  # parameterised names come from the name generators, never from raw bytes
endfunction()

# velmora_fuzz_target(NAME SOURCE LIBS lib... INPUTS folder...): a libFuzzer target (clang, the
# VELMORA_FUZZ build) and the folders of its saved inputs. `velmora_fuzz_targets` builds every
# target; BUILD/fuzz_inputs.txt lists each with its folders, one target a line, fields split by
# tabs, for scripts/fuzz-replay.sh.
function(velmora_fuzz_target name source)
  cmake_parse_arguments(F "" "" "LIBS;INPUTS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT TARGET velmora_fuzz_targets)
    add_custom_target(velmora_fuzz_targets)
  endif()
  add_dependencies(velmora_fuzz_targets ${name})
  string(JOIN "\t" line ${name} ${F_INPUTS})
  set_property(GLOBAL APPEND_STRING PROPERTY VELMORA_FUZZ_INPUTS "${line}\n")
endfunction()

# velmora_qt_free(TARGET [ALLOW MODULE...]): marks a core library. After the whole project is
# configured, the configure fails when any library the core reaches through its links, directly or
# through other libraries, is a Qt module, except the non-GUI modules a platform decision gives
# that core (ALLOW Core Sql: SQLite through Qt SQL). Gui and Widgets are never allowed.
function(velmora_qt_free target)
  cmake_parse_arguments(Q "" "" "ALLOW" ${ARGN})
  foreach(module IN LISTS Q_ALLOW)
    if(module MATCHES "^(Gui|Widgets|OpenGL|Quick|Qml|PrintSupport)$")
      message(FATAL_ERROR "${target} is a core library: Qt ${module} cannot be allowed")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VELMORA_QT_FREE_TARGETS ${target})
  set_property(GLOBAL PROPERTY VELMORA_QT_ALLOWED_${target} "${Q_ALLOW}")
endfunction()

# The names a link entry stands for: generator expressions such as $<LINK_ONLY:x> reduced to x.
function(_velmora_link_names entry out)
  string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" entry "${entry}")
  string(REGEX REPLACE "^\\$<[A-Z_]+:[^>]*>?" "" entry "${entry}")
  string(REGEX REPLACE "::@<[^>]*>" "" entry "${entry}")
  set(${out} "${entry}" PARENT_SCOPE)
endfunction()

# velmora_link_closure(TARGET OUT): every link entry TARGET reaches, its own included.
function(velmora_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    _velmora_link_names("${item}" item)
    if(item STREQUAL "" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(real ${item} ALIASED_TARGET)
    if(real)
      list(APPEND queue ${real})
      continue()
    endif()
    get_target_property(type ${item} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(own ${item} LINK_LIBRARIES)
      if(own)
        list(APPEND links ${own})
      endif()
    endif()
    get_target_property(iface ${item} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND links ${iface})
    endif()
    list(APPEND queue ${links})
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_velmora_is_qt name out)
  if(name MATCHES "^Qt[0-9]*::" OR name MATCHES "(^|/)lib?Qt[0-9]*[A-Za-z]+\\.so")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Every target defined in DIR and below.
function(velmora_all_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    velmora_all_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Run once the project is configured: the Qt-free check, and moc only for targets that reach Qt.
function(velmora_finish_configure)
  get_property(cores GLOBAL PROPERTY VELMORA_QT_FREE_TARGETS)
  set(errors "")
  foreach(core IN LISTS cores)
    velmora_link_closure(${core} closure)
    get_property(allowed GLOBAL PROPERTY VELMORA_QT_ALLOWED_${core})
    foreach(name IN LISTS closure)
      _velmora_is_qt("${name}" qt)
      string(REGEX REPLACE "^Qt[0-9]*::" "" module "${name}")
      # Qt6::Platform and its kin are build settings that every module brings along, no module.
      if(qt AND NOT module IN_LIST allowed AND NOT module MATCHES "^Platform")
        string(APPEND errors "  ${core} is a core library and reaches ${name}\n")
        break()
      endif()
    endforeach()
  endforeach()
  if(errors)
    message(FATAL_ERROR "Qt-free check failed:\n${errors}")
  endif()

  get_property(fuzzInputs GLOBAL PROPERTY VELMORA_FUZZ_INPUTS)
  if(fuzzInputs)
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz_inputs.txt "${fuzzInputs}")
  endif()

  velmora_all_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY" OR type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    velmora_link_closure(${target} closure)
    set(usesQt FALSE)
    foreach(name IN LISTS closure)
      _velmora_is_qt("${name}" qt)
      if(qt)
        set(usesQt TRUE)
        break()
      endif()
    endforeach()
    set_target_properties(${target} PROPERTIES AUTOMOC ${usesQt})
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL velmora_finish_configure)
