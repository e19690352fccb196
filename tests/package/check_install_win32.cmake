# Installs the Windows build into a fresh root, moves the tree elsewhere and
# checks it there: orlith.dll sits beside the programs, every installed
# binary imports nothing but the system's DLLs, and a moved program runs.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/first
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()
file(RENAME ${WORK_DIR}/first ${WORK_DIR}/moved)
set(root ${WORK_DIR}/moved)

foreach(f orlith/bin/orlith.dll orlith/bin/Kilnmetric.exe orlith/lib/liborlith.dll.a
          orlith/include/orlith.h orlith/lib/pkgconfig/orlith.pc)
  if(NOT EXISTS ${root}/${f})
    message(FATAL_ERROR "installed tree lacks ${f}")
  endif()
endforeach()

set(system_dlls ADVAPI32.dll KERNEL32.dll msvcrt.dll USER32.dll SHELL32.dll orlith.dll)
file(GLOB binaries ${root}/orlith/bin/*.exe ${root}/orlith/bin/*.dll)
foreach(binary ${binaries})
  execute_process(COMMAND ${OBJDUMP} -p ${binary} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${table}")
  foreach(import ${imports})
    string(REGEX REPLACE "DLL Name: " "" dll "${import}")
    if(NOT dll IN_LIST system_dlls)
      message(FATAL_ERROR "${binary} needs ${dll}, which is no system DLL")
    endif()
  endforeach()
endforeach()

if(EMULATOR)
  execute_process(COMMAND ${EMULATOR} ${root}/orlith/bin/Kilnmetric.exe --version
    OUTPUT_VARIABLE version RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT version MATCHES "This is Kilnmetric version")
    message(FATAL_ERROR "moved Kilnmetric.exe does not run: ${rc} ${version}")
  endif()
endif()
