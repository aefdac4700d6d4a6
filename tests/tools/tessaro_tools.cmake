# The network control's drivers for the peer checks. The user-side programs drive its Qt-free
# controller on a blocking connection; echo and listen drive the control object itself.
foreach(tool convert send)
  add_executable(tessaro-${tool} ${CMAKE_CURRENT_LIST_DIR}/tessaro_${tool}.cpp)
  target_link_libraries(tessaro-${tool} PRIVATE velmora_network_core)
endforeach()
foreach(tool echo listen)
  add_executable(tessaro-${tool} ${CMAKE_CURRENT_LIST_DIR}/tessaro_${tool}.cpp)
  target_link_libraries(tessaro-${tool} PRIVATE velmora_network_control)
endforeach()
