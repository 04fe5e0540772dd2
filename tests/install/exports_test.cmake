# SPDX-License-Identifier: Apache-2.0
# Each library defines its API as global names and nothing else, and calls
# no stdio function. A shared library (LIBRARY, NODE) exports every name in
# its version node; a static archive (ARCHIVE) keeps the core's internal
# names local to its one object, so that they cannot meet a program's own
# names or another copy of the core.
# Arguments (-D): LIBRARY and NODE, or ARCHIVE; EXPECTED (a list of names).
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

if(ARCHIVE)
  run("nm -g --defined-only" COMMAND nm -g --defined-only "${ARCHIVE}")
else()
  run("nm -D" COMMAND nm -D --defined-only "${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${run_output}")
set(symbols "")
foreach(line IN LISTS lines)
  if(ARCHIVE AND line MATCHES ":$")
    continue()  # the name of an archive member
  endif()
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  if(NOT ARCHIVE)
    if(name STREQUAL NODE)
      continue()  # the version node itself
    endif()
    if(NOT name MATCHES "@@${NODE}$")
      message(FATAL_ERROR "${name} is not in the version node ${NODE}")
    endif()
    string(REGEX REPLACE "@@.*" "" name "${name}")
  endif()
  list(APPEND symbols "${name}")
endforeach()
list(SORT symbols)
list(SORT EXPECTED)
if(NOT symbols STREQUAL EXPECTED)
  message(FATAL_ERROR "${ARCHIVE}${LIBRARY} defines the global names\n  ${symbols}\nexpected\n  ${EXPECTED}")
endif()
if(ARCHIVE)
  expect_no_stdio("${ARCHIVE}")
else()
  expect_no_stdio("${LIBRARY}" -D)
endif()
