# cmake -DEXE=<test_smoke> -DMODE=fails|skips -P missing_server.cmake
#
# Runs the PostgreSQL smoke test with no server configured, with and without
# DBI_TEST_REQUIRE_SERVERS=1, and checks the outcome and its message.
if(MODE STREQUAL "fails")
  set(require 1)
else()
  set(require 0)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DBI_TEST_PG_URL
          DBI_TEST_BACKEND=postgresql DBI_TEST_REQUIRE_SERVERS=${require} ${EXE}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(MODE STREQUAL "fails")
  if(status EQUAL 0 OR NOT out MATCHES "DBI_TEST_PG_URL is not set - its server is missing")
    message(FATAL_ERROR "a missing server did not fail the test (exit ${status}):\n${out}")
  endif()
else()
  if(NOT status EQUAL 0 OR NOT out MATCHES "SKIPPED" OR NOT out MATCHES "backend postgresql not configured")
    message(FATAL_ERROR "a missing server did not skip the test (exit ${status}):\n${out}")
  endif()
endif()
