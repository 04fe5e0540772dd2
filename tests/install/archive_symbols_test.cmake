# SPDX-License-Identifier: Apache-2.0
# Each static archive defines its API as global names and nothing else: the
# core's internal names are local to the archive's one object, so that they
# cannot meet a program's own names or another copy of the core.
# Arguments (-D): ARCHIVE EXPECTED (a list of names).
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

run("nm -g --defined-only" COMMAND nm -g --defined-only "${ARCHIVE}")
string(REGEX MATCHALL "[^\n]+" lines "${run_output}")
set(symbols "")
foreach(line IN LISTS lines)
  if(line MATCHES ":$")
    continue()  # the name of an archive member
  endif()
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND symbols "${name}")
endforeach()
list(SORT symbols)
list(SORT EXPECTED)
if(NOT symbols STREQUAL EXPECTED)
  message(FATAL_ERROR "${ARCHIVE} defines the global names\n  ${symbols}\nexpected\n  ${EXPECTED}")
endif()
expect_no_stdio("${ARCHIVE}")
