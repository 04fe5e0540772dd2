# SPDX-License-Identifier: Apache-2.0
# Builds the Python package's wheel and unpacks it, for installation with
# the rest of the build (ORVEXER_INSTALL_PYTHON). Run with cmake -P:
#   -DPYTHON= -DCC= -DCFLAGS= -DSOURCE_DIR= -DWORK_DIR=
# WORK_DIR/src gets a copy of python/, hash/ and include/ (pip builds in the
# folder it is given), WORK_DIR/dist the wheel, WORK_DIR/unpacked its files
# as an installer lays them out in a folder of packages, and WORK_DIR/stamp
# is written last.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/src" "${WORK_DIR}/dist" "${WORK_DIR}/unpacked")
file(COPY "${SOURCE_DIR}/python" DESTINATION "${WORK_DIR}/src"
  PATTERN build EXCLUDE PATTERN dist EXCLUDE PATTERN _lib EXCLUDE
  PATTERN __pycache__ EXCLUDE PATTERN "*.egg-info" EXCLUDE)
file(COPY "${SOURCE_DIR}/hash" DESTINATION "${WORK_DIR}/src")
file(COPY "${SOURCE_DIR}/include" DESTINATION "${WORK_DIR}/src")

# No index, no isolated build environment, no cache: the wheel is built by
# this machine's setuptools and wheel, from these sources alone.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "CC=${CC}" "CFLAGS=${CFLAGS}"
    PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_CACHE_DIR=1 PYTHONDONTWRITEBYTECODE=1
    "${PYTHON}" -m pip wheel --no-build-isolation --no-index --no-deps
      --wheel-dir "${WORK_DIR}/dist" "${WORK_DIR}/src/python"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pip wheel failed (${rc})")
endif()
file(GLOB wheels "${WORK_DIR}/dist/orvexer-*.whl")
list(LENGTH wheels count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one wheel in ${WORK_DIR}/dist, found: ${wheels}")
endif()
# A wheel is a zip file whose members are the installed files, relative to
# the folder of packages.
file(ARCHIVE_EXTRACT INPUT "${wheels}" DESTINATION "${WORK_DIR}/unpacked")
file(GLOB extensions "${WORK_DIR}/unpacked/orvexer/_orvexer*.so")
if(NOT extensions)
  message(FATAL_ERROR "the wheel holds no extension module orvexer/_orvexer*.so")
endif()
file(TOUCH "${WORK_DIR}/stamp")
