# The network control's drivers for the peer checks.
add_executable(tessaro-convert ${CMAKE_CURRENT_LIST_DIR}/tessaro_convert.cpp)
target_link_libraries(tessaro-convert PRIVATE velmora_network_control)
foreach(tool echo send listen)
  add_executable(tessaro-${tool} ${CMAKE_CURRENT_LIST_DIR}/tessaro_${tool}.cpp)
  target_link_libraries(tessaro-${tool} PRIVATE velmora_network_control)
endforeach()
