# Test libraries that take the place of the outside property libraries the
# bridges load at run time: built from tests/support/<name>/ with the
# library's own equation-of-state, saturation and transport code linked in.
# A version script exports only their entry points, so each binds to its own
# copy of that code.
# An optional fourth argument names the version script (default exports.map).
function(korvella_stand_in target folder output)
  set(map ${CMAKE_CURRENT_SOURCE_DIR}/support/${folder}/exports.map)
  if(ARGC GREATER 3)
    set(map ${CMAKE_CURRENT_SOURCE_DIR}/support/${folder}/${ARGV3})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/${folder}/*.cpp)
  add_library(${target} MODULE ${sources})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
  target_link_libraries(${target} PRIVATE korvella_internal)
  target_link_options(${target} PRIVATE -Wl,--version-script=${map})
  set_target_properties(${target} PROPERTIES PREFIX "lib" OUTPUT_NAME ${output}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${target}
    LINK_DEPENDS ${map})
endfunction()

korvella_stand_in(korvella_refprop_double refprop_double refprop)
# The same library as a plain gfortran build of an older release exports it:
# every routine only under its lower-case name with a trailing underscore,
# and no FLAGSdll.
korvella_stand_in(korvella_refprop_double_underscored refprop_double refprop exports_underscored.map)
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/support/refprop_double/library.cpp refprop_exports
  REGEX "^EXPORT void [A-Z0-9]+dll\\(")
foreach(line IN LISTS refprop_exports)
  string(REGEX REPLACE "^EXPORT void ([A-Z0-9]+dll)\\(.*" "\\1" routine "${line}")
  if(NOT routine STREQUAL "FLAGSdll")
    string(TOLOWER "${routine}" lower)
    target_link_options(korvella_refprop_double_underscored PRIVATE "-Wl,--defsym=${lower}_=${routine}")
  endif()
endforeach()

if(TARGET test_vlefluid_external)
  target_compile_definitions(test_vlefluid_external PRIVATE
    KORVELLA_REFPROP_DOUBLE="$<TARGET_FILE:korvella_refprop_double>"
    KORVELLA_REFPROP_DOUBLE_UNDERSCORED="$<TARGET_FILE:korvella_refprop_double_underscored>")
  add_dependencies(test_vlefluid_external korvella_refprop_double korvella_refprop_double_underscored)
endif()

if(TARGET test_vlefluid_external)
  # The library is looked for in the data folder first, then on the search path.
  add_test(NAME refprop_library_search_path
    COMMAND test_vlefluid_external --gtest_filter=RefpropSearchPath.*)
  set_tests_properties(refprop_library_search_path PROPERTIES
    ENVIRONMENT "LD_LIBRARY_PATH=$<TARGET_FILE_DIR:korvella_refprop_double_underscored>;KORVELLA_REFPROP_SEARCH_PATH_TEST=1")
endif()

korvella_stand_in(korvella_coolprop_double coolprop_double CoolProp)
# The same library numbering its parameters and input pairs as a later
# release does (and, in its test, not knowing one name).
korvella_stand_in(korvella_coolprop_double_renumbered coolprop_double CoolProp)
target_compile_definitions(korvella_coolprop_double_renumbered PRIVATE COOLPROP_DOUBLE_RENUMBERED)

if(TARGET test_vlefluid_external)
  target_compile_definitions(test_vlefluid_external PRIVATE
    KORVELLA_COOLPROP_DOUBLE="$<TARGET_FILE:korvella_coolprop_double>"
    KORVELLA_COOLPROP_DOUBLE_RENUMBERED="$<TARGET_FILE:korvella_coolprop_double_renumbered>")
  add_dependencies(test_vlefluid_external korvella_coolprop_double korvella_coolprop_double_renumbered)
  # The CoolProp library is loaded once per process: cases that need another
  # library, or none, run in a process of their own.
  add_test(NAME coolprop_renumbered_library
    COMMAND test_vlefluid_external --gtest_filter=CoolPropRenumbered.*)
  set_tests_properties(coolprop_renumbered_library PROPERTIES
    ENVIRONMENT "KORVELLA_COOLPROP_RENUMBERED_TEST=1;KORVELLA_COOLPROP_DOUBLE_UNKNOWN=speed_of_sound")
  add_test(NAME coolprop_without_library
    COMMAND test_vlefluid_external --gtest_filter=CoolPropNoLibrary.*)
  set_tests_properties(coolprop_without_library PROPERTIES
    ENVIRONMENT "KORVELLA_COOLPROP_NO_LIBRARY_TEST=1")
endif()

if(TARGET test_vlefluid_helmholtz_mixture)
  # The mixture models' mode on the REFPROP library.
  target_compile_definitions(test_vlefluid_helmholtz_mixture PRIVATE
    KORVELLA_REFPROP_DOUBLE="$<TARGET_FILE:korvella_refprop_double>")
  add_dependencies(test_vlefluid_helmholtz_mixture korvella_refprop_double)
endif()

# The VLE catalogue lists the fluids of a CoolProp library in the data folder.
if(TARGET test_api)
  target_compile_definitions(test_api PRIVATE KORVELLA_COOLPROP_DOUBLE="$<TARGET_FILE:korvella_coolprop_double>")
  add_dependencies(test_api korvella_coolprop_double)
endif()

# Spline tables tabulated from REFPROP media.
if(TARGET test_vlefluid_interpolation)
  target_compile_definitions(test_vlefluid_interpolation PRIVATE
    KORVELLA_REFPROP_DOUBLE="$<TARGET_FILE:korvella_refprop_double>")
  add_dependencies(test_vlefluid_interpolation korvella_refprop_double)
endif()

# The real CoolProp library the bridge is tested against: a folder holding
# linux64/libCoolProp.so, reached through a data folder as a user reaches it.
# The cases run in a process of their own and are skipped, with a message,
# when the folder holds no library.
set(KORVELLA_COOLPROP_FOLDER "${CMAKE_SOURCE_DIR}/../shared/coolprop" CACHE PATH
  "Folder of a CoolProp library (linux64/libCoolProp.so) for the bridge's tests and benchmark")
if(TARGET test_vlefluid_external)
  add_test(NAME coolprop_real_library
    COMMAND test_vlefluid_external --gtest_filter=CoolPropLibrary.*)
  # CoolProp churns through memory while it sets itself up; a smaller
  # quarantine keeps the sanitizer's run of it to seconds instead of a minute.
  # Without the library every case skips itself: the entry then counts as
  # skipped, not as a pass that ran nothing.
  set_tests_properties(coolprop_real_library PROPERTIES
    ENVIRONMENT "KORVELLA_COOLPROP_FOLDER=${KORVELLA_COOLPROP_FOLDER};ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=16"
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()
