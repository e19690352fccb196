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

if(NOT WIN32)
  # The moves as they are built where the no-replace rename does not exist:
  # the platform layer again, without it and with its name made unusable,
  # so that a call outside the check breaks this build, and the moves'
  # cases run with the link-based fallback.
  get_target_property(ORLITH_PLATFORM_SOURCES_USED orlith_platform SOURCES)
  add_library(orlith_platform_without_renameat2 STATIC ${ORLITH_PLATFORM_SOURCES_USED})
  target_include_directories(orlith_platform_without_renameat2 PUBLIC
    ${PROJECT_SOURCE_DIR}/lib ${PROJECT_SOURCE_DIR}/lib/platform)
  target_compile_definitions(orlith_platform_without_renameat2 PRIVATE
    ORLITH_CONFIG_FILE="${ORLITH_CONFIG_FILE}" renameat2=renameat2_is_not_available_here)
  add_executable(orlith_move_fallback_tests ${CMAKE_CURRENT_SOURCE_DIR}/lib/platform/posix_platform_test.cpp)
  target_link_libraries(orlith_move_fallback_tests PRIVATE orlith_platform_without_renameat2
    orlith_test_support GTest::gtest_main)
  set_target_properties(orlith_move_fallback_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  gtest_discover_tests(orlith_move_fallback_tests TEST_PREFIX "without_renameat2."
    TEST_FILTER "MoveWithoutReplacing.*" DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endif()
