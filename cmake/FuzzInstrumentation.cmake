# The fuzz build (preset fuzz): every library and program is instrumented for
# libFuzzer's coverage, and the fuzz targets link the libraries as they are
# built. Optimised even in the Debug fuzz build, and every standard container
# index checked, so that an index outside a table stops the fuzzer where it
# happens. The pixel loops of the device context, raster and line runs are
# not traced (fuzz/pixel_loops_coverage_ignore.txt): every comparison in them
# is a coordinate, which tells the fuzzer nothing and costs most of its time.

# scripts/fuzz --coverage: the same build with llvm source coverage, run once
# over the targets' corpora.
option(SORVENNA_FUZZ_COVERAGE "Build the fuzz targets with llvm source coverage" OFF)

# sorvenna_fuzz_instrumentation(target): the fuzz build's flags, without
# libFuzzer's main (only the fuzz targets link that).
function(sorvenna_fuzz_instrumentation target)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link -O2
    -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/pixel_loops_coverage_ignore.txt)
  target_compile_definitions(${target} PRIVATE _GLIBCXX_ASSERTIONS)
  if(SORVENNA_FUZZ_COVERAGE)
    target_compile_options(${target} PRIVATE -fprofile-instr-generate -fcoverage-mapping)
    target_link_options(${target} PRIVATE -fprofile-instr-generate)
  endif()
endfunction()
