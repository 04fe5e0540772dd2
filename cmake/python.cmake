# SPDX-License-Identifier: Apache-2.0
# ORVEXER_BUILD_PYTHON: test the Python package (python/) with CTest, by
# installing it with pip into a fresh virtual environment (tests/python/).
# On by default at top level when ORVEXER_PYTHON can build the package; the
# configure output says why when it cannot.
set(ORVEXER_PYTHON /usr/bin/python3 CACHE FILEPATH
    "Interpreter the Python package is built and tested for")
set(orvexer_python_reason "")
if(NOT PROJECT_IS_TOP_LEVEL)
  set(orvexer_python_reason "not the top-level project")
elseif(CMAKE_CROSSCOMPILING)
  set(orvexer_python_reason "a cross build: pip builds the package for the interpreter's own machine")
elseif(NOT EXISTS "${ORVEXER_PYTHON}")
  set(orvexer_python_reason "${ORVEXER_PYTHON} not found")
else()
  execute_process(
    COMMAND "${ORVEXER_PYTHON}" "${PROJECT_SOURCE_DIR}/tests/python/run_in_venv.py" --check-only
    RESULT_VARIABLE orvexer_python_rc
    OUTPUT_VARIABLE orvexer_python_out
    ERROR_VARIABLE orvexer_python_out
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT orvexer_python_rc EQUAL 0)
    set(orvexer_python_reason "${orvexer_python_out}")
  endif()
endif()
if(orvexer_python_reason STREQUAL "")
  set(orvexer_python_default ON)
else()
  set(orvexer_python_default OFF)
endif()
option(ORVEXER_BUILD_PYTHON
  "Test the Python package: pip install into a fresh virtual environment (with ORVEXER_BUILD_TESTS)"
  ${orvexer_python_default})
if(ORVEXER_BUILD_PYTHON)
  if(orvexer_python_reason STREQUAL "")
    message(STATUS "Python package: tested with ${ORVEXER_PYTHON}")
  else()
    # Forced on: the test runs and reports itself skipped, with the reason.
    message(STATUS "Python package: tested, but skipped when run: ${orvexer_python_reason}")
  endif()
else()
  if(orvexer_python_reason STREQUAL "")
    set(orvexer_python_reason "ORVEXER_BUILD_PYTHON is off")
  endif()
  message(STATUS "Python package: not tested (${orvexer_python_reason})")
endif()
