# sorvenna_source_date_epoch(OUT SOURCE_DIR): the time every dated file of the
# package carries, as seconds since 1970: SOURCE_DATE_EPOCH when the
# environment gives it, else the time of the last commit of the tree at
# SOURCE_DIR, else empty (a tree outside git: dates are the build's own).
# Included by the build (the manual pages' date) and by cpack through
# CPackProjectConfig.cmake (the package's file times), so that a package
# says when its sources were made, not when it was built.
function(sorvenna_source_date_epoch out source_dir)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(epoch STREQUAL "")
    find_program(SORVENNA_GIT git)
    if(SORVENNA_GIT)
      execute_process(COMMAND ${SORVENNA_GIT} -C ${source_dir} log -1 --format=%ct
                      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
      if(failed)
        set(epoch "")
      endif()
    endif()
  endif()
  set(${out} "${epoch}" PARENT_SCOPE)
endfunction()
