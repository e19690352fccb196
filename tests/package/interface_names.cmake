# interface_names(OUT HEADER...): the names the headers of the library's
# interface export, sorted: every function and datum declared with
# ORLITH_API.  The export checks compare the library's symbol tables and the
# linkers' lists with these.
function(interface_names out)
  set(names)
  foreach(header ${ARGN})
    file(READ ${header} text)
    # Comments and preprocessor lines declare nothing.
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    string(REGEX REPLACE "(^|\n)[ \t]*#[^\n]*" "\\1" text "${text}")
    # A declaration runs from ORLITH_API to the declared name, which stands
    # before its parameters, its array bounds or the closing ';'.  (';' and
    # '[' mean something inside CMake lists: they become '`' and '~'.)
    string(REPLACE ";" "`" text "${text}")
    string(REPLACE "[" "~" text "${text}")
    string(REGEX MATCHALL "ORLITH_API[^`(~]*[(~`]" declarations "${text}")
    foreach(declaration ${declarations})
      string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)[ \t\r\n]*[(~`]$" name "${declaration}")
      list(APPEND names ${CMAKE_MATCH_1})
    endforeach()
  endforeach()
  list(SORT names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()
