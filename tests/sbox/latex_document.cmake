# SPDX-License-Identifier: Apache-2.0
# Compiles the LaTeX document that a program writes with a real LaTeX engine
# and checks that the PDF holds the expected table captions.
#
#   cmake -DPROGRAM=... -DPDFLATEX=... -DPDFTOTEXT=... -DWORK_DIR=...
#         -DCAPTION=... -DFIRST=n -DLAST=m -P latex_document.cmake
#
# EMULATOR (optional, a list) runs PROGRAM in a cross build.
# WORK_DIR is made afresh for every run and removed when the check passes;
# after a failure it keeps report.tex and report.log for a look.
foreach(var PROGRAM PDFLATEX PDFTOTEXT WORK_DIR CAPTION FIRST LAST)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "latex_document.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

execute_process(COMMAND ${EMULATOR} "${PROGRAM}"
  OUTPUT_FILE "${WORK_DIR}/report.tex"
  ERROR_VARIABLE program_errors
  RESULT_VARIABLE program_status)
if(NOT program_status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${program_status}\n${program_errors}")
endif()
if(NOT program_errors STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} wrote to standard error:\n${program_errors}")
endif()

execute_process(COMMAND "${PDFLATEX}" -halt-on-error -interaction=nonstopmode report.tex
  WORKING_DIRECTORY "${WORK_DIR}"
  OUTPUT_VARIABLE latex_output
  ERROR_VARIABLE latex_output
  RESULT_VARIABLE latex_status)
if(NOT latex_status EQUAL 0 OR NOT EXISTS "${WORK_DIR}/report.pdf")
  string(REGEX MATCHALL "![^\n]*\n[^\n]*\n[^\n]*" errors "${latex_output}")
  string(REPLACE ";" "\n" errors "${errors}")
  message(FATAL_ERROR "pdflatex failed (${latex_status}) on ${WORK_DIR}/report.tex:\n${errors}")
endif()

execute_process(COMMAND "${PDFTOTEXT}" report.pdf report.txt
  WORKING_DIRECTORY "${WORK_DIR}"
  ERROR_VARIABLE text_errors
  RESULT_VARIABLE text_status)
if(NOT text_status EQUAL 0)
  message(FATAL_ERROR "pdftotext failed (${text_status}): ${text_errors}")
endif()
file(READ "${WORK_DIR}/report.txt" text)

string(REGEX MATCHALL "${CAPTION} table [0-9]+" found "${text}")
set(expected "")
foreach(n RANGE ${FIRST} ${LAST})
  list(APPEND expected "${CAPTION} table ${n}")
endforeach()
if(NOT found STREQUAL expected)
  list(LENGTH found found_count)
  list(LENGTH expected expected_count)
  foreach(i RANGE 0 ${expected_count})
    if(i LESS expected_count)
      list(GET expected ${i} want)
    else()
      set(want "(nothing)")
    endif()
    if(i LESS found_count)
      list(GET found ${i} got)
    else()
      set(got "(nothing)")
    endif()
    if(NOT want STREQUAL got)
      message(FATAL_ERROR "caption ${i} of the PDF: expected \"${want}\", found \"${got}\" (${found_count} captions in all)")
    endif()
  endforeach()
  message(FATAL_ERROR "the PDF holds ${found_count} captions, expected ${expected_count}")
endif()

list(LENGTH found found_count)
message(STATUS "${WORK_DIR}/report.pdf holds the ${found_count} captions \"${CAPTION} table ${FIRST}\" to ${LAST}")
file(REMOVE_RECURSE "${WORK_DIR}")
