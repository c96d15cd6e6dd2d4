# Run by CTest before it runs anything (a TEST_INCLUDE_FILES script of
# quiller_add_fixture_tests, tests/CMakeLists.txt): one test per GoogleTest
# fixture of an executable, each running that fixture's tests in one process.
#
# Expects: fixture_target (the executable's target name), fixture_executable,
# fixture_filter (a --gtest_filter, may be empty) and fixture_list_file (the
# fixtures found last time, kept until the executable changes). Leaves the
# names of the tests it added in fixture_tests, for the caller's properties.

set(fixture_tests "")
if(NOT EXISTS "${fixture_executable}")
  # Not built: an entry that fails and says so, rather than no tests at all.
  add_test("${fixture_target}_NOT_BUILT" "${fixture_executable}")
  return()
endif()

if(NOT EXISTS "${fixture_list_file}" OR "${fixture_executable}" IS_NEWER_THAN "${fixture_list_file}")
  set(list_arguments --gtest_list_tests)
  if(fixture_filter)
    list(APPEND list_arguments "--gtest_filter=${fixture_filter}")
  endif()
  execute_process(COMMAND "${fixture_executable}" ${list_arguments}
    RESULT_VARIABLE listed OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors
    TIMEOUT 60)
  if(NOT listed EQUAL 0)
    message(WARNING "${fixture_executable} --gtest_list_tests failed (${listed}): ${listing_errors}")
    add_test("${fixture_target}_LIST_FAILED" "${fixture_executable}" ${list_arguments})
    return()
  endif()
  # The listing names a fixture ("Fixture." or "Prefix/Fixture.", perhaps with a
  # "# TypeParam" comment) on a line of its own, then its tests indented. A
  # fixture whose tests are all disabled gets no entry.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(fixtures "")
  set(current "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(current "${CMAKE_MATCH_1}")
    elseif(current AND line MATCHES "^  ([^ ]+)" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_"
        AND NOT current MATCHES "(^|/)DISABLED_")
      list(APPEND fixtures "${current}")
      set(current "")
    endif()
  endforeach()
  file(WRITE "${fixture_list_file}" "${fixtures}")
endif()

file(READ "${fixture_list_file}" fixture_tests)
foreach(fixture IN LISTS fixture_tests)
  add_test("${fixture}" "${fixture_executable}" "--gtest_filter=${fixture}.*")
endforeach()
