# Installs the built library into a temporary prefix, then builds and runs the
# example host against the installed package: once through find_package and
# once through pkg-config.
set(prefix ${BINARY_DIR}/install-check/prefix)
set(work ${BINARY_DIR}/install-check/build)
file(REMOVE_RECURSE ${BINARY_DIR}/install-check)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "command failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${prefix})
foreach(f lib/linux64/libKorvella.so include/korvella/korvella.h KorvellaDataPath
          lib/cmake/Korvella/KorvellaConfig.cmake lib/pkgconfig/korvella.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "missing after install: ${f}")
  endif()
endforeach()

set(cflags "")
if(SANITIZE)
  set(cflags "-fsanitize=address,undefined")
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${work} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${cflags}")
run(${CMAKE_COMMAND} --build ${work})
run(${work}/korvella_host)
# The installed library finds the installed data folder three levels above it.
file(REAL_PATH ${prefix}/KorvellaDataPath data)
string(FIND "${last_output}" "data folder: ${data}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "installed host did not find ${data}:\n${last_output}")
endif()

find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  run(${PKG_CONFIG} --cflags --libs korvella)
  string(STRIP "${last_output}" pcflags)
  separate_arguments(pcflags UNIX_COMMAND "${pcflags}")
  run(${C_COMPILER} ${cflags} ${SOURCE_DIR}/examples/host.c -o ${work}/host_pkgconfig ${pcflags})
  run(${work}/host_pkgconfig)
  # The README's C program builds and runs as printed.
  file(READ ${SOURCE_DIR}/README.md readme)
  string(FIND "${readme}" "### Real fluids in a C program" section)
  string(SUBSTRING "${readme}" ${section} -1 readme)
  string(REGEX MATCH "```c\n([^`]*)```" snippet "${readme}")
  if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "README.md has no C program")
  endif()
  file(WRITE ${work}/readme_host.c "${CMAKE_MATCH_1}")
  run(${C_COMPILER} ${cflags} ${work}/readme_host.c -o ${work}/readme_host ${pcflags})
  run(${work}/readme_host)
  string(FIND "${last_output}" "998.207 kg/m3" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the README's program printed:\n${last_output}")
  endif()
endif()
message(STATUS "install check passed")
