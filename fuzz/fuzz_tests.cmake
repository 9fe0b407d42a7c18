# Builds the fuzz targets with clang as part of the main build (one build of
# the library sources for all of them, fuzz/CMakeLists.txt; their own -O1 and
# line tables override the build type's flags) and registers each as a
# test that runs it for a bounded time (KORVELLA_FUZZ_SECONDS, default 60).
# A new target is a new fuzz/<name>_fuzz.cpp with its seed corpus in
# fuzz/corpus/<name>_fuzz. Without clang the tests are left out.
find_program(KORVELLA_CLANGXX NAMES clang++)
find_program(KORVELLA_CLANG NAMES clang)
if(NOT KORVELLA_CLANGXX OR NOT KORVELLA_CLANG)
  message(STATUS "clang not found: the fuzz tests are left out")
  return()
endif()

include(ExternalProject)
ExternalProject_Add(korvella_fuzz_targets
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
  BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${KORVELLA_CLANGXX} -DCMAKE_C_COMPILER=${KORVELLA_CLANG}
             -DCMAKE_BUILD_TYPE=Release -DKORVELLA_WERROR=${KORVELLA_WERROR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

file(GLOB KORVELLA_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(file ${KORVELLA_FUZZ_TARGETS})
  get_filename_component(target ${file} NAME_WE)
  add_test(NAME fuzz_${target}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=${CMAKE_BINARY_DIR}/fuzz/${target}
      -DSEEDS=${CMAKE_SOURCE_DIR}/fuzz/corpus/${target} -DWORK=${CMAKE_BINARY_DIR}/fuzz-runs/${target}
      -P ${CMAKE_SOURCE_DIR}/fuzz/run_fuzz.cmake)
  set_tests_properties(fuzz_${target} PROPERTIES TIMEOUT 300)
endforeach()
