# The generator and driver tests compare transcripts that name the build's
# default root directory.
if(TARGET orlith_program_tests)
  target_compile_definitions(orlith_program_tests PRIVATE
    ORLITH_DEFAULT_ROOT_FOR_TESTS="${ORLITH_DEFAULT_ROOT_LITERAL}")
endif()
