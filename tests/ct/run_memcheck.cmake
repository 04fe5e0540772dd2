# SPDX-License-Identifier: Apache-2.0
#
# Runs ct_memcheck for one backend under Valgrind's memcheck:
#   cmake -DPROGRAM=... -DBACKEND=... [-DLEAKS=ON] -DLOG=... -P run_memcheck.cmake
#
# Prints "SKIPPED: reason" (the test's SKIP_REGULAR_EXPRESSION) when Valgrind
# is not installed or the backend cannot run here. Without LEAKS the log must
# hold no report at all; with LEAKS it must hold reports of undefined values
# used as addresses, which is how a table indexed by secret data shows.
find_program(VALGRIND valgrind)
if(NOT VALGRIND)
  message("SKIPPED: valgrind is not installed")
  return()
endif()

set(args "${BACKEND}")
if(LEAKS)
  list(APPEND args --leaks)
endif()
execute_process(
  COMMAND "${VALGRIND}" --tool=memcheck --log-file=${LOG} "${PROGRAM}" ${args}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
message("${output}")
file(READ "${LOG}" log)

if(status EQUAL 77)
  message("SKIPPED: ${output}")
  return()
endif()

string(REGEX MATCHALL "Conditional jump or move depends on uninitialised value" jumps "${log}")
string(REGEX MATCHALL "Use of uninitialised value of size" addresses "${log}")
list(LENGTH jumps jump_kinds)
list(LENGTH addresses address_kinds)
message("memcheck log ${LOG}: ${jump_kinds} distinct conditional jumps and ${address_kinds} distinct addresses on undefined values")

if(NOT status EQUAL 0)
  if(NOT LEAKS)
    message("${log}")
  endif()
  message(FATAL_ERROR "ct_memcheck ${BACKEND} failed with status ${status}")
endif()
if(LEAKS)
  if(address_kinds EQUAL 0)
    message(FATAL_ERROR "no address computed from undefined values was reported for ${BACKEND}")
  endif()
elseif(NOT log MATCHES "ERROR SUMMARY: 0 errors")
  message("${log}")
  message(FATAL_ERROR "memcheck reported errors for ${BACKEND}")
endif()
