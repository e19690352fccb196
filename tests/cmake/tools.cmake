# The tools' conventions are checked against an installed tree, which the
# test makes with this CMake.
if(TARGET orlith_program_tests)
  target_compile_definitions(orlith_program_tests PRIVATE
    ORLITH_CMAKE_COMMAND="${CMAKE_COMMAND}")
endif()
