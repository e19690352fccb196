# Search paths, the file name database and find_file.

# A client that calls find_file several times in one fresh process: the
# database state is process-wide and set once, so each scenario runs in its
# own client.
add_executable(find_client ${CMAKE_CURRENT_SOURCE_DIR}/support/find_client.cpp)
target_link_libraries(find_client PRIVATE orlith)
set_target_properties(find_client PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(orlith_lib_tests find_client)

# The database's inner parts (reader, handle table, walk, index) are hidden in
# the shared library, so their tests build the library's sources into the
# test program itself.
get_target_property(ORLITH_SEARCH_LIB_SOURCES orlith SOURCES)
get_target_property(ORLITH_SEARCH_LIB_DIR orlith SOURCE_DIR)
set(ORLITH_SEARCH_INTERNAL_SOURCES)
foreach(source ${ORLITH_SEARCH_LIB_SOURCES})
  if(NOT IS_ABSOLUTE ${source})
    set(source ${ORLITH_SEARCH_LIB_DIR}/${source})
  endif()
  list(APPEND ORLITH_SEARCH_INTERNAL_SOURCES ${source})
endforeach()
file(GLOB ORLITH_SEARCH_INTERNAL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/search/*.cpp)
add_executable(orlith_search_internal_tests ${ORLITH_SEARCH_INTERNAL_SOURCES} ${ORLITH_SEARCH_INTERNAL_TESTS})
target_include_directories(orlith_search_internal_tests PRIVATE
  $<TARGET_PROPERTY:orlith,INCLUDE_DIRECTORIES>)
target_compile_definitions(orlith_search_internal_tests PRIVATE
  $<TARGET_PROPERTY:orlith,COMPILE_DEFINITIONS>)
target_link_libraries(orlith_search_internal_tests PRIVATE orlith_platform orlith_test_support
  GTest::gtest_main)
set_target_properties(orlith_search_internal_tests PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
gtest_discover_tests(orlith_search_internal_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

# The program tests use the same client for the database that orlith-mkfndb
# writes.
if(TARGET orlith_program_tests)
  add_dependencies(orlith_program_tests find_client)
endif()
