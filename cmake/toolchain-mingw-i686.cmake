# Cross-compiles orlith for 32-bit Windows with MinGW-w64 (Debian's
# g++-mingw-w64-i686):
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
# The C and C++ run-time support libraries are linked statically, so that
# orlith.dll and the programs need nothing but the system's own DLLs.  When
# Wine is installed the tests run under it (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ORLITH_MINGW_TRIPLE i686-w64-mingw32)
# The posix thread model: GoogleTest needs std::mutex, which the win32
# model of GCC 12 lacks.  -static below links its winpthread library in, so
# no winpthread DLL is needed either.
find_program(CMAKE_C_COMPILER NAMES ${ORLITH_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${ORLITH_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ORLITH_MINGW_TRIPLE}-windres)
find_program(CMAKE_OBJDUMP NAMES ${ORLITH_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${ORLITH_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")

find_program(ORLITH_WINE NAMES wine)
if(ORLITH_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORLITH_WINE})
endif()
