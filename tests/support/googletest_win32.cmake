# GoogleTest for the Windows build: compiled from the source package with
# the cross compiler, since no prebuilt Windows copy is installed.  Provides
# the same GTest::gtest and GTest::gtest_main targets as find_package(GTest).
set(ORLITH_GTEST_SOURCE "/usr/src/googletest" CACHE PATH
    "GoogleTest sources for cross builds (Debian package googletest)")
if(NOT EXISTS ${ORLITH_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${ORLITH_GTEST_SOURCE}: "
                      "install the googletest package or set ORLITH_GTEST_SOURCE")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${ORLITH_GTEST_SOURCE} ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
if(NOT TARGET GTest::gtest) # newer GoogleTest releases define them
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
