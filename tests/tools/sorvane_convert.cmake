# sorvane-convert: a file loaded by the viewer control and saved with its SaveAsDicom (the writer's
# test driver).
add_executable(sorvane-convert ${CMAKE_CURRENT_LIST_DIR}/sorvane_convert.cpp)
target_link_libraries(sorvane-convert PRIVATE velmora_viewer_component)
