# Every outside program that texlive/CMakeLists.txt installs as a wrapper
# (WRAPPERS, comma-separated) has what the recipe "Adding an outside
# program" in docs/maintainers/architecture.md asks of it: orlith-setup
# copies it (its wrapper loop), the programs' tests play it (outside_programs in
# tests/etc/generator_harness.h), and docs/programs.md, docs/installing.md
# and docs/man/orlith-texlive.1.scd name it.
cmake_policy(SET CMP0057 NEW) # IN_LIST
include(${SOURCE_DIR}/tests/support/recipe_checks.cmake)
string(REPLACE "," ";" wrappers "${WRAPPERS}")
file(READ ${SOURCE_DIR}/tools/orlith-setup setup)
file(READ ${SOURCE_DIR}/tests/etc/generator_harness.h harness)
file(READ ${SOURCE_DIR}/docs/programs.md programs_md)
file(READ ${SOURCE_DIR}/docs/installing.md installing_md)
file(READ ${SOURCE_DIR}/docs/man/orlith-texlive.1.scd texlive_man)

string(REGEX MATCH "\nfor w in ([^;\n]*); do" loop "${setup}")
string(REGEX REPLACE " +" ";" copied "${CMAKE_MATCH_1}")
string(REGEX MATCH "outside_programs = {([^}]*)}" list "${harness}")
string(REGEX MATCHALL "\"[^\"]+\"" played "${CMAKE_MATCH_1}")
list(TRANSFORM played REPLACE "\"" "")

set(missing)
if(NOT wrappers)
  list(APPEND missing "texlive/CMakeLists.txt lists no wrapper")
endif()
foreach(name IN LISTS wrappers)
  if(NOT name IN_LIST copied)
    list(APPEND missing "${name}: not in orlith-setup's wrapper loop (for w in ...)")
  endif()
  if(NOT name IN_LIST played)
    list(APPEND missing "${name}: not in outside_programs of tests/etc/generator_harness.h")
  endif()
  expect_text(programs_md "`${name}`" "${name}: not named as `${name}` in docs/programs.md")
  expect_text(installing_md "| `${name}`"
    "${name}: no row in the table of TeX Live's programs of docs/installing.md")
  expect_text(texlive_man "*${name}*"
    "${name}: not among the wrappers of docs/man/orlith-texlive.1.scd")
endforeach()
foreach(name IN LISTS copied)
  if(NOT name IN_LIST wrappers)
    list(APPEND missing "${name}: orlith-setup copies a wrapper texlive/CMakeLists.txt does not install")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "outside programs not set up as the recipe says:\n  ${text}")
endif()
