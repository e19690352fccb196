# What the checks of the architecture notes' recipes share (included by
# tests/etc/check_*.cmake and tests/texlive/check_wrappers.cmake): each
# gathers what a recipe left out in the list `missing` and fails with it.

# Adds COMPLAINT to the caller's list `missing` unless the text in the
# variable TEXT_VARIABLE holds NEEDLE.
function(expect_text text_variable needle complaint)
  string(FIND "${${text_variable}}" "${needle}" at)
  if(at EQUAL -1)
    list(APPEND missing "${complaint}")
    set(missing "${missing}" PARENT_SCOPE)
  endif()
endfunction()
