# fuzz_settings_file: the whole program without Qt, fed any settings file.
# The layers it drives are compiled into the target, so that the fuzzer's
# coverage instrumentation reaches them; the real card ports are left out.

set(SORVENNA_FUZZ_WHOLE_SOURCES "")
foreach(library sorvenna_store sorvenna_engine sorvenna_record sorvenna_display sorvenna_editor sorvenna_sequencer)
  get_target_property(dir ${library} SOURCE_DIR)
  get_target_property(sources ${library} SOURCES)
  foreach(source IN LISTS sources)
    list(APPEND SORVENNA_FUZZ_WHOLE_SOURCES ${dir}/${source})
  endforeach()
endforeach()
foreach(source interface_card.cpp run_counter.cpp test_card.cpp error_kind.cpp)
  list(APPEND SORVENNA_FUZZ_WHOLE_SOURCES ${PROJECT_SOURCE_DIR}/src/card/${source})
endforeach()
foreach(source scratch_dir.cpp memory_controls.cpp)
  list(APPEND SORVENNA_FUZZ_WHOLE_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/${source})
endforeach()
foreach(source memory_ports.cpp headless_window.cpp settings_workout.cpp)
  list(APPEND SORVENNA_FUZZ_WHOLE_SOURCES ${PROJECT_SOURCE_DIR}/tests/reliability/${source})
endforeach()

add_executable(fuzz_settings_file fuzz_settings_file.cpp ${SORVENNA_FUZZ_WHOLE_SOURCES})
target_include_directories(fuzz_settings_file PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
sorvenna_target_defaults(fuzz_settings_file)
target_compile_definitions(fuzz_settings_file PRIVATE SORVENNA_PROGRAM="sorvenna ${PROJECT_VERSION}")
# Optimised even in the Debug fuzz build: one input runs hundreds of timer
# messages per method.
target_compile_options(fuzz_settings_file PRIVATE -fsanitize=fuzzer -O1
  -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_SOURCE_DIR}/settings_file_coverage_ignore.txt)
target_link_options(fuzz_settings_file PRIVATE -fsanitize=fuzzer)

# Writes the seed files of fuzz/corpus/settings_file (run by hand, output committed).
add_executable(make_settings_seeds make_settings_seeds.cpp)
target_link_libraries(make_settings_seeds PRIVATE sorvenna_store)
sorvenna_target_defaults(make_settings_seeds)
