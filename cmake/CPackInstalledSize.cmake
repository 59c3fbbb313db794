# Run by cpack after it has made the .deb (CPACK_POST_BUILD_SCRIPTS). CPack's
# Debian generator adds each folder's size on disk into Installed-Size, and
# that size is the filesystem's (4 KiB a folder on ext4, a few bytes on
# tmpfs): two builds of one commit in two places differed by 130 KiB. The
# field is made again here as dpkg-gencontrol makes it (every regular file and
# symlink rounded up to whole KiB, 1 KiB for anything else) and the package
# built again with dpkg-deb, which takes its dates from SOURCE_DATE_EPOCH
# (CPackProjectConfig.cmake sets it) and its order from the sorted names.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${tree}" "${tree}/*")
  set(kib 0)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    set(path "${tree}/${entry}")
    if(IS_SYMLINK "${path}")
      file(READ_SYMLINK "${path}" target)
      string(LENGTH "${target}" bytes)
    elseif(IS_DIRECTORY "${path}")
      set(bytes 1)
    else()
      file(SIZE "${path}" bytes)
    endif()
    math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
  endforeach()
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -z9 --build "${tree}" "${deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
