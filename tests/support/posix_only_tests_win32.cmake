# Test sources that the Windows build leaves out.  Every other test source is
# built for Windows and run under Wine: the cases in it that only mean
# something on POSIX (symbolic links, permission bits, signals, fork, the
# store file's text format, /dev/shm) skip themselves there with the reason.
# A source is listed here only when it cannot run on Windows at all; the
# names are relative to tests/.
set(ORLITH_POSIX_ONLY_TESTS
  # TeX Live's programs behind the POSIX shell wrappers of texlive/
  etc/real_tex_test.cpp
)

# A name here that no longer names a source would let a renamed one into
# the Windows build unnoticed.
foreach(source ${ORLITH_POSIX_ONLY_TESTS})
  if(NOT EXISTS ${ORLITH_TESTS_DIR}/${source})
    message(FATAL_ERROR "posix_only_tests_win32.cmake names tests/${source}, which does not exist")
  endif()
endforeach()

# Removes the sources written for POSIX alone from the list LIST_NAME, whose
# names are relative to the calling folder.
function(orlith_drop_posix_only_tests list_name)
  set(kept)
  foreach(source ${${list_name}})
    get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${ORLITH_TESTS_DIR} ${absolute})
    if(relative IN_LIST ORLITH_POSIX_ONLY_TESTS)
      message(STATUS "Windows build: ${relative} is left out (written for POSIX)")
    else()
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${list_name} ${kept} PARENT_SCOPE)
endfunction()
