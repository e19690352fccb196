# Search paths, the file name database and find_file.

# A client that calls find_file several times in one fresh process: the
# database state is process-wide and set once, so each scenario runs in its
# own client.
add_executable(find_client ${CMAKE_CURRENT_SOURCE_DIR}/support/find_client.cpp)
target_link_libraries(find_client PRIVATE orlith)
set_target_properties(find_client PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(orlith_lib_tests find_client)
