# The platform layer, tested through its own interface.
file(GLOB PLATFORM_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/lib/platform/*.cpp)
# Each backend's own cases: posix_*.cpp and win32_*.cpp.
if(WIN32)
  list(FILTER PLATFORM_TEST_SOURCES EXCLUDE REGEX "/posix_[^/]*$")
else()
  list(FILTER PLATFORM_TEST_SOURCES EXCLUDE REGEX "/win32_[^/]*$")
endif()
add_executable(orlith_platform_tests ${PLATFORM_TEST_SOURCES})
target_link_libraries(orlith_platform_tests PRIVATE orlith_platform orlith_test_support GTest::gtest_main)
set_target_properties(orlith_platform_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(orlith_platform_tests standin)
gtest_discover_tests(orlith_platform_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
