# Registers each fuzz target as a test that builds it with clang and runs it
# for a bounded time (KORVELLA_FUZZ_SECONDS, default 60). Without clang++ the
# tests are left out.
find_program(KORVELLA_CLANGXX NAMES clang++)
if(NOT KORVELLA_CLANGXX)
  message(STATUS "clang++ not found: the fuzz tests are left out")
  return()
endif()
foreach(target medium_name_fuzz formula_parser_fuzz config_reader_fuzz coefficient_file_fuzz
               mixture_table_fuzz spline_table_fuzz
               refprop_mix_fuzz saturation_table_fuzz
               linear_table_fuzz fld_parser_fuzz bicubic_table_fuzz)
  add_test(NAME fuzz_${target}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}/fuzz
      -DBINARY_DIR=${CMAKE_BINARY_DIR}/fuzz-${target} -DTARGET=${target}
      -DCLANGXX=${KORVELLA_CLANGXX} -P ${CMAKE_SOURCE_DIR}/fuzz/run_fuzz.cmake)
  set_tests_properties(fuzz_${target} PROPERTIES TIMEOUT 900)
endforeach()
