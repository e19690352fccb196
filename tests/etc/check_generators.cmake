# Every generator that etc/CMakeLists.txt lists (GENERATORS, comma-separated)
# has what the recipe in docs/maintainers/architecture.md asks of it besides
# its source and manual page, which the build itself requires: its test
# source among TEST_SOURCES (comma-separated), its section in
# docs/programs.md and its row in the programs' tables of docs/programs.md
# and README.md.
cmake_policy(SET CMP0057 NEW) # IN_LIST
include(${SOURCE_DIR}/tests/support/recipe_checks.cmake)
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
  expect_text(programs_md "\n## ${generator}\n"
    "${generator}: no section \"## ${generator}\" in docs/programs.md")
  set(row "\n| `${generator}` ")
  expect_text(programs_md "${row}"
    "${generator}: no row in the programs' table of docs/programs.md")
  expect_text(readme_md "${row}" "${generator}: no row in the programs' table of README.md")
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "generators not wired as the recipe says:\n  ${text}")
endif()
