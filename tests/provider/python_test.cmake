# SPDX-License-Identifier: Apache-2.0
# Runs test_provider.py with Debian's Python (not one found first on PATH,
# which may link a libcrypto of its own), the example configuration in
# OPENSSL_CONF. Prints "SKIPPED:" and the reason when it is missing.
# Arguments (-D): PYTHON SCRIPT LIBRARY CNF.
if(NOT EXISTS ${PYTHON})
  message("SKIPPED: ${PYTHON} (Debian's python3, linked with the system libcrypto) is not installed")
  return()
endif()
set(ENV{OPENSSL_CONF} ${CNF})
execute_process(COMMAND ${PYTHON} ${SCRIPT} ${LIBRARY} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed (${result})")
endif()
