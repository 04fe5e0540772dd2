# SPDX-License-Identifier: Apache-2.0
# Puts the disk image together: BOOT (one sector), PROGRAM padded with zeros
# to PROGRAM_BYTES, zeros up to five cylinders of 16 heads and 63 sectors.
file(SIZE ${BOOT} boot_size)
file(SIZE ${PROGRAM} program_size)
if(NOT boot_size EQUAL 512)
  message(FATAL_ERROR "the boot sector has ${boot_size} bytes, not 512")
endif()
if(program_size GREATER PROGRAM_BYTES)
  message(FATAL_ERROR "the program has ${program_size} bytes; the boot sector reads ${PROGRAM_BYTES}")
endif()
math(EXPR image_bytes "5 * 16 * 63 * 512")
execute_process(COMMAND cat ${BOOT} ${PROGRAM} OUTPUT_FILE ${IMAGE} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND truncate -s ${image_bytes} ${IMAGE} COMMAND_ERROR_IS_FATAL ANY)
