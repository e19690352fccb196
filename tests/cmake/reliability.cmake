# Reliability under load, faults and hostile input (tests/reliability):
# concurrent generators and store writers, processes killed half way,
# interrupted generators, hostile names, values and files.
#
# orlith_reliability_tests runs as whoever runs ctest.  The cases that only
# mean something when permissions bind (tests/reliability/unprivileged) are a
# program of their own, run through as_unprivileged.sh: as the user itself,
# or, when that is root (as in CI), as the unprivileged user 65534 through
# setpriv.  The same script runs the few cases of other suites that skip
# themselves as root.
if(WIN32)
  return()
endif()

set(ORLITH_RELIABILITY_DIR ${CMAKE_CURRENT_SOURCE_DIR}/reliability)
file(GLOB ORLITH_RELIABILITY_SOURCES CONFIGURE_DEPENDS ${ORLITH_RELIABILITY_DIR}/*_test.cpp)
file(GLOB ORLITH_UNPRIVILEGED_SOURCES CONFIGURE_DEPENDS
  ${ORLITH_RELIABILITY_DIR}/unprivileged/*_test.cpp)

foreach(binary orlith_reliability_tests orlith_unprivileged_tests)
  if(binary STREQUAL orlith_reliability_tests)
    add_executable(${binary} ${ORLITH_RELIABILITY_SOURCES})
  else()
    add_executable(${binary} ${ORLITH_UNPRIVILEGED_SOURCES})
  endif()
  target_include_directories(${binary} PRIVATE ${ORLITH_RELIABILITY_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/etc ${PROJECT_SOURCE_DIR}/lib/platform)
  # The platform seam is linked in for the cases that drive it directly; the
  # shared library keeps its own copy hidden.
  target_link_libraries(${binary} PRIVATE orlith orlith_platform orlith_test_support
    GTest::gtest_main)
  target_compile_definitions(${binary} PRIVATE
    ORLITH_DEFAULT_ROOT_FOR_TESTS="${ORLITH_DEFAULT_ROOT_LITERAL}")
  set_target_properties(${binary} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  add_dependencies(${binary} standin find_client)
  foreach(program Kilnmetric Kilnglyph Kilndump kilnlabel)
    if(TARGET ${program})
      add_dependencies(${binary} ${program})
    endif()
  endforeach()
endforeach()
gtest_discover_tests(orlith_reliability_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 600)

# A run that skipped or selected nothing has proved nothing: it fails.
set(ORLITH_UNPRIVILEGED_RUN ${ORLITH_RELIABILITY_DIR}/as_unprivileged.sh)
function(orlith_unprivileged_test name binary)
  add_test(NAME ${name} COMMAND ${ORLITH_UNPRIVILEGED_RUN} $<TARGET_FILE:${binary}> ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
    FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]|Running 0 tests|as_unprivileged: ")
endfunction()
orlith_unprivileged_test(unprivileged.reliability orlith_unprivileged_tests)
orlith_unprivileged_test(unprivileged.store_not_writable orlith_lib_tests
  --gtest_filter=ConfigStore.UnwritableStoreFailsAndChangesNothing)
orlith_unprivileged_test(unprivileged.dvipsrc_home_not_writable orlith_lib_tests
  --gtest_filter=Dvipsrc.AnUnwritableHomeLeavesTheOldFile)
if(TARGET orlith_program_tests)
  orlith_unprivileged_test(unprivileged.kilnmetric_move_fails orlith_program_tests
    --gtest_filter=Kilnmetric.MoveThatFails)
endif()
