# The Debian package (./run package): the distribution installed below a
# fixed root, /usr/lib/orlith, the place a Debian package keeps programs and
# a library of its own (the programs find the library through
# $ORIGIN/../lib), made with CPack.  Configure with -DORLITH_DEBIAN_PACKAGE=ON
# and CMAKE_INSTALL_PREFIX=/usr/lib/orlith; the documentation Debian asks
# for goes to /usr/share/doc/orlith, which only the package installs.
if(NOT ORLITH_DEBIAN_PACKAGE)
  return()
endif()
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr/lib/orlith")
  message(FATAL_ERROR "the Debian package installs into /usr/lib/orlith: "
    "configure with -DCMAKE_INSTALL_PREFIX=/usr/lib/orlith")
endif()

set(debian ${PROJECT_SOURCE_DIR}/packaging/debian)
set(staged ${CMAKE_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${staged})
execute_process(COMMAND gzip -9nc ${debian}/changelog.Debian
  OUTPUT_FILE ${staged}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${debian}/copyright ${staged}/changelog.Debian.gz
  DESTINATION /usr/share/doc/orlith)
install(FILES ${debian}/lintian-overrides DESTINATION /usr/share/lintian/overrides
  RENAME orlith)
# Generated fonts and formats live in /var/cache/orlith (made by postinst).
install(CODE "file(CREATE_LINK /var/cache/orlith \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/var\" SYMBOLIC)")

set(CPACK_GENERATOR DEB)
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGE_NAME orlith)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr/lib/orlith)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orlith maintainers <maintainers@orlith.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION tex)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run-time support layer of a TeX distribution")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "liborlith lets TeX-family programs read the distribution's configuration
store, find their input files along search paths and through a file name
database, and open font files, making a missing font metric file on
demand. The package holds the library, the generators Kilnmetric,
Kilnglyph, Kilndump and kilnlabel, the latex driver and the tools
orlith-config, orlith-find, orlith-mkfndb, orlith-modes and orlith-setup,
below /usr/lib/orlith, wired to Debian's TeX Live programs.")
# The programs the TeX Live wrappers run, and the files orlith-setup checks.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "texlive-binaries, texlive-base, texlive-latex-base, texlive-metapost")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/orlith/lib)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${debian}/postinst ${debian}/postrm ${debian}/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
