# Where an installed Sorvenna puts its files, beside the help the build puts
# beside the program, and the Debian package made from the installed tree.
#
#   bin/sorvenna, bin/sorvenna-card, bin/sorvenna-help, bin/sorvenna-ini, bin/sorvenna-run
#   lib/systemd/user/sorvenna-run@.service, lib/tmpfiles.d/sorvenna.conf
#   share/sorvenna/                       the help file and its pictures
#   share/applications/sorvenna.desktop   the desktop menu entry
#   share/metainfo/                       its AppStream description
#   share/icons/hicolor/*/apps/           the program's icon, drawn and in PNG sizes
#   share/man/man1/                       the three programs' manual pages
#   share/doc/sorvenna/                   README.md, docs/, copyright, changelog.Debian.gz
#   share/lintian/overrides/sorvenna      the package's lintian overrides
#
# The program finds its help relative to its own place (beside it in the
# build tree, ../share/sorvenna when installed), so the tree can be
# installed under any prefix.
include(GNUInstallDirs)

set(SORVENNA_HELP_DIR ${PROJECT_SOURCE_DIR}/resources/help)
set(SORVENNA_HELP_FILES SORVENNA.HLP main-window.png timing-chart.png)

# In the build tree the help stands beside the program, where the program
# and the help viewer built with it look first.
set(help_copies "")
foreach(file IN LISTS SORVENNA_HELP_FILES)
  set(copy ${PROJECT_BINARY_DIR}/src/app/${file})
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E copy ${SORVENNA_HELP_DIR}/${file} ${copy}
    DEPENDS ${SORVENNA_HELP_DIR}/${file}
    VERBATIM)
  list(APPEND help_copies ${copy})
endforeach()
add_custom_target(sorvenna_help_files ALL DEPENDS ${help_copies})
add_dependencies(sorvenna sorvenna_help_files)

set(SORVENNA_PROGRAMS sorvenna sorvenna-card sorvenna-help sorvenna-ini sorvenna-run)
install(TARGETS ${SORVENNA_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the compiler's notes, as
# Debian's own packaging does.
foreach(program IN LISTS SORVENNA_PROGRAMS)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endforeach()
list(TRANSFORM SORVENNA_HELP_FILES PREPEND ${SORVENNA_HELP_DIR}/ OUTPUT_VARIABLE help_sources)
install(FILES ${help_sources} DESTINATION ${CMAKE_INSTALL_DATADIR}/sorvenna)

set(SORVENNA_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/sorvenna)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${SORVENNA_INSTALL_DOCDIR})
# With the run record and its picture that the README shows and links.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${SORVENNA_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.csv" PATTERN "*.svg")

# The package's revision: its version is the program's with it.
set(SORVENNA_DEBIAN_REVISION 1)
set(SORVENNA_PACKAGE_VERSION ${PROJECT_VERSION}-${SORVENNA_DEBIAN_REVISION})
# The AppStream component, share/metainfo/<id>.metainfo.xml.
set(SORVENNA_APPSTREAM_ID org.example.sorvenna)
add_subdirectory(${PROJECT_SOURCE_DIR}/packaging ${PROJECT_BINARY_DIR}/packaging)

include(${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake)
