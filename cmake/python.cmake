# SPDX-License-Identifier: Apache-2.0
# ORVEXER_BUILD_PYTHON: test the Python package (python/) with CTest, by
# installing it with pip into a fresh virtual environment (tests/python/).
# On by default at top level when ORVEXER_PYTHON can build the package; the
# configure output says why when it cannot.
set(ORVEXER_PYTHON /usr/bin/python3 CACHE FILEPATH
    "Interpreter the Python package is built and tested for")
# Without the test suite there is nothing to test the package with; the
# option is then not declared, so that it takes its default the first time
# the tests are there.
if(NOT ORVEXER_BUILD_TESTS)
  set(ORVEXER_BUILD_PYTHON OFF)
  message(STATUS "Python package: not tested (the test suite is left out)")
else()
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
endif()

# ORVEXER_INSTALL_PYTHON: the Python package built as a wheel by
# ORVEXER_PYTHON (pip wheel, from a copy of python/, hash/ and include/ in
# the build tree, so that the build leaves nothing in the sources) and
# installed, unpacked, into ORVEXER_PYTHON_INSTALL_DIR below the prefix:
# Debian's folder of packages for every python3 (the extension's file name
# says which interpreter it is for). On in the package preset; a configure
# error when ORVEXER_PYTHON cannot build it.
option(ORVEXER_INSTALL_PYTHON "Build the Python package and install it with the rest" OFF)
set(ORVEXER_PYTHON_INSTALL_DIR lib/python3/dist-packages CACHE STRING
  "Where the Python package is installed, relative to the install prefix")
if(ORVEXER_INSTALL_PYTHON)
  execute_process(
    COMMAND "${ORVEXER_PYTHON}" -c [=[
import importlib.util, pathlib, sys, sysconfig
missing = [m for m in ("pip", "setuptools", "wheel") if importlib.util.find_spec(m) is None]
if not pathlib.Path(sysconfig.get_paths()["include"], "Python.h").is_file():
    missing.append("python3-dev (Python.h)")
if missing:
    sys.exit("missing: " + ", ".join(missing))
print("%d.%d" % sys.version_info[:2])
]=]
    RESULT_VARIABLE orvexer_python_rc
    OUTPUT_VARIABLE ORVEXER_PYTHON_VERSION
    ERROR_VARIABLE orvexer_python_err
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT orvexer_python_rc EQUAL 0)
    if(orvexer_python_err STREQUAL "")
      set(orvexer_python_err "it ended with ${orvexer_python_rc}")
    endif()
    message(FATAL_ERROR "ORVEXER_INSTALL_PYTHON is ON, but ${ORVEXER_PYTHON} cannot build the "
      "Python package (${orvexer_python_err}). On Debian: apt-get install "
      "python3-dev python3-pip python3-setuptools python3-wheel (tools/bootstrap deps package).")
  endif()
  message(STATUS "Python package: built and installed for ${ORVEXER_PYTHON} (Python ${ORVEXER_PYTHON_VERSION})")

  set(orvexer_wheel_dir ${PROJECT_BINARY_DIR}/python-package)
  file(GLOB orvexer_python_sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/python/*.py ${PROJECT_SOURCE_DIR}/python/*.toml ${PROJECT_SOURCE_DIR}/python/*.map
    ${PROJECT_SOURCE_DIR}/python/*.in ${PROJECT_SOURCE_DIR}/python/*.md
    ${PROJECT_SOURCE_DIR}/python/orvexer/* ${PROJECT_SOURCE_DIR}/python/src/*
    ${PROJECT_SOURCE_DIR}/hash/* ${PROJECT_SOURCE_DIR}/include/orvexer/*)
  set(orvexer_python_cflags "")
  if(CMAKE_COMPILE_WARNING_AS_ERROR)
    set(orvexer_python_cflags -Werror)
  endif()
  add_custom_command(OUTPUT ${orvexer_wheel_dir}/stamp
    COMMAND ${CMAKE_COMMAND}
      -DPYTHON=${ORVEXER_PYTHON} -DCC=${CMAKE_C_COMPILER} "-DCFLAGS=${orvexer_python_cflags}"
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${orvexer_wheel_dir}
      -P ${PROJECT_SOURCE_DIR}/cmake/python_wheel.cmake
    DEPENDS ${orvexer_python_sources} ${PROJECT_SOURCE_DIR}/cmake/python_wheel.cmake
    COMMENT "Python package: building the wheel"
    VERBATIM)
  add_custom_target(orvexer_python_wheel ALL DEPENDS ${orvexer_wheel_dir}/stamp)
  if(ORVEXER_INSTALL)
    install(DIRECTORY ${orvexer_wheel_dir}/unpacked/ DESTINATION ${ORVEXER_PYTHON_INSTALL_DIR}
      COMPONENT python)
  endif()
endif()
