# Test sources that the Windows build leaves out.  A source is written for
# POSIX alone when it
#   - includes a POSIX-only header (<unistd.h>, <sys/wait.h>, <poll.h>, ...)
#     or the fork-based generator harness (generator_harness.h): fork,
#     signals, permission bits, /dev/shm;
#   - names ORLITH_CONFIG: it keeps the store in a text file, which is the
#     POSIX store (on Windows the store is the registry: registry_test.cpp);
#   - or is listed below, with the reason.
# The Windows build covers the same behaviours in registry_test.cpp and the
# win32_* tests; every other test source is built and run under Wine too.
set(ORLITH_POSIX_ONLY_TESTS
  # the timing client replaces clock_gettime for the library
  lib/pascal_test.cpp
)
set(ORLITH_POSIX_ONLY_PATTERN
  "#include *[<\"](unistd\\.h|sys/[a-z_]+\\.h|poll\\.h|spawn\\.h|dirent\\.h|fcntl\\.h|generator_harness\\.h)[>\"]|ORLITH_CONFIG")

function(orlith_drop_posix_only_tests list_name)
  set(kept)
  foreach(source ${${list_name}})
    file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${source})
    file(READ ${source} text)
    if(relative IN_LIST ORLITH_POSIX_ONLY_TESTS OR text MATCHES "${ORLITH_POSIX_ONLY_PATTERN}")
      message(STATUS "Windows build: ${relative} is left out (written for POSIX)")
    else()
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${list_name} ${kept} PARENT_SCOPE)
endfunction()
