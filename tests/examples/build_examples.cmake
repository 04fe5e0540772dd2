# SPDX-License-Identifier: Apache-2.0
# Installs the build tree into a temporary prefix and builds examples/
# against it twice: as a CMake project that finds the package with
# find_package, and with the Makefile that takes its flags from pkg-config.
# The example tests then run the programs of both.
# Arguments (-D): BUILD_DIR WORK_DIR SOURCE_DIR GENERATOR MAKE_PROGRAM
# C_COMPILER CXX_COMPILER C_FLAGS CXX_FLAGS LINKER_FLAGS, and in a cross
# build TOOLCHAIN_FILE.
include(${CMAKE_CURRENT_LIST_DIR}/../install/common.cmake)

set(prefix "${WORK_DIR}/prefix")
install_into("${prefix}")

if(TOOLCHAIN_FILE)
  list(APPEND cross_arguments "-Dorvexer_DIR=${prefix}/lib/cmake/orvexer")
endif()
file(REMOVE_RECURSE "${WORK_DIR}/cmake")
run("configuring examples/" COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/cmake"
  -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" ${cross_arguments}
  "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DCMAKE_C_FLAGS=${C_FLAGS} -Wall -Wextra" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Wall -Wextra"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run("building examples/" COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}/cmake")

find_program(make NAMES make gmake)
if(NOT make)
  message(FATAL_ERROR "make not found: the pkg-config examples need it (Debian: make)")
endif()
file(REMOVE_RECURSE "${WORK_DIR}/pkg-config")
file(MAKE_DIRECTORY "${WORK_DIR}/pkg-config")
run("building examples/pkg-config" COMMAND "${CMAKE_COMMAND}" -E env
  "PKG_CONFIG_PATH=${prefix}/lib/pkgconfig"
  "${make}" -f "${SOURCE_DIR}/pkg-config/Makefile" "CC=${C_COMPILER}"
  "CFLAGS=${C_FLAGS} -O2 -Wall -Wextra -Werror" "LDFLAGS=${LINKER_FLAGS}"
  WORKING_DIRECTORY "${WORK_DIR}/pkg-config")
