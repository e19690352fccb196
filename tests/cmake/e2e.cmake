# The whole road with the real TeX-family programs: install, set up, and use
# the installation as the main job does.
if(NOT WIN32)
  add_test(NAME EndToEnd.RealInstallation
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/end_to_end.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/e2e-work)
  set_tests_properties(EndToEnd.RealInstallation PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
endif()
