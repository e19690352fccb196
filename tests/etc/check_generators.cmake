# Every generator that etc/CMakeLists.txt lists (GENERATORS, comma-separated)
# has what the recipe in docs/maintainers/architecture.md asks of it besides
# its source and manual page, which the build itself requires: its test
# source among TEST_SOURCES (comma-separated), its section in
# docs/programs.md and its row in the programs' tables of docs/programs.md
# and README.md.
cmake_policy(SET CMP0057 NEW) # IN_LIST
string(REPLACE "," ";" generators "${GENERATORS}")
string(REPLACE "," ";" test_sources "${TEST_SOURCES}")
file(READ ${SOURCE_DIR}/docs/programs.md programs_md)
file(READ ${SOURCE_DIR}/README.md readme_md)

set(missing)
if(NOT generators)
  list(APPEND missing "no generators given")
endif()
foreach(generator ${generators})
  string(TOLOWER ${generator} lower)
  if(NOT "${lower}_test.cpp" IN_LIST test_sources)
    list(APPEND missing "${generator}: no ${lower}_test.cpp in tests/etc/CMakeLists.txt")
  endif()
  string(FIND "${programs_md}" "\n## ${generator}\n" at)
  if(at EQUAL -1)
    list(APPEND missing "${generator}: no section \"## ${generator}\" in docs/programs.md")
  endif()
  set(row "\n| `${generator}` ")
  string(FIND "${programs_md}" "${row}" at)
  if(at EQUAL -1)
    list(APPEND missing "${generator}: no row in the programs' table of docs/programs.md")
  endif()
  string(FIND "${readme_md}" "${row}" at)
  if(at EQUAL -1)
    list(APPEND missing "${generator}: no row in the programs' table of README.md")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "generators not wired as the recipe says:\n  ${text}")
endif()
