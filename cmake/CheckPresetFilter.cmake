# Run as a test of the ThreadSanitizer build (tests/CMakeLists.txt): fails
# when a name that the "tsan" test preset lists in its filter (CMakePresets.json)
# matches no test of the build, so that a fixture renamed, moved to a program
# the preset does not build, or mistyped is not silently left unchecked.
#
# Expects: PRESETS (the path of CMakePresets.json), PRESET (the test preset's
# name), BUILD_DIR (the build folder), CTEST (the ctest program).
cmake_minimum_required(VERSION 3.25)

file(READ "${PRESETS}" presets)
string(JSON count LENGTH "${presets}" testPresets)
math(EXPR last "${count} - 1")
set(filter "")
foreach(index RANGE ${last})
  string(JSON name GET "${presets}" testPresets ${index} name)
  if(name STREQUAL PRESET)
    string(JSON filter GET "${presets}" testPresets ${index} filter include name)
  endif()
endforeach()
# The filter is "^(Name|Name|...)$".
if(NOT filter MATCHES "^\\^\\((.*)\\)\\$$")
  message(FATAL_ERROR "The ${PRESET} test preset's filter is not of the form ^(A|B|...)$: ${filter}")
endif()
string(REPLACE "|" ";" names "${CMAKE_MATCH_1}")

execute_process(COMMAND "${CTEST}" --test-dir "${BUILD_DIR}" -N
  RESULT_VARIABLE listed OUTPUT_VARIABLE listing)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "ctest -N failed in ${BUILD_DIR}")
endif()
set(tests "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "Test +#[0-9]+: (.+)$")
    list(APPEND tests "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(unmatched "")
foreach(name IN LISTS names)
  if(NOT name IN_LIST tests)
    list(APPEND unmatched "${name}")
  endif()
endforeach()
if(unmatched)
  list(JOIN unmatched ", " unmatchedText)
  message(FATAL_ERROR "The ${PRESET} test preset lists names that match no test of ${BUILD_DIR}: "
    "${unmatchedText}. Build the program that holds them (the preset's build targets) or "
    "correct the names.")
endif()
list(LENGTH names checked)
message(STATUS "Every one of the ${checked} names of the ${PRESET} test preset names a test.")
