# Builds the fuzz targets with clang in BINARY_DIR and runs one of them for a
# bounded time on a copy of its seed corpus. Any crash, leak or sanitizer
# report fails the run.
#   cmake -DSOURCE_DIR=<fuzz folder> -DBINARY_DIR=<build folder> -DTARGET=<name>
#         -DCLANGXX=<clang++> [-DSECONDS=60] -P run_fuzz.cmake
if(NOT SECONDS)
  set(SECONDS 60)
endif()
if(DEFINED ENV{KORVELLA_FUZZ_SECONDS})
  set(SECONDS $ENV{KORVELLA_FUZZ_SECONDS})
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -DCMAKE_CXX_COMPILER=${CLANGXX}
          -DCMAKE_BUILD_TYPE=RelWithDebInfo
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "Configuring the fuzz targets failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target ${TARGET} RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "Building ${TARGET} failed")
endif()

set(corpus ${BINARY_DIR}/corpus/${TARGET})
file(REMOVE_RECURSE ${corpus})
file(MAKE_DIRECTORY ${corpus} ${BINARY_DIR}/artifacts)
execute_process(
  COMMAND ${BINARY_DIR}/${TARGET} ${corpus} ${SOURCE_DIR}/corpus/${TARGET}
          -max_total_time=${SECONDS} -max_len=4096 -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${BINARY_DIR}/artifacts/
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "${TARGET} found a failure (exit ${result}); the input is in ${BINARY_DIR}/artifacts")
endif()
