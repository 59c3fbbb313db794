# The Debian package of the installed tree (scripts/package):
# sorvenna_<version>_<arch>.deb, installed under /usr. Its dependencies are
# read from the programs' shared libraries by dpkg-shlibdeps (dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorvenna)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Sorvenna")
set(CPACK_PACKAGE_CONTACT "Sorvenna maintainers <sorvenna@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "timed switching of four valves through the LPQ-716 interface card")
set(CPACK_PACKAGE_DESCRIPTION [[
Sorvenna runs timed switching programs (methods) on four valves driven by
the LPQ-716 I/O-port card: each valve's on and off phases within a cycle,
the cycle time and count, and the valves' states for Stop, Pause and Clean.
A timing chart shows the whole run and four lamps show the valves. Without
the card it runs on a simulated one, so methods can be prepared on any PC.

The package also holds the help viewer sorvenna-help and sorvenna-ini,
which shows settings files as JSON, prints the event table of a method and
builds settings files from JSON.]])
set(CPACK_PACKAGE_HOMEPAGE_URL ${SORVENNA_HOMEPAGE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${SORVENNA_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The question whether the group sorvenna may drive the card, and the
# scripts that give the launcher sorvenna-card the capability for the ports
# or take it away (packaging/debian); they need debconf, addgroup and setcap.
set(sorvenna_debian ${PROJECT_SOURCE_DIR}/packaging/debian)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${sorvenna_debian}/templates ${sorvenna_debian}/config ${sorvenna_debian}/postinst ${sorvenna_debian}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "debconf (>= 0.5) | debconf-2.0, adduser, libcap2-bin")

# The package's file times from the last commit (cmake/SourceDateEpoch.cmake).
configure_file(${CMAKE_CURRENT_LIST_DIR}/CPackProjectConfig.cmake.in ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
# Installed-Size as dpkg counts it, whatever the filesystem the package was staged on.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CPackInstalledSize.cmake)

include(CPack)
