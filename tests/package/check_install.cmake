# Installs the build into a fresh root, moves the tree elsewhere, and checks
# that it still works there: the programs find the library next to them, the
# library carries its SONAME, and both the CMake package and orlith.pc let a
# client build against it.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/first
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()
file(RENAME ${WORK_DIR}/first ${WORK_DIR}/moved)
set(root ${WORK_DIR}/moved)

foreach(f orlith/include/orlith.h orlith/lib/pkgconfig/orlith.pc
          orlith/lib/cmake/orlith/orlithConfig.cmake orlith/lib/liborlith.so
          orlith/bin/Kilnmetric orlith/config)
  if(NOT EXISTS ${root}/${f})
    message(FATAL_ERROR "installed tree lacks ${f}")
  endif()
endforeach()

execute_process(COMMAND objdump -p ${root}/orlith/lib/liborlith.so OUTPUT_VARIABLE dyn)
if(NOT dyn MATCHES "SONAME +liborlith\\.so\\.1")
  message(FATAL_ERROR "liborlith.so has no SONAME liborlith.so.1")
endif()

execute_process(COMMAND ${root}/orlith/bin/Kilnmetric --version
  OUTPUT_VARIABLE version RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT version MATCHES "This is Kilnmetric version")
  message(FATAL_ERROR "moved Kilnmetric does not run: ${rc} ${version}")
endif()

# A client of a sanitizer build is built with the sanitizers too, so that
# their run-time comes first.
set(client_flags)
if(SANITIZE)
  set(client_flags -fsanitize=address,undefined)
endif()

# CMake package.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/consumer
  -DCMAKE_PREFIX_PATH=${root}/orlith "-DCMAKE_C_FLAGS=${client_flags}"
  "-DCMAKE_EXE_LINKER_FLAGS=${client_flags}" RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "find_package(orlith) failed against the installed tree")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building against the installed package failed")
endif()
execute_process(COMMAND ${WORK_DIR}/consumer/consumer OUTPUT_VARIABLE banner RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT banner STREQUAL " (Orlith 1.07)")
  message(FATAL_ERROR "consumer printed '${banner}' (status ${rc})")
endif()

# pkg-config.
find_program(PKG_CONFIG NAMES pkg-config pkgconf)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${root}/orlith/lib/pkgconfig)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs orlith
    OUTPUT_VARIABLE flags RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know orlith")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  execute_process(COMMAND cc ${client_flags} ${SOURCE_DIR}/consumer/consumer.c ${flags}
    -Wl,-rpath,${root}/orlith/lib -o ${WORK_DIR}/pc-consumer RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "compiling with the pkg-config flags failed")
  endif()
  execute_process(COMMAND ${WORK_DIR}/pc-consumer RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "client built with pkg-config flags does not run")
  endif()
else()
  message(STATUS "pkg-config not installed: orlith.pc not checked")
endif()
