# Run by ctest (a test include file): lists the GoogleTest cases of one test executable
# and registers one ctest test per suite. A process per suite, not per case: starting a
# test process costs about as much as the average case, and a failed suite's output
# names the failing case.
#
# Set by the including file: KESTROVA_TEST_EXECUTABLE, KESTROVA_TEST_TARGET.

set(exe "${KESTROVA_TEST_EXECUTABLE}")
set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)

if(NOT EXISTS "${exe}")
  # Registered so the run fails and says what is missing instead of passing with fewer tests.
  add_test("${KESTROVA_TEST_TARGET}:not-built" "${exe}")
  return()
endif()

set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(
  COMMAND "${exe}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listed TIMEOUT 60)
if(NOT listed EQUAL 0)
  add_test("${KESTROVA_TEST_TARGET}:listing" "${exe}" --gtest_list_tests)
  set_tests_properties("${KESTROVA_TEST_TARGET}:listing" PROPERTIES ${properties})
  return()
endif()

# A bracket in a parameter's printed value would make CMake read the lines up to the
# closing one as a single list element, and the suites among them would go unregistered.
string(REPLACE "[" "(" listing "${listing}")
string(REPLACE "]" ")" listing "${listing}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suites start at the margin and end with a dot ("Suite." or "Prefix/Suite.  # TypeParam").
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    add_test("${suite}" "${exe}" "--gtest_filter=${suite}.*" --gtest_brief=1)
    set_tests_properties("${suite}" PROPERTIES ${properties})
  endif()
endforeach()
