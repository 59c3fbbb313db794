# Where an installed Sorvenna puts its files, beside the help the build puts
# beside the program, and the Debian package made from the installed tree.
#
#   bin/sorvenna, bin/sorvenna-help, bin/sorvenna-ini
#   share/sorvenna/                       the help file and its pictures
#   share/applications/sorvenna.desktop   the desktop menu entry
#   share/icons/hicolor/NxN/apps/         the program's icon
#   share/doc/sorvenna/                   README.md and docs/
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

install(TARGETS sorvenna sorvenna-help sorvenna-ini RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
list(TRANSFORM SORVENNA_HELP_FILES PREPEND ${SORVENNA_HELP_DIR}/ OUTPUT_VARIABLE help_sources)
install(FILES ${help_sources} DESTINATION ${CMAKE_INSTALL_DATADIR}/sorvenna)

set(SORVENNA_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/sorvenna)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${SORVENNA_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${SORVENNA_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

add_subdirectory(${PROJECT_SOURCE_DIR}/packaging ${PROJECT_BINARY_DIR}/packaging)

include(${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake)
