# Every kind of the table of kinds (lib/rules/include/file_kinds.h, as FIND --list-kinds
# prints it, run under EMULATOR when the build is for another system) has
# what the recipe "Adding a kind" in docs/maintainers/architecture.md asks
# of it besides its row: a non-empty default search path for orlith-setup,
# its name in the --kind option of docs/man/orlith-find.1.scd, its row in
# the table of kinds of docs/programs.md, written from its fields exactly
# as below (a row that says something else, or a kind without one, fails
# with the row expected), and its store value's row in the table of values
# of docs/configuration.md.  Everything else (orlith-find, the kpathsea
# front, the launcher, orlith-setup) reads the table itself.
cmake_policy(SET CMP0007 NEW) # a field may be empty
include(${SOURCE_DIR}/tests/support/recipe_checks.cmake)
file(READ ${SOURCE_DIR}/docs/man/orlith-find.1.scd find_man)
file(READ ${SOURCE_DIR}/docs/programs.md programs_md)
string(REPLACE ";" "<semicolon>" programs_md "${programs_md}") # as in the listing below
file(READ ${SOURCE_DIR}/docs/configuration.md configuration_md)

execute_process(COMMAND ${EMULATOR} ${FIND} --list-kinds
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FIND} --list-kinds failed (${status})")
endif()
string(REPLACE "\r" "" listing "${listing}")
string(REPLACE ";" "<semicolon>" listing "${listing}") # the defaults hold ';'
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" rows "${listing}")

# The --kind option's paragraph of the man page: from its item to the
# first empty line.
string(FIND "${find_man}" "*-k*, *--kind*" at)
if(at EQUAL -1)
  message(FATAL_ERROR "docs/man/orlith-find.1.scd has no item *-k*, *--kind*")
endif()
string(SUBSTRING "${find_man}" ${at} -1 kind_item)
string(FIND "${kind_item}" "\n\n" end)
string(SUBSTRING "${kind_item}" 0 ${end} kind_item)

# TEXT with what a regular expression reads specially taken literally.
function(literal text out)
  string(REGEX REPLACE "([][.*+?^$()|\\])" "\\\\\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Backquoted and joined by ", ": the words of a blank-separated LIST.
function(quoted_words list out)
  string(REGEX REPLACE " +" ";" words "${list}")
  list(TRANSFORM words PREPEND "`")
  list(TRANSFORM words APPEND "`")
  list(JOIN words ", " text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The row of the table of kinds of docs/programs.md for the fields of one
# line of --list-kinds (the variables of the caller).
function(table_row out)
  if(suffixes STREQUAL "-")
    set(suffix_text "(none)")
  else()
    string(FIND "${suffixes}" "|" bar)
    if(bar EQUAL -1)
      quoted_words("${suffixes}" suffix_text)
    else()
      string(SUBSTRING "${suffixes}" 0 ${bar} appended)
      math(EXPR after "${bar} + 1")
      string(SUBSTRING "${suffixes}" ${after} -1 recognised)
      string(STRIP "${appended}" appended)
      string(STRIP "${recognised}" recognised)
      quoted_words("${recognised}" recognised_text)
      if(appended STREQUAL "")
        set(suffix_text "none appended<semicolon> taken as they are: ${recognised_text}")
      else()
        quoted_words("${appended}" appended_text)
        set(suffix_text "${appended_text}<semicolon> also taken as they are: ${recognised_text}")
      endif()
    endif()
  endif()
  if(names STREQUAL "suffix-only")
    string(APPEND suffix_text "<semicolon> only names with one")
  endif()
  string(REPLACE "," ", " texlive_text "${texlive}")
  set(${out} "| ${name} | ${suffix_text} | [${section}] \"${value}\" | ${texlive_text} | ${maker} | ${content} | `${default}` |" PARENT_SCOPE)
endfunction()

set(missing)
if(NOT rows)
  list(APPEND missing "${FIND} --list-kinds printed no kind")
endif()
foreach(row IN LISTS rows)
  string(REPLACE "\t" ";" fields "${row}")
  list(LENGTH fields count)
  if(NOT count EQUAL 9)
    list(APPEND missing "a line of --list-kinds has ${count} fields, not 9: ${row}")
    continue()
  endif()
  list(GET fields 0 name)
  list(GET fields 1 suffixes)
  list(GET fields 2 section)
  list(GET fields 3 value)
  list(GET fields 4 texlive)
  list(GET fields 5 maker)
  list(GET fields 6 content)
  list(GET fields 7 names)
  list(GET fields 8 default)
  if(default STREQUAL "")
    list(APPEND missing "${name}: no default search path for orlith-setup in lib/rules/include/file_kinds.h")
  endif()
  expect_text(kind_item "*${name}*"
    "${name}: not among the kinds of --kind in docs/man/orlith-find.1.scd")
  table_row(expected)
  expect_text(programs_md "\n${expected}\n"
    "${name}: the table of kinds of docs/programs.md has no row\n    ${expected}")
  literal("${section}" section_text)
  literal("${value}" value_text)
  if(NOT configuration_md MATCHES "\n\\| ${section_text} +\\| ${value_text} +\\|")
    list(APPEND missing
      "${name}: no row for [${section}] \"${value}\" in the table of values of docs/configuration.md")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  string(REPLACE "<semicolon>" ";" text "${text}")
  message(FATAL_ERROR "kinds not documented as the recipe says:\n  ${text}")
endif()
