# sorvane-convert: load a DICOM file and save it with the writer (the writer's test driver).
add_executable(sorvane-convert ${CMAKE_CURRENT_LIST_DIR}/sorvane_convert.cpp)
target_link_libraries(sorvane-convert PRIVATE velmora_dicom_writer)
