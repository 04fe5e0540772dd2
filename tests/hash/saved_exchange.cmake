# SPDX-License-Identifier: Apache-2.0
# Saved records carried between two builds of saved_exchange, each way:
#   cmake -DFIRST=... -DSECOND=... [-DFIRST_EMULATOR=...] -DWORK_DIR=... -P saved_exchange.cmake
# FIRST writes, SECOND reads; then SECOND writes and FIRST reads. FIRST may
# need an emulator (a list: the program and its options), as a cross
# build's programs do. Without SECOND (a cross build whose native peer is
# not built) the test says SKIPPED and why.
if(NOT EXISTS "${SECOND}")
  message("SKIPPED: no native build of saved_exchange at ${SECOND}; build the dev preset first "
          "(in CI it is there when the cross builds run)")
  return()
endif()
file(MAKE_DIRECTORY "${WORK_DIR}")

function(exchange writer writer_emulator reader reader_emulator file)
  execute_process(COMMAND ${writer_emulator} "${writer}" write "${file}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  message("${out}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${writer} write failed (${status})")
  endif()
  execute_process(COMMAND ${reader_emulator} "${reader}" read "${file}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  message("${out}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${reader} could not resume what ${writer} saved (${status})")
  endif()
endfunction()

exchange("${FIRST}" "${FIRST_EMULATOR}" "${SECOND}" "" "${WORK_DIR}/first_to_second.saved")
exchange("${SECOND}" "" "${FIRST}" "${FIRST_EMULATOR}" "${WORK_DIR}/second_to_first.saved")
