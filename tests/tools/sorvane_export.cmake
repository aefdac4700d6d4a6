# sorvane-export: a file loaded by the viewer control, changed by its members and written by its
# export members (the export's peer checks against ImageMagick, djpeg and DCMTK).
add_executable(sorvane-export ${CMAKE_CURRENT_LIST_DIR}/sorvane_export.cpp)
target_link_libraries(sorvane-export PRIVATE velmora_viewer_component)

velmora_add_test(sorvane_export_peer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sorvane_export_peer_test.cpp
  LABELS integration)
target_compile_definitions(sorvane_export_peer_tests PRIVATE SORVANE_EXPORT="$<TARGET_FILE:sorvane-export>")
add_dependencies(sorvane_export_peer_tests sorvane-export)
