# kelv-snap: the capture library end to end through its exports, on the test source.
add_executable(kelv-snap kelv_snap.cpp)
target_link_libraries(kelv-snap PRIVATE Kelv velmora_platform_qt Qt6::Widgets)

velmora_add_test(kelv_snap_peer_tests SOURCES kelv_snap_peer_test.cpp LABELS integration)
target_compile_definitions(kelv_snap_peer_tests PRIVATE KELV_SNAP="$<TARGET_FILE:kelv-snap>"
  LIBKELV="$<TARGET_FILE:Kelv>" LIBTRIMORA="$<TARGET_FILE:Trimora>")
add_dependencies(kelv_snap_peer_tests kelv-snap)
target_include_directories(kelv_snap_peer_tests PRIVATE ${PROJECT_SOURCE_DIR}/platform/tests
  ${PROJECT_SOURCE_DIR}/video/tests)
