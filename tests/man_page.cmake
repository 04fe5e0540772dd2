# SPDX-License-Identifier: Apache-2.0
# Renders a manual page with man -l and fails on any warning of the
# formatter, on an exit status other than 0, and on a page that lacks one of
# the sections it must have.
#
#   cmake -DMAN=... -DPAGE=... -P man_page.cmake
foreach(var MAN PAGE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "man_page.cmake needs -D${var}=...")
  endif()
endforeach()

set(ENV{MANWIDTH} 80)
set(ENV{LC_ALL} C.UTF-8)
execute_process(COMMAND "${MAN}" --warnings -l "${PAGE}"
  OUTPUT_VARIABLE page
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "man -l ${PAGE} ended with ${status}:\n${warnings}")
endif()
if(NOT warnings STREQUAL "")
  message(FATAL_ERROR "man -l ${PAGE} warned:\n${warnings}")
endif()
foreach(section NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" EXAMPLES)
  if(NOT page MATCHES "\n${section}\n")
    message(FATAL_ERROR "${PAGE} has no section ${section}:\n${page}")
  endif()
endforeach()
message(STATUS "${PAGE} renders without warnings")
