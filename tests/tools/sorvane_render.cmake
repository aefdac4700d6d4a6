# sorvane-render: a file rendered by the viewer control at its default window, as PGM / PPM
# (the viewer's peer check against DCMTK).
add_executable(sorvane-render ${CMAKE_CURRENT_LIST_DIR}/sorvane_render.cpp)
target_link_libraries(sorvane-render PRIVATE velmora_viewer_component)

velmora_add_test(sorvane_render_peer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sorvane_render_peer_test.cpp
  LABELS integration)
target_compile_definitions(sorvane_render_peer_tests PRIVATE SORVANE_RENDER="$<TARGET_FILE:sorvane-render>")
add_dependencies(sorvane_render_peer_tests sorvane-render)

velmora_add_test(sample_layouts_peer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample_layouts_peer_test.cpp
  LIBS velmora_viewer_core velmora_platform_testing
  LABELS viewer integration)
target_include_directories(sample_layouts_peer_tests PRIVATE ${PROJECT_SOURCE_DIR}/viewer/core/tests)
target_compile_definitions(sample_layouts_peer_tests PRIVATE SORVANE_RENDER="$<TARGET_FILE:sorvane-render>")
add_dependencies(sample_layouts_peer_tests sorvane-render)

velmora_add_test(picture_layouts_peer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/picture_layouts_peer_test.cpp
  LIBS velmora_viewer_core velmora_platform_testing
  LABELS viewer integration)
target_include_directories(picture_layouts_peer_tests PRIVATE ${PROJECT_SOURCE_DIR}/viewer/core/tests)
target_compile_definitions(picture_layouts_peer_tests PRIVATE
  SORVANE_RENDER="$<TARGET_FILE:sorvane-render>" SORVANE_EXPORT="$<TARGET_FILE:sorvane-export>")
add_dependencies(picture_layouts_peer_tests sorvane-render sorvane-export)

velmora_add_test(value_layouts_peer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/value_layouts_peer_test.cpp
  LIBS velmora_viewer_core velmora_platform_testing
  LABELS viewer integration)
target_include_directories(value_layouts_peer_tests PRIVATE ${PROJECT_SOURCE_DIR}/viewer/core/tests)
target_compile_definitions(value_layouts_peer_tests PRIVATE SORVANE_RENDER="$<TARGET_FILE:sorvane-render>")
add_dependencies(value_layouts_peer_tests sorvane-render)
