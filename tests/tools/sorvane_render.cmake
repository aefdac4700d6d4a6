# sorvane-render: a file rendered by the viewer control at its default window, as PGM / PPM
# (the viewer's peer check against DCMTK).
add_executable(sorvane-render ${CMAKE_CURRENT_LIST_DIR}/sorvane_render.cpp)
target_link_libraries(sorvane-render PRIVATE velmora_viewer_component)

velmora_add_test(sorvane_render_peer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sorvane_render_peer_test.cpp
  LABELS integration)
target_compile_definitions(sorvane_render_peer_tests PRIVATE SORVANE_RENDER="$<TARGET_FILE:sorvane-render>")
add_dependencies(sorvane_render_peer_tests sorvane-render)
