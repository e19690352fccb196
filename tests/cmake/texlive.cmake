# TeX Live's real programs on a fresh installation, through the launcher and
# the hooks (tests/texlive/bridge.sh): one case per road.
if(NOT WIN32)
  foreach(road road parallel bad texlive-fonts)
    add_test(NAME TeXLive.Bridge.${road}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/texlive/bridge.sh ${CMAKE_BINARY_DIR}
              ${CMAKE_CURRENT_BINARY_DIR}/texlive-${road} ${road})
    set_tests_properties(TeXLive.Bridge.${road} PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
  endforeach()
endif()
