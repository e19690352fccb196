# Test sources that the Windows build leaves out.  Every other test source is
# built for Windows and run under Wine: the cases in it that only mean
# something on POSIX (symbolic links, permission bits, signals, fork, the
# store file's text format, /dev/shm) skip themselves there with the reason.
# A source is listed here only when it cannot run on Windows at all.
set(ORLITH_POSIX_ONLY_TESTS
  # TeX Live's programs behind the POSIX shell wrappers of texlive/
  etc/real_tex_test.cpp
)

function(orlith_drop_posix_only_tests list_name)
  set(kept)
  foreach(source ${${list_name}})
    file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${source})
    if(relative IN_LIST ORLITH_POSIX_ONLY_TESTS)
      message(STATUS "Windows build: ${relative} is left out (written for POSIX)")
    else()
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${list_name} ${kept} PARENT_SCOPE)
endfunction()
