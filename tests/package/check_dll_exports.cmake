# Compares the export table of orlith.dll with the names that the
# interface's headers declare (orlith.h and, on Windows, windows/getopt.h):
# the same names, undecorated, nothing more.
include(${CMAKE_CURRENT_LIST_DIR}/interface_names.cmake)
interface_names(expected ${LIB}/orlith.h ${LIB}/windows/getopt.h)
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}")
endif()
# The name pointer table: one line "\t[   n] name" per export, up to the
# first empty line.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)+" names "${table}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [A-Za-z_][A-Za-z0-9_@]*" rows "${names}")
set(actual)
foreach(row ${rows})
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${row}")
  list(APPEND actual ${name})
endforeach()
list(SORT actual)
if(NOT expected STREQUAL actual)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${actual})
  set(extra ${actual})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "exported symbols differ\n missing: ${missing}\n unexpected: ${extra}")
endif()
list(LENGTH actual count)
message(STATUS "${count} exported symbols, as listed")
