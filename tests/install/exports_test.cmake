# SPDX-License-Identifier: Apache-2.0
# Each shared library exports its API and nothing else, every symbol in the
# library's version node, and calls no stdio function.
# Arguments (-D): LIBRARY NODE EXPECTED (a list of names, or a regular
# expression that every name must match when EXPECTED_PATTERN is set).
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

run("nm -D" COMMAND nm -D --defined-only "${LIBRARY}")
string(REGEX MATCHALL "[^\n]+" lines "${run_output}")
set(symbols "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  if(name STREQUAL NODE)
    continue()  # the version node itself
  endif()
  if(NOT name MATCHES "@@${NODE}$")
    message(FATAL_ERROR "${name} is not in the version node ${NODE}")
  endif()
  string(REGEX REPLACE "@@.*" "" name "${name}")
  list(APPEND symbols "${name}")
endforeach()
list(SORT symbols)
list(SORT EXPECTED)
if(NOT symbols STREQUAL EXPECTED)
  message(FATAL_ERROR "exported: ${symbols}\nexpected: ${EXPECTED}")
endif()
expect_no_stdio("${LIBRARY}" -D)
