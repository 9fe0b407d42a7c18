# Runs one fuzz target for a bounded time on a copy of its seed corpus. Any
# crash, leak or sanitizer report fails the run.
#   cmake -DPROGRAM=<fuzz target> -DSEEDS=<seed corpus> -DWORK=<folder>
#         [-DSECONDS=60] -P run_fuzz.cmake
if(NOT SECONDS)
  set(SECONDS 60)
endif()
if(DEFINED ENV{KORVELLA_FUZZ_SECONDS})
  set(SECONDS $ENV{KORVELLA_FUZZ_SECONDS})
endif()
if(NOT EXISTS ${PROGRAM})
  message(FATAL_ERROR "${PROGRAM} was not built")
endif()

set(corpus ${WORK}/corpus)
file(REMOVE_RECURSE ${corpus})
file(MAKE_DIRECTORY ${corpus} ${WORK}/artifacts)
set(seeds)
# Inputs up to 4 KiB, or as long as the longest seed (whole table files).
set(max_len 4096)
if(EXISTS ${SEEDS})
  set(seeds ${SEEDS})
  file(GLOB seed_files ${SEEDS}/*)
  foreach(seed ${seed_files})
    file(SIZE ${seed} seed_size)
    if(seed_size GREATER max_len)
      set(max_len ${seed_size})
    endif()
  endforeach()
endif()
execute_process(
  COMMAND ${PROGRAM} ${corpus} ${seeds}
          -max_total_time=${SECONDS} -max_len=${max_len} -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "${PROGRAM} found a failure (exit ${result}); the input is in ${WORK}/artifacts")
endif()
