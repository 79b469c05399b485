# How the tests share the machine, for ctest's resource allocation: the build writes
# test-resources.json, which ctest reads (CTEST_RESOURCE_SPEC_FILE) whenever it runs in the
# build, with two kinds of slot:
#   cpu    100 for each core this build was configured on (nproc, so a build held to two cores
#          by taskset gets 200): a test that computes takes 100, a whole core, so the computing
#          tests never crowd each other off the cores; a test that mostly waits takes 5, about
#          what one of them uses (the rough links' four machines and relay 3 to 7% of a core),
#          so that the cores those use are not also given to computing tests;
#   waits  KORVA_TEST_WAITS of them: a test that mostly waits (machines playing at the game's
#          real pace, windows, timeouts) takes one, so that many such tests wait side by side
#          beside the computing ones.
# tests/CMakeLists.txt declares every test's share (korva_realtime_test and the defaults there);
# run `ctest -j N` with N at least the cores and the waits together to let it all run at once
# (scripts/common.bash's korva_ctest does).
execute_process(COMMAND nproc OUTPUT_VARIABLE korva_test_cores OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET RESULT_VARIABLE korva_nproc_failed)
if(korva_nproc_failed OR NOT korva_test_cores MATCHES "^[1-9][0-9]*$")
  cmake_host_system_information(RESULT korva_test_cores QUERY NUMBER_OF_LOGICAL_CORES)
endif()
math(EXPR KORVA_TEST_CPU "100 * ${korva_test_cores}")
# Measured on two cores (docs/measurements.md, the suite): every real-time test at once beside
# two computing ones keeps its margins; more would only wait for the longest anyway.
set(KORVA_TEST_WAITS 16 CACHE STRING "How many tests that mostly wait ctest runs at once")
if(NOT KORVA_TEST_WAITS MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "KORVA_TEST_WAITS must be a whole number above 0, not '${KORVA_TEST_WAITS}'")
endif()
set(korva_test_resources ${PROJECT_BINARY_DIR}/test-resources.json)
file(CONFIGURE OUTPUT ${korva_test_resources} CONTENT [=[
{
  "version": {"major": 1, "minor": 0},
  "local": [
    {
      "cpu": [{"id": "machine", "slots": @KORVA_TEST_CPU@}],
      "waits": [{"id": "machine", "slots": @KORVA_TEST_WAITS@}]
    }
  ]
}
]=] @ONLY)
set(CTEST_RESOURCE_SPEC_FILE ${korva_test_resources})
