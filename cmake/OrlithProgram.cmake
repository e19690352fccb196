# orlith_program(NAME SOURCE...) - a program or tool of the installation:
# linked against the library and the platform layer, with the build's
# default root directory and the caller's folder on its include path,
# installed into ROOT/orlith/bin.  Every name is recorded in the global
# property ORLITH_PROGRAMS, from which the manual pages are listed (each
# program has its page in section 1).
function(orlith_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE orlith orlith_platform orlith_version)
  target_compile_definitions(${name} PRIVATE
    ORLITH_DEFAULT_ROOT="${ORLITH_DEFAULT_ROOT_LITERAL}")
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(WIN32) # the manifest: run as invoked, never virtualised
    set(resources ${PROJECT_SOURCE_DIR}/lib/platform/win32/program.rc)
    # Source properties belong to the caller's folder: set where it builds.
    set_source_files_properties(${resources} PROPERTIES
      OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/lib/platform/win32/program.manifest)
    target_sources(${name} PRIVATE ${resources})
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${ORLITH_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY ORLITH_PROGRAMS ${name})
endfunction()
