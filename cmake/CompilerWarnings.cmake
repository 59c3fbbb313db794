# sorvenna_target_defaults(target): the house warnings and, when asked, the
# sanitizers and the fuzz build's instrumentation (cmake/FuzzInstrumentation.cmake).
function(sorvenna_target_defaults target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wold-style-cast -Wcast-align -Wnon-virtual-dtor -Woverloaded-virtual
    -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
  # GCC 12 at -O3 reports overlaps inside inlined std::string copies that
  # cannot happen (its -Wrestrict false positive with string concatenation).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(SORVENNA_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # Every compiled target of the project comes through here, so every object
  # and every link of a sanitized build carries the sanitizers.
  if(SORVENNA_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(SORVENNA_BUILD_FUZZ)
    sorvenna_fuzz_instrumentation(${target})
  endif()
endfunction()
