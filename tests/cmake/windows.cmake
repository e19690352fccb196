# The Windows build: checks of orlith.dll and what the test programs need to
# run under Wine.  The check that orlith.def and orlith.map name what the
# headers declare runs in every build, so that a new export cannot be added
# to one list alone.
add_test(NAME library.export_lists_match_the_headers
  COMMAND ${CMAKE_COMMAND} -DMAP=${PROJECT_SOURCE_DIR}/lib/orlith.map
          -DDEF=${PROJECT_SOURCE_DIR}/lib/orlith.def -DLIB=${PROJECT_SOURCE_DIR}/lib
          -P ${CMAKE_CURRENT_SOURCE_DIR}/package/check_def.cmake)

if(WIN32)
  # The test programs find orlith.dll beside them.
  add_custom_target(orlith_dll_for_tests ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:orlith> ${CMAKE_CURRENT_BINARY_DIR}
    DEPENDS orlith)
  foreach(t orlith_lib_tests orlith_header_check)
    if(TARGET ${t})
      add_dependencies(${t} orlith_dll_for_tests)
    endif()
  endforeach()

  # Helpers of the platform tests: a child that tells whether a handle
  # leaked into it, and a program whose console is closed while it runs.
  add_executable(handle_probe support/handle_probe_win32.cpp)
  add_executable(console_close support/console_close_win32.cpp)
  target_link_libraries(console_close PRIVATE orlith_platform)
  target_include_directories(console_close PRIVATE ${PROJECT_SOURCE_DIR}/lib/platform/win32)
  set_target_properties(handle_probe console_close PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  add_dependencies(orlith_platform_tests handle_probe console_close)

  add_test(NAME library.exported_symbols
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:orlith>
            -DLIB=${PROJECT_SOURCE_DIR}/lib
            -DOBJDUMP=${CMAKE_OBJDUMP}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/package/check_dll_exports.cmake)

  # An installed tree works wherever it is put and needs only system DLLs.
  add_test(NAME package.installed_tree
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package-check
            -DOBJDUMP=${CMAKE_OBJDUMP} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/package/check_install_win32.cmake)
endif()

# On glibc systems the Windows build's parser is also held against the C
# library's getopt, over many generated command lines.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_executable(orlith_getopt_differential_tests
    getopt_win32/parser_as_built.cpp getopt_win32/differential_test.cpp)
  target_include_directories(orlith_getopt_differential_tests PRIVATE ${PROJECT_SOURCE_DIR}/lib)
  target_link_libraries(orlith_getopt_differential_tests PRIVATE GTest::gtest_main)
  set_target_properties(orlith_getopt_differential_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  gtest_discover_tests(orlith_getopt_differential_tests DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
endif()
