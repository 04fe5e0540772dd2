# SPDX-License-Identifier: Apache-2.0
# tools/bootstrap refuses what it cannot do before installing anything: an
# unknown group or command is exit status 2 with a message, and its usage
# lists every group of tools/debian-packages. Nothing here installs a package.
# Arguments (-D): SOURCE_DIR.
file(STRINGS "${SOURCE_DIR}/tools/debian-packages" group_lines REGEX "^[a-z0-9_-]+:")
list(TRANSFORM group_lines REPLACE ":.*" "")

# arguments (separated by commas) | what standard error must say
set(cases
  "deps,nosuch|no package group 'nosuch'"
  "deps,build,nosuch|no package group 'nosuch'"
  "deps,b.*|no package group 'b\\.\\*'"
  "deps|Groups:"
  "nosuch|Groups:"
  "|Groups:")
foreach(case IN LISTS cases)
  string(REGEX REPLACE "\\|.*" "" args "${case}")
  string(REGEX REPLACE "^[^|]*\\|" "" want "${case}")
  string(REPLACE "," ";" parts "${args}")
  execute_process(COMMAND "${SOURCE_DIR}/tools/bootstrap" ${parts}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2)
    message(FATAL_ERROR "bootstrap ${parts}: exit status ${rc}, expected 2\n${out}${err}")
  endif()
  if(NOT err MATCHES "${want}")
    message(FATAL_ERROR "bootstrap ${parts}: standard error does not say '${want}':\n${err}")
  endif()
  if(want STREQUAL "Groups:")
    foreach(group IN LISTS group_lines)
      if(NOT err MATCHES "Groups:[^\n]* ${group}( |\n)" AND NOT err MATCHES "Groups: ${group}( |\n)")
        message(FATAL_ERROR "bootstrap ${parts}: the usage does not list the group ${group}:\n${err}")
      endif()
    endforeach()
  endif()
endforeach()
message(STATUS "bootstrap: unknown groups and commands refused with exit status 2")
