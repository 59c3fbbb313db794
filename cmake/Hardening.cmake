# The hardening Debian builds its packages with, as dpkg-buildflags gives it:
# fortified functions and the stack protector in the compiles, relro and
# bindnow in the links, and position-independent executables. Only in
# optimised builds (fortify needs the optimiser) and not under the
# sanitizers, which bring their own instrumentation.
option(SORVENNA_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(SORVENNA_HARDENING AND NOT SORVENNA_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  if(NOT DPKG_BUILDFLAGS)
    message(FATAL_ERROR "dpkg-buildflags (Debian package dpkg-dev) gives the hardening flags; "
                        "install it or configure with -DSORVENNA_HARDENING=OFF")
  endif()
  # dpkg-buildflags would map the folder cmake happens to run in; the maps
  # below name the tree's own folders instead.
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
              ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags
      OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # Optimisation and debug information stay the build type's.
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g)$")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
endif()

# Where the tree stands leaves no trace in what is built: the source and build
# folders are named by fixed paths in the debug information, __FILE__ and the
# rest, so two builds of one commit in two folders give the same objects,
# the same build ids and the same package (scripts/reproducible). A debugger
# finds the sources with "set substitute-path /usr/src/sorvenna <the tree>".
# The build folder's map comes last, so that it wins where it lies inside
# the source folder.
if(NOT SORVENNA_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=/usr/src/sorvenna
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}=/usr/src/sorvenna/build)
endif()
