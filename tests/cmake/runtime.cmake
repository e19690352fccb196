# Programs that play translated TeX-family programs against the library:
# tfm_client opens and reads a font metric file through the run-time calls,
# pcv_timing_client runs the timing hooks under a clock set by hand.  The
# library tests run them as child processes.
set(ORLITH_RUNTIME_CLIENTS tfm_client pcv_timing_client)
if(WIN32) # a DLL's clock cannot be replaced from the program on Windows
  list(REMOVE_ITEM ORLITH_RUNTIME_CLIENTS pcv_timing_client)
endif()
foreach(client ${ORLITH_RUNTIME_CLIENTS})
  add_executable(${client} ${CMAKE_CURRENT_SOURCE_DIR}/support/${client}.c)
  target_link_libraries(${client} PRIVATE orlith)
  set_target_properties(${client} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  add_dependencies(orlith_lib_tests ${client})
endforeach()

# The library tests also run the mode tool, and the font metric generator
# when it is part of the build.
foreach(program orlith-modes Kilnmetric)
  if(TARGET ${program})
    add_dependencies(orlith_lib_tests ${program})
  endif()
endforeach()

# Every export with allocations failing (a replaced operator new, which a
# Windows DLL does not share with the program).
if(NOT WIN32)
  add_executable(orlith_out_of_memory_tests ${CMAKE_CURRENT_SOURCE_DIR}/exports/out_of_memory_test.cpp)
  target_link_libraries(orlith_out_of_memory_tests PRIVATE orlith orlith_test_support GTest::gtest_main)
  set_target_properties(orlith_out_of_memory_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  gtest_discover_tests(orlith_out_of_memory_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endif()
